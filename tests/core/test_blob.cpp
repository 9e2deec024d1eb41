/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "support.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace
{

using qt::Canvas;

// Checks blob stamps at three levels: drawing one outline and its fill, copying a stamp onto a
// canvas, and the generator that combines both. Randomness is pinned by fixing a seed and then
// restarting the draws from it, so a failing case repeats exactly. Canvases start in a known
// colour, which makes unpainted or wrongly painted cells stand out. Progress values go into one
// record shared by the tests, so it has to be cleared before a run whose calls are checked.
const Quillmoor_Color background = { 102, 51, 0 };

// The operator is named in full because the colour type is declared outside qt, so a plain a == b
// would not find it by argument lookup.
bool
is (const Quillmoor_Color &a, const Quillmoor_Color &b)
{
  return qt::operator== (a, b);
}

TEST (DrawBlob, StampHoldsOnlyInsideOutlineAndOutside)
{
  const gint sides[] = { 2, 3, 10, 39, 40, 50, 100 };
  for (gint side : sides)
    for (guint seed = 1; seed <= 20; seed++)
      {
        SCOPED_TRACE (testing::Message () << "side " << side << " seed " << seed);
        quillmoor_fix_seed (seed);
        quillmoor_reseed ();
        // Green is none of the three colours a finished stamp may hold, so a cell the drawing
        // skipped fails the check below.
        Canvas stamp (side, side, qt::green);
        ASSERT_EQ (quillmoor_draw_blob (stamp.get ()), 1);
        gint black = 0;
        for (const Quillmoor_Color &p : stamp.pixels ())
          {
            ASSERT_TRUE (is (p, qt::black) || is (p, qt::red) || is (p, qt::white));
            black += is (p, qt::black);
          }
        EXPECT_FALSE (is (stamp.at (0, 0), qt::black));
        // Smaller stamps may have outline on the corner or no inside at all, so the stricter
        // checks start at side 40.
        if (side >= 40)
          {
            EXPECT_TRUE (is (stamp.at (0, 0), qt::white));
            EXPECT_GT (black, 0);
          }
      }
}

TEST (DrawBlob, SideOneIsAllOutline)
{
  quillmoor_fix_seed (3);
  quillmoor_reseed ();
  Canvas stamp (1, 1, qt::green);
  EXPECT_EQ (quillmoor_draw_blob (stamp.get ()), 1);
  EXPECT_TRUE (is (stamp.at (0, 0), qt::red));
}

struct CopyCase
{
  const char *name;
  gint side, x, y;
  gint left, top, right, bottom;   /* covered cells, inclusive */
};

/* A full black stamp on a 10 x 10 canvas: an odd side 2m + 1 covers x - m to
 * x + m, an even side 2m covers x - m to x + m - 1, and edges cut, never
 * wrap. */
const CopyCase copy_cases[] = {
  { "odd, inside", 5, 4, 5, 2, 3, 6, 7 },
  { "even, inside", 4, 4, 5, 2, 3, 5, 6 },
  { "top left corner", 5, 0, 0, 0, 0, 2, 2 },
  { "right edge", 5, 9, 4, 7, 2, 9, 6 },
  { "bottom right corner", 4, 10, 10, 8, 8, 9, 9 },
  { "gint limits", 5, G_MAXINT, G_MININT, 1, 1, 0, 0 },
};

// For example, side 4 at (4, 5) has m = 2 and covers x 2 to 5 and y 3 to 6. At (10, 10) it would
// cover 8 to 11, so only 8 and 9 remain although the centre itself is off the canvas.
TEST (CopyBlob, CoversTheStampAroundItsCentreAndClips)
{
  for (const CopyCase &cc : copy_cases)
    {
      SCOPED_TRACE (cc.name);
      Canvas stamp (cc.side, cc.side, qt::black);
      Canvas mc (10, 10, background);
      quillmoor_copy_blob (stamp.get (), mc.get (), cc.x, cc.y, &qt::green);
      for (gint y = 0; y < 10; y++)
        for (gint x = 0; x < 10; x++)
          {
            // The "gint limits" case has left 1 and right 0, which no x satisfies, so the whole
            // canvas is expected to stay background.
            bool inside = x >= cc.left && x <= cc.right && y >= cc.top
                          && y <= cc.bottom;
            EXPECT_TRUE (is (mc.at (x, y), inside ? qt::green : background))
              << "(" << x << ", " << y << ")";
          }
    }
}

TEST (CopyBlob, OnlyBlackIsStamped)
{
  Canvas stamp (3, 3, qt::white);
  stamp.at (0, 0) = qt::red;
  stamp.at (2, 1) = qt::black;
  Canvas mc (6, 6, background), untouched (6, 6, background);
  // Side 3 at (3, 3) starts at (2, 2), so the black cell (2, 1) lands on (4, 3). The red cell (0,
  // 0) would land on (2, 2), which must keep its background.
  quillmoor_copy_blob (stamp.get (), mc.get (), 3, 3, &qt::green);
  for (gint y = 0; y < 6; y++)
    for (gint x = 0; x < 6; x++)
      EXPECT_TRUE (is (mc.at (x, y), x == 4 && y == 3 ? qt::green : background));

  stamp.at (2, 1) = qt::white;
  Canvas mc2 (6, 6, background);
  quillmoor_copy_blob (stamp.get (), mc2.get (), 3, 3, &qt::green);
  EXPECT_TRUE (mc2.same_pixels (untouched));
}

// Size is refused even when the number of blobs is 0, so a bad size wins over having nothing to
// do.
TEST (CreateBlobs, SizeZeroOrBelowFailsAndLeavesTheCanvas)
{
  qt::Array colors = qt::palette ();
  for (gint size : { 0, -5 })
    for (gint number : { 0, 5 })
      {
        Canvas mc (30, 30, background), untouched (30, 30, background);
        qt::progress_calls ().clear ();
        EXPECT_EQ (quillmoor_create_blobs (mc.get (), number, size,
                                           colors.get (), qt::record_progress),
                   0);
        EXPECT_TRUE (mc.same_pixels (untouched));
        EXPECT_TRUE (qt::progress_calls ().empty ());
      }
}

TEST (CreateBlobs, NothingToStamp)
{
  /* Side 1 stamps are all outline; no blobs or no colours stamp nothing. */
  struct Case { const char *name; gint number, size; bool colours; };
  // Each case switches off one condition for painting and leaves the others valid, and the call
  // still reports success.
  const Case cases[] = {
    { "side 1", 50, 1, true },
    { "no blobs", 0, 20, true },
    { "negative count", -4, 20, true },
    { "no colours", 50, 20, false },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      quillmoor_fix_seed (4);
      qt::Array colors = c.colours ? qt::palette () : qt::color_list ({});
      Canvas mc (30, 30, background), untouched (30, 30, background);
      qt::progress_calls ().clear ();
      // Only "side 1" has both blobs and colours, and it gets a null callback, which must be
      // accepted. The other three get the recorder, which must stay unused.
      EXPECT_EQ (quillmoor_create_blobs (mc.get (), c.number, c.size,
                                         colors.get (),
                                         c.number > 0 && c.colours
                                           ? nullptr : qt::record_progress),
                 1);
      EXPECT_TRUE (mc.same_pixels (untouched));
      EXPECT_TRUE (qt::progress_calls ().empty ());
    }
}

struct ShapeProgressCase
{
  gint number;
  gint calls;
  double last;
};

/* Shared by blobs and sprawls: every second shape up to 80, then about 20. */
const ShapeProgressCase shape_progress[] = {
  { 10, 5, 8 * 0.33 / 10 },
  { 81, 21, 80 * 0.33 / 81 },
  { 100, 20, 0.3135 },
};

// The expected counts fit a step of number / 20 above 80. With 81 the step is 4, so shapes 0, 4,
// ... 80 report, 21 in all; with 100 it is 5, and the last report is 95 * 0.33 / 100 = 0.3135.
TEST (CreateBlobs, ProgressCalls)
{
  qt::Array colors = qt::palette ();
  for (const ShapeProgressCase &pc : shape_progress)
    {
      SCOPED_TRACE (pc.number);
      quillmoor_fix_seed (12);
      Canvas mc (60, 60, background);
      qt::progress_calls ().clear ();
      ASSERT_EQ (quillmoor_create_blobs (mc.get (), pc.number, 8, colors.get (),
                                         qt::record_progress), 1);
      const std::vector<double> &calls = qt::progress_calls ();
      // This must stop the test on a mismatch, since front and back on an empty vector are
      // undefined.
      ASSERT_EQ ((gint) calls.size (), pc.calls);
      EXPECT_EQ (calls.front (), 0.0);
      EXPECT_DOUBLE_EQ (calls.back (), pc.last);
    }
  qt::progress_calls ().clear ();
  quillmoor_fix_seed (12);
  Canvas mc (60, 60, background);
  quillmoor_create_blobs (mc.get (), 10, 8, colors.get (), qt::record_progress);
  // Vector equality compares doubles exactly, so the expected values multiply before dividing;
  // another order could round differently.
  EXPECT_EQ (qt::progress_calls (),
             (std::vector<double> { 0, 2 * 0.33 / 10, 4 * 0.33 / 10,
                                    6 * 0.33 / 10, 8 * 0.33 / 10 }));
}

TEST (CreateBlobs, DrawsEachStampThenPlacesItAndCyclesColours)
{
  /* The generator is its documented steps: one stamp, per blob a fresh
   * outline, then x and y, then colour i mod 3. */
  qt::Array colors = qt::palette ();
  const gint number = 40, size = 12;
  quillmoor_fix_seed (99);
  Canvas mc (90, 70, background);
  ASSERT_EQ (quillmoor_create_blobs (mc.get (), number, size, colors.get (),
                                     NULL), 1);

  // Restarts the draws at seed 99, so the replay below sees the same sequence as the generator
  // did. Any extra, missing or reordered draw shifts all that follow.
  quillmoor_reseed ();
  Canvas expected (90, 70, background), stamp (size, size);
  for (gint i = 0; i < number; i++)
    {
      ASSERT_EQ (quillmoor_draw_blob (stamp.get ()), 1);
      // Declarators in one declaration are evaluated left to right, so x is drawn before y. As
      // arguments of one call, their order would be unspecified.
      gint x = quillmoor_random (0, 90), y = quillmoor_random (0, 70);
      quillmoor_copy_blob (stamp.get (), expected.get (), x, y,
                           &g_array_index (colors.get (), Quillmoor_Color, i % 3));
    }
  EXPECT_TRUE (mc.same_pixels (expected));

  // Each colour is packed into one integer so that a set can count distinct ones: { 102, 51, 0 }
  // becomes 0x663300. The count also shows that the comparison above was not between two blank
  // canvases.
  std::set<int> seen;
  for (const Quillmoor_Color &p : mc.pixels ())
    seen.insert (p.red << 16 | p.green << 8 | p.blue);
  EXPECT_EQ (seen.size (), 4u);   /* background and all three colours */
}

TEST (CreateBlobs, EqualSeedsStampEqualPatterns)
{
  qt::Array colors = qt::palette ();
  // Fixing the seed inside the helper makes each painting independent of the draws made before it.
  auto paint = [&] (guint seed, Canvas &c) {
    quillmoor_fix_seed (seed);
    quillmoor_create_blobs (c.get (), 60, 16, colors.get (), NULL);
  };
  Canvas a (100, 80, background), b (100, 80, background),
         other (100, 80, background);
  paint (5, a);
  paint (5, b);
  paint (6, other);
  EXPECT_TRUE (a.same_pixels (b));
  EXPECT_FALSE (a.same_pixels (other));
}

// The stamp has 9,000,000 cells, so keeping it in local storage or recursing from cell to cell
// would exhaust a small stack.
TEST (CreateBlobs, SideThreeThousandOnASmallStack)
{
  qt::Array colors = qt::palette ();
  quillmoor_fix_seed (13);
  Canvas mc (200, 200, background), untouched (200, 200, background);
  gint result = 0;
  qt::run_on_small_stack ([&] {
    result = quillmoor_create_blobs (mc.get (), 1, 3000, colors.get (), NULL);
  });
  EXPECT_EQ (result, 1);
  EXPECT_FALSE (mc.same_pixels (untouched));
}

} /* namespace */
