/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The stand-in for GLib that Windows builds of the core use: what the core
 * relies on behaves as GLib's does.  Built everywhere, against the stand-in
 * alone (no <glib.h> here). */
#include "quillmoor/compat/glib.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{

/* The core checks these for NULL before painting: a size that overflows,
 * or none at all, gives NULL rather than a short block. */
TEST (CompatGLib, TryAllocationsRefuseOverflowAndZero)
{
  struct Case
  {
    gsize n, size;
  } const refused[] = {
    { G_MAXSIZE / 2 + 1, 2 },
    { G_MAXSIZE, G_MAXSIZE },
    { 2, G_MAXSIZE / 2 + 1 },
    { 0, 16 },
    { 16, 0 },
  };
  for (const Case &c : refused)
    {
      SCOPED_TRACE (testing::Message () << c.n << " x " << c.size);
      EXPECT_EQ (g_try_malloc_n (c.n, c.size), nullptr);
      EXPECT_EQ (g_try_malloc0_n (c.n, c.size), nullptr);
    }
  guint32 *zeroed = g_try_new0 (guint32, 1000);
  ASSERT_NE (zeroed, nullptr);
  for (int i = 0; i < 1000; i++)
    ASSERT_EQ (zeroed[i], 0u) << i;
  g_free (zeroed);
  EXPECT_EQ (g_malloc (0), nullptr);
}

struct Point
{
  gint x, y;
};

/* Growth past the first block keeps every element; a cleared array's new
 * room is zero; a zero-terminated one keeps a zero element after the last. */
TEST (CompatGLib, ArraysGrowKeepClearAndTerminate)
{
  for (const bool zero_terminated : { false, true })
    for (const bool clear : { false, true })
      {
        SCOPED_TRACE (testing::Message () << "terminated " << zero_terminated
                                          << ", cleared " << clear);
        GArray *a = g_array_new (zero_terminated, clear, sizeof (Point));
        EXPECT_EQ (a->len, 0u);
        for (gint i = 0; i < 1000; i++)
          {
            const Point p = { i, -i };
            g_array_append_val (a, p);
            if (zero_terminated)
              {
                ASSERT_EQ (g_array_index (a, Point, a->len).x, 0) << i;
              }
          }
        ASSERT_EQ (a->len, 1000u);
        for (gint i = 0; i < 1000; i++)
          ASSERT_EQ (g_array_index (a, Point, i).y, -i) << i;

        const Point more[3] = { { 7, 8 }, { 9, 10 }, { 11, 12 } };
        g_array_append_vals (a, more, 3);
        EXPECT_EQ (a->len, 1003u);
        EXPECT_EQ (g_array_index (a, Point, 1002).y, 12);

        g_array_set_size (a, 10);
        /* Shrunk, then grown over what was there: cleared arrays zero it. */
        g_array_set_size (a, 5000);
        ASSERT_EQ (a->len, 5000u);
        EXPECT_EQ (g_array_index (a, Point, 9).x, 9);
        if (clear)
          {
            for (guint i = 10; i < 5000; i++)
              ASSERT_EQ (g_array_index (a, Point, i).x, 0) << i;
          }
        if (zero_terminated)
          {
            EXPECT_EQ (g_array_index (a, Point, 5000).y, 0);
          }

        Point *kept = (Point *) (void *) g_array_free (a, FALSE);
        ASSERT_NE (kept, nullptr);
        EXPECT_EQ (kept[3].y, -3);
        g_free (kept);
      }
}

} // namespace
