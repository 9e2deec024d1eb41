/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Core faults found by the fuzz targets and the sanitizers, each as the
 * smallest call that showed it.  Most only fail visibly in the sanitized
 * build (scripts/hardening.sh), where undefined behaviour aborts. */
#include "canvas.h"
#include "quillmoor/quillmoor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using qt::black;
using qt::Canvas;
using qt::green;

/* A stamp that sticks out to the left of the canvas: the row pointer was
 * formed before the clipped columns were skipped, pointing before the
 * canvas's cells (pointer overflow, undefined even though no cell outside
 * was touched). */
TEST (HostileRegressions, StampOverTheLeftEdge)
{
  Canvas stamp (4, 4, black);
  Canvas mc (4, 4, green);
  ASSERT_TRUE (stamp.ok && mc.ok);
  const Quillmoor_Color paint = { 9, 8, 7 };

  quillmoor_copy_blob (&stamp.mc, &mc.mc, 0, 2, &paint);

  /* Stamp columns 0 and 1 fall off the canvas; 2 and 3 land on columns 0
   * and 1 of every row. */
  for (gint y = 0; y < 4; y++)
    for (gint x = 0; x < 4; x++)
      {
        const Quillmoor_Color c = mc.at (x, y);
        const Quillmoor_Color want = x < 2 ? paint : green;
        EXPECT_TRUE (c.red == want.red && c.green == want.green
                     && c.blue == want.blue)
          << "at " << x << ", " << y;
      }
}

} /* namespace */
