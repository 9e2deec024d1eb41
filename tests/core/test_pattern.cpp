/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The pattern step the render drivers share: each filter's count rule and
 * generator, chosen by pattern. */
#include "support.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

namespace
{

const Quillmoor_Color bg = { 102, 51, 0 };

/* A canvas's cells as bytes, red, green, blue per cell, for comparing. */
std::vector<guchar>
bytes (const qt::Canvas &c)
{
  std::vector<guchar> v;
  for (const Quillmoor_Color &p : c.pixels ())
    v.insert (v.end (), { p.red, p.green, p.blue });
  return v;
}

struct PatternCase
{
  const char      *name;
  Quillmoor_Shapes shapes;
  gint             width, height;
};

/* Defaults and a few other settings of each filter, on canvases whose
 * counts are not round. */
const PatternCase cases[] = {
  { "grass defaults", { QUILLMOOR_GRASS, 20, 0, 30, 3 }, 160, 90 },
  { "grass thin", { QUILLMOOR_GRASS, 100, 0, 2, 1 }, 41, 37 },
  { "sprawl defaults", { QUILLMOOR_SPRAWL, 40, 50, 0, 0 }, 200, 150 },
  { "sprawl small", { QUILLMOOR_SPRAWL, 500, 5, 0, 0 }, 33, 29 },
  { "blob defaults", { QUILLMOOR_BLOB, 40, 40, 0, 0 }, 170, 110 },
  { "blob small", { QUILLMOOR_BLOB, 100, 6, 0, 0 }, 23, 19 },
};

/* Photo-sized patterns of single bytes paint their blades band by band of
 * about 4 MiB of rows: blades across a band's edge and off every edge of
 * the pattern, long blades, and blades thicker than a band is high. */
const PatternCase banded_cases[] = {
  { "grass over bands", { QUILLMOOR_GRASS, 20, 0, 30, 3 }, 1100, 4000 },
  { "grass long over bands", { QUILLMOOR_GRASS, 30, 0, 128, 9 }, 2900, 1700 },
  { "grass thick over bands", { QUILLMOOR_GRASS, 10, 0, 20, 128 }, 8192, 700 },
};

/* The same pixels and progress as calling the filter's generator with the
 * count of its own rule. */
TEST (PaintPattern, EqualsCountRuleAndGenerator)
{
  for (const PatternCase &pc : cases)
    {
      SCOPED_TRACE (pc.name);
      const Quillmoor_Shapes &s = pc.shapes;
      qt::Array colors = qt::palette ();

      qt::Canvas direct (pc.width, pc.height, bg);
      quillmoor_fix_seed (77);
      qt::progress_calls ().clear ();
      gint ok;
      switch (s.pattern)
        {
        case QUILLMOOR_GRASS:
          ok = quillmoor_create_grass (
            direct.get (), 20.0f,
            quillmoor_grass_count (pc.width, pc.height, s.length, s.thickness,
                                   s.density),
            s.length, s.thickness, colors.get (), qt::record_progress);
          break;
        case QUILLMOOR_SPRAWL:
          ok = quillmoor_create_sprawls (
            direct.get (),
            quillmoor_shape_count (pc.width, pc.height, s.size, s.density),
            s.size, colors.get (), qt::record_progress);
          break;
        default:
          ok = quillmoor_create_blobs (
            direct.get (),
            quillmoor_shape_count (pc.width, pc.height, s.size, s.density),
            s.size, colors.get (), qt::record_progress);
          break;
        }
      ASSERT_EQ (ok, 1);
      const std::vector<double> direct_progress = qt::progress_calls ();

      qt::Canvas painted (pc.width, pc.height, bg);
      quillmoor_fix_seed (77);
      qt::progress_calls ().clear ();
      ASSERT_EQ (quillmoor_paint_pattern (painted.get (), &s, colors.get (),
                                          qt::record_progress), 1);
      EXPECT_EQ (bytes (painted), bytes (direct));
      EXPECT_EQ (qt::progress_calls (), direct_progress);
      EXPECT_NE (bytes (painted), bytes (qt::Canvas (pc.width, pc.height, bg)))
        << "the case paints nothing, so it shows nothing";
    }
  quillmoor_use_clock_seed ();
}

/* A blob stamp of no pixels cannot be made: the step fails and leaves the
 * canvas as it was, whatever the count. */
TEST (PaintPattern, BlobSizeZeroOrLessFails)
{
  for (gint size : { 0, -1, -40, G_MININT })
    {
      SCOPED_TRACE (size);
      qt::Canvas canvas (30, 20, bg);
      qt::Array colors = qt::palette ();
      const Quillmoor_Shapes s = { QUILLMOOR_BLOB, 40, size, 0, 0 };
      EXPECT_EQ (quillmoor_paint_pattern (canvas.get (), &s, colors.get (),
                                          nullptr), 0);
      EXPECT_EQ (bytes (canvas), bytes (qt::Canvas (30, 20, bg)));
    }
}

/* The first third of a render as indices: each pixel's index names the
 * colour the canvas gets, after a first report of 0. */
TEST (PaintIndices, ThePaintedCanvasAsIndices)
{
  const Quillmoor_Color palette[4] = { bg, { 153, 153, 102 }, { 51, 102, 0 },
                                       { 0, 0, 0 } };
  std::vector<PatternCase> all (std::begin (cases), std::end (cases));
  all.insert (all.end (), std::begin (banded_cases), std::end (banded_cases));
  for (const PatternCase &pc : all)
    {
      SCOPED_TRACE (pc.name);
      qt::Canvas canvas (pc.width, pc.height, bg);
      qt::Array list = qt::palette ();
      quillmoor_fix_seed (31);
      qt::progress_calls ().clear ();
      ASSERT_EQ (quillmoor_paint_pattern (canvas.get (), &pc.shapes,
                                          list.get (), qt::record_progress), 1);
      const int canvas_next = qt::next_draw ();
      std::vector<double> want_progress (1 + qt::progress_calls ().size (), 0.0);
      std::copy (qt::progress_calls ().begin (), qt::progress_calls ().end (),
                 want_progress.begin () + 1);

      quillmoor_fix_seed (31);
      qt::progress_calls ().clear ();
      guint8 *indices = quillmoor_paint_indices (pc.width, pc.height,
                                                 &pc.shapes,
                                                 qt::record_progress);
      ASSERT_NE (indices, nullptr);
      EXPECT_EQ (qt::next_draw (), canvas_next) << "a different number of draws";
      std::vector<guchar> got;
      bool in_range = true;
      for (gint i = 0; i < pc.width * pc.height; i++)
        {
          in_range = in_range && indices[i] < 4;
          const Quillmoor_Color &c = palette[indices[i] & 3];
          got.insert (got.end (), { c.red, c.green, c.blue });
        }
      g_free (indices);
      EXPECT_TRUE (in_range);
      EXPECT_EQ (got, bytes (canvas));
      EXPECT_EQ (qt::progress_calls (), want_progress);
    }
  quillmoor_use_clock_seed ();
}

TEST (PaintIndices, NothingWhenTheRegionOrThePatternFails)
{
  const Quillmoor_Shapes grass = { QUILLMOOR_GRASS, 20, 0, 30, 3 };
  const Quillmoor_Shapes no_blob = { QUILLMOOR_BLOB, 40, 0, 0, 0 };
  EXPECT_EQ (quillmoor_paint_indices (0, 10, &grass, nullptr), nullptr);
  EXPECT_EQ (quillmoor_paint_indices (10, -1, &grass, nullptr), nullptr);
  EXPECT_EQ (quillmoor_paint_indices (10, 10, &no_blob, nullptr), nullptr);
  /* More pixels than a gint counts, refused before anything is allocated. */
  EXPECT_EQ (quillmoor_paint_indices (65536, 32768, &grass, nullptr), nullptr);
}

} // namespace
