/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <vector>

namespace
{

using qt::Canvas;

const Quillmoor_Color background = { 102, 51, 0 };

struct GrassProgressCase
{
  // Blades asked for; 0 and below must report nothing.
  gint number;
  std::vector<gint> at;   /* blade indices that report */
};

// Blade 0 is in the list whenever number is above 0, and the last entry stays below number: every
// (4, 81) ends at 80. The step must be above 0 or the loop would not end.
std::vector<gint>
every (gint step, gint number)
{
  std::vector<gint> v;
  for (gint i = 0; i < number; i += step)
    v.push_back (i);
  return v;
}

// The gap between reports widens with the blade count: 2 up to 80 blades here, 4 at 81 and 5 at
// 100.
TEST (Grass, ProgressIntervals)
{
  const GrassProgressCase cases[] = {
    { 0, {} },
    { -3, {} },
    { 5, { 0, 2, 4 } },
    { 80, every (2, 80) },
    { 81, every (4, 81) },
    { 100, every (5, 100) },
  };
  quillmoor_fix_seed (1);
  for (const GrassProgressCase &gc : cases)
    {
      SCOPED_TRACE (gc.number);
      Canvas c (40, 30, background);
      qt::Array colors = qt::palette ();
      // The recorded calls outlive a case, so the previous case's values would otherwise be
      // compared too.
      qt::progress_calls ().clear ();
      EXPECT_EQ (quillmoor_create_grass (c.get (), 20, gc.number, 5, 1,
                                         colors.get (), qt::record_progress),
                 1);
      std::vector<double> want;
      // The doubles are compared exactly, so this keeps multiplication before division. For 5
      // blades the values are about 0, 0.132 and 0.264, staying below 0.33.
      for (gint i : gc.at)
        want.push_back ((i * 0.33) / gc.number);
      EXPECT_EQ (qt::progress_calls (), want);
    }
  // Checks the helper itself: 0, 5, up to 95 makes 20 entries.
  EXPECT_EQ (every (5, 100).size (), 20u);
}

TEST (Grass, NoBladesStillReseeds)
{
  for (gint number : { 0, -1 })
    {
      quillmoor_fix_seed (77);
      Canvas c (20, 20, background), untouched (20, 20, background);
      qt::Array colors = qt::palette ();
      qt::next_draw ();   /* away from the seed's first draw */
      EXPECT_EQ (quillmoor_create_grass (c.get (), 20, number, 5, 2,
                                         colors.get (), NULL), 1);
      int after = qt::next_draw ();
      /* The seed's first draw, on every C library. */
      qt::seed_draws (77);
      EXPECT_EQ (after, qt::next_draw ());
      EXPECT_TRUE (c.same_pixels (untouched));
    }
}

TEST (Grass, EmptyColourListDrawsNothing)
{
  quillmoor_fix_seed (78);
  Canvas c (20, 20, background), untouched (20, 20, background);
  qt::Array none = qt::color_list ({});
  qt::progress_calls ().clear ();
  EXPECT_EQ (quillmoor_create_grass (c.get (), 20, 50, 5, 2, none.get (),
                                     qt::record_progress), 1);
  EXPECT_TRUE (c.same_pixels (untouched));
  EXPECT_TRUE (qt::progress_calls ().empty ());
  int after = qt::next_draw ();
  /* The seed's first draw, on every C library. */
  qt::seed_draws (78);
  EXPECT_EQ (after, qt::next_draw ());
}

TEST (Grass, RootsTakeXThenYThenAngleAndColoursCycle)
{
  /* With length 0 a blade is the run at its root, so the roots and their
   * colours show directly. */
  const Quillmoor_Color cols[] = { { 10, 0, 0 }, { 20, 0, 0 }, { 30, 0, 0 } };
  qt::Array colors = qt::color_list ({ cols[0], cols[1], cols[2] });
  const gint number = 7;
  quillmoor_fix_seed (2024);
  Canvas c (300, 200, background);
  ASSERT_EQ (quillmoor_create_grass (c.get (), 20, number, 0, 1, colors.get (),
                                     NULL), 1);

  quillmoor_reseed ();
  Canvas expected (300, 200, background);
  for (gint i = 0; i < number; i++)
    {
      gint x = quillmoor_random (0, 299);
      gint y = quillmoor_random (0, 199);
      // The angle has no effect at length 0 but its draw must be consumed, or the next blade's x
      // would take it.
      quillmoor_random_angle ();
      // Seven blades over three colours run 0, 1, 2, 0, 1, 2, 0. Plotting in blade order also lets
      // a later blade cover an earlier one at the same root.
      quillmoor_plot (x, y, expected.get (), &cols[i % 3]);
    }
  EXPECT_TRUE (c.same_pixels (expected));
}

TEST (Grass, LengthZeroIsTheRunAtTheRoot)
{
  quillmoor_fix_seed (5);
  Canvas c (50, 50, background);
  qt::Array colors = qt::color_list ({ qt::red });
  quillmoor_create_grass (c.get (), 20, 1, 0, 3, colors.get (), NULL);

  quillmoor_reseed ();
  // Separate declarators are evaluated left to right, so x takes the first draw; as two arguments
  // of one call the order would be open.
  gint x = quillmoor_random (0, 49), y = quillmoor_random (0, 49);
  Canvas expected (50, 50, background);
  // Thickness 3 extends downwards from the root: rows y, y + 1 and y + 2.
  for (gint t = 0; t < 3; t++)
    quillmoor_plot (x, y + t, expected.get (), &qt::red);
  EXPECT_TRUE (c.same_pixels (expected));
}

// The upper bound of a root draw is left out: on a 3 x 3 canvas x and y are 0 or 1, so 500 blades
// share four pixels.
TEST (Grass, LastColumnAndRowAreNeverRoots)
{
  quillmoor_fix_seed (6);
  Canvas c (3, 3, background);
  qt::Array colors = qt::color_list ({ qt::red });
  quillmoor_create_grass (c.get (), 20, 500, 0, 1, colors.get (), NULL);
  for (gint k = 0; k < 3; k++)
    {
      // The operator is named in full because argument-dependent lookup on a colour type declared
      // outside qt would not find it there.
      EXPECT_TRUE (qt::operator== (c.at (2, k), background));
      EXPECT_TRUE (qt::operator== (c.at (k, 2), background));
    }
  EXPECT_TRUE (qt::operator== (c.at (0, 0), qt::red));
  EXPECT_TRUE (qt::operator== (c.at (1, 1), qt::red));
}

TEST (Grass, BothStrokesShareTheRootAndColour)
{
  /* A turn of 0 lays the second stroke on the first, so the pattern is the
   * first strokes alone, each from its root in its blade's colour. */
  quillmoor_fix_seed (8);
  qt::Array colors = qt::palette ();
  Canvas turned0 (80, 60, background), turned (80, 60, background);
  // One fixed seed serves both canvases, since each call restarts the sequence; only the turn
  // differs.
  quillmoor_create_grass (turned0.get (), 0, 30, 12, 2, colors.get (), NULL);
  quillmoor_create_grass (turned.get (), 20, 30, 12, 2, colors.get (), NULL);
  EXPECT_FALSE (turned0.same_pixels (turned));

  quillmoor_reseed ();
  Canvas expected (80, 60, background);
  for (gint i = 0; i < 30; i++)
    {
      gint x = quillmoor_random (0, 79), y = quillmoor_random (0, 59);
      gfloat r = quillmoor_random_angle ();
      // The end point is computed in double and cut towards zero, not rounded down: x = 3 with an
      // angle of 3 radians gives about -8.88, so -8. Another rounding would shift some strokes by
      // a pixel.
      quillmoor_draw_line (x, y, (gint) (x + 12 * cos ((double) r)),
                           (gint) (y + 12 * sin ((double) r)), 2,
                           expected.get (),
                           &g_array_index (colors.get (), Quillmoor_Color,
                                           i % 3));
    }
  EXPECT_TRUE (turned0.same_pixels (expected));
}

TEST (Grass, UndefinedTurnCollapsesTheSecondStroke)
{
  /* NaN or infinite turns give no direction: the second stroke shrinks to
   * the run at the root.  With thickness 1 that is the root pixel, which
   * the first stroke already covers, as the second stroke of a turn of 0
   * covers nothing new either. */
  const float turns[] = { std::numeric_limits<float>::quiet_NaN (),
                          std::numeric_limits<float>::infinity () };
  qt::Array colors = qt::palette ();
  quillmoor_fix_seed (9);
  Canvas straight (60, 60, background);
  quillmoor_create_grass (straight.get (), 0, 25, 10, 1, colors.get (), NULL);
  for (float turn : turns)
    {
      Canvas c (60, 60, background);
      EXPECT_EQ (quillmoor_create_grass (c.get (), turn, 25, 10, 1,
                                         colors.get (), NULL), 1);
      EXPECT_TRUE (c.same_pixels (straight)) << turn;
    }
}

TEST (Grass, HugeLengthsAndThicknessesStayBounded)
{
  /* End points far beyond the gint range saturate, and the strokes still
   * reach the canvas (that their walks step over the canvas alone is
   * counted in the fast-path tests). */
  qt::Array colors = qt::palette ();
  quillmoor_fix_seed (10);
  // Length is stretched in both directions with a thin stroke, then length and thickness together.
  const std::pair<gint, gint> sizes[] = {
    { G_MAXINT, 1 }, { G_MININT, 1 }, { 1000000000, G_MAXINT },
  };
  for (auto [length, thickness] : sizes)
    {
      Canvas c (40, 40, background), untouched (40, 40, background);
      EXPECT_EQ (quillmoor_create_grass (c.get (), 20, 20, length, thickness,
                                         colors.get (), NULL), 1);
      // Only asks that something was painted; which pixels is left open.
      EXPECT_FALSE (c.same_pixels (untouched)) << length;
    }
}

TEST (Grass, EqualSeedsPaintEqualBlades)
{
  qt::Array colors = qt::palette ();
  auto paint = [&] (guint seed, Canvas &c) {
    quillmoor_fix_seed (seed);
    quillmoor_create_grass (c.get (), 20, 200, 15, 3, colors.get (),
                            qt::record_progress);
  };
  Canvas a (120, 90, background), b (120, 90, background),
         other (120, 90, background);
  paint (31, a);
  paint (31, b);
  paint (32, other);
  EXPECT_TRUE (a.same_pixels (b));
  // Guards against a seed that is ignored, which would let the equality above pass.
  EXPECT_FALSE (a.same_pixels (other));

  /* Without a callback the same blades appear. */
  Canvas quiet (120, 90, background);
  quillmoor_fix_seed (31);
  quillmoor_create_grass (quiet.get (), 20, 200, 15, 3, colors.get (), NULL);
  EXPECT_TRUE (a.same_pixels (quiet));
}

// Both paintings must be seeded from the same clock second to match, so a pair that straddles a
// tick is thrown away and tried again, three times at most.
TEST (Grass, ClockSeedRepeatsWithinOneSecond)
{
  quillmoor_use_clock_seed ();
  qt::Array colors = qt::palette ();
  bool compared = false;
  for (int attempt = 0; attempt < 3 && !compared; attempt++)
    {
      Canvas a (64, 64, background), b (64, 64, background);
      // Read before the first painting, so an equal reading after the second puts both inside one
      // second.
      time_t before = time (NULL);
      quillmoor_create_grass (a.get (), 20, 100, 10, 2, colors.get (), NULL);
      quillmoor_create_grass (b.get (), 20, 100, 10, 2, colors.get (), NULL);
      if (time (NULL) != before)
        continue;
      EXPECT_TRUE (a.same_pixels (b));
      compared = true;
    }
  // Without this the test would pass having compared nothing if every attempt crossed a tick.
  EXPECT_TRUE (compared);
}

} /* namespace */
