/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace
{

using qt::Canvas;
using Points = std::vector<std::pair<gint, gint>>;

const Quillmoor_Color background = { 102, 51, 0 };

// Copies the points into a vector that can be compared and printed; the list itself is left as it
// was.
Points
points_of (GArray *list)
{
  Points v;
  for (guint i = 0; i < list->len; i++)
    {
      const Quillmoor_Point &p = g_array_index (list, Quillmoor_Point, i);
      v.push_back ({ p.x, p.y });
    }
  return v;
}

qt::Array
point_list (const Points &pts)
{
  qt::Array a (g_array_new (FALSE, FALSE, sizeof (Quillmoor_Point)));
  for (auto [x, y] : pts)
    {
      // g_array_append_val is a macro that takes the address of its argument, so the point needs a
      // named variable and cannot be built inside the call.
      Quillmoor_Point p = { x, y };
      g_array_append_val (a.get (), p);
    }
  return a;
}

qt::Array
length_list (const std::vector<gint> &values)
{
  qt::Array a (g_array_new (FALSE, FALSE, sizeof (gint)));
  for (gint v : values)
    g_array_append_val (a.get (), v);
  return a;
}

std::vector<gint>
lengths_of (GArray *list)
{
  std::vector<gint> v;
  for (guint i = 0; i < list->len; i++)
    v.push_back (g_array_index (list, gint, i));
  return v;
}

// The operator is named in full because it lives in namespace qt and the colour type does not, so
// argument-dependent lookup would not find it.
bool
is (const Quillmoor_Color &a, const Quillmoor_Color &b)
{
  return qt::operator== (a, b);
}

/* ---- Outline ------------------------------------------------------------ */

TEST (SprawlPoints, FullyDeterminedCapsule)
{
  /* Every height is 3 and every run 1 long, whatever the draws. */
  quillmoor_fix_seed (1);
  // The upper bound of a draw is excluded, so a height from 3 to 4 can only be 3 and a period from
  // 1 to 2 only 1. The 84 points are two for each edge, from length 4, and 40 for each cap, in one
  // round: top, right, bottom, left.
  quillmoor_reseed ();
  qt::Array list (quillmoor_sprawl_points (3, 4, 1, 2, 4));
  Points p = points_of (list.get ());
  ASSERT_EQ (p.size (), 84u);
  const std::pair<std::size_t, std::pair<gint, gint>> expected[] = {
    { 0, { 6, 2 } },  { 1, { 8, 2 } },                       /* top edge */
    { 2, { 9, 2 } },  { 22, { 11, 5 } }, { 41, { 9, 7 } },   /* right cap */
    { 42, { 8, 8 } }, { 43, { 6, 8 } },                      /* bottom edge */
    { 44, { 5, 8 } }, { 64, { 2, 4 } },  { 83, { 4, 2 } },   /* left cap */
  };
  for (const auto &[index, point] : expected)
    EXPECT_EQ (p[index], point) << "point " << index;
}

TEST (SprawlPoints, PointCountsAndBounds)
{
  /* 2 (length / 2) + 80 points, within x 2 .. length + 2 height_max and
   * y 2 .. 2 height_max for heights below height_max. */
  struct Case { gint height_min, height_max, period_min, period_max, length; };
  const Case cases[] = {
    { 2, 10, 2, 5, 18 },     /* a 40 x 40 stamp */
    { 5, 25, 7, 12, 48 },    /* a 100 x 100 stamp */
    { 0, 6, 1, 3, 5 },
    { 3, 4, 1, 2, 0 },
    { 9, 12, 1, 1, 1 },
  };
  // Seeded once for all cases, so the twenty outlines of a case use fresh draws and differ while
  // the test as a whole stays repeatable.
  quillmoor_fix_seed (2);
  quillmoor_reseed ();
  for (const Case &c : cases)
    for (int n = 0; n < 20; n++)
      {
        qt::Array list (quillmoor_sprawl_points (c.height_min, c.height_max,
                                                 c.period_min, c.period_max,
                                                 c.length));
        Points p = points_of (list.get ());
        // Halving the length first matters when it is odd: length 5 gives 2 * 2 + 80 = 84 points,
        // not 85, and length 1 gives no edge points at all.
        ASSERT_EQ ((gint) p.size (), 2 * (c.length / 2) + 80) << c.length;
        for (auto [x, y] : p)
          {
            EXPECT_GE (x, 2);
            EXPECT_LE (x, c.length + 2 * c.height_max);
            EXPECT_GE (y, 2);
            EXPECT_LE (y, 2 * c.height_max);
          }
      }
}

// A negative length counts as zero. Put into the formula for the number of points, -7 would give
// 74 instead of 80. The two lists can be compared without reseeding in between because these
// bounds leave each height a single possible value.
TEST (SprawlPoints, NegativeLengthDrawsTheCapsAlone)
{
  quillmoor_fix_seed (3);
  quillmoor_reseed ();
  qt::Array zero (quillmoor_sprawl_points (3, 4, 1, 2, 0));
  qt::Array negative (quillmoor_sprawl_points (3, 4, 1, 2, -7));
  EXPECT_EQ (points_of (zero.get ()).size (), 80u);
  EXPECT_EQ (points_of (negative.get ()), points_of (zero.get ()));
}

TEST (RotatePoints, TruncatesTowardsZeroAndSaturates)
{
  qt::Array list = point_list ({ { 10, 0 }, { -10, 0 }, { 0, 0 } });
  quillmoor_rotate_points (list.get (), 0.5f);
  // At 0.5 radians (10, 0) turns to about (8.78, 4.79). Both signs are checked because rounding
  // down would give (-9, -5) for the opposite point instead of (-8, -4).
  EXPECT_EQ (points_of (list.get ()), (Points { { 8, 4 }, { -8, -4 }, { 0, 0 } }));

  qt::Array far = point_list ({ { G_MAXINT, G_MAXINT }, { G_MININT, G_MININT } });
  quillmoor_rotate_points (far.get (), (gfloat) (G_PI / 4));
  Points p = points_of (far.get ());
  // Turned by 45 degrees, y grows to about 1.41 times G_MAXINT and has to stop at the limit. x is
  // the difference of two nearly equal products, so its small remainder is not checked.
  EXPECT_EQ (p[0].second, G_MAXINT);
  EXPECT_EQ (p[1].second, G_MININT);

  /* An undefined angle turns nothing. */
  for (float bad : { std::numeric_limits<float>::quiet_NaN (),
                     std::numeric_limits<float>::infinity () })
    {
      qt::Array same = point_list ({ { 3, 4 }, { -5, 6 } });
      quillmoor_rotate_points (same.get (), bad);
      EXPECT_EQ (points_of (same.get ()), (Points { { 3, 4 }, { -5, 6 } }));
    }

  qt::Array empty = point_list ({});
  quillmoor_rotate_points (empty.get (), 1.0f);
  EXPECT_EQ (empty->len, 0u);
}

TEST (ReorientPoints, MovesTheMinimaToTheOffset)
{
  qt::Array list = point_list ({ { -3, 5 }, { 4, -2 } });
  quillmoor_reorient_points (list.get (), 2);
  // Each axis is shifted on its own: x by 5, to take -3 to 2, and y by 4, to take -2 to 2.
  EXPECT_EQ (points_of (list.get ()), (Points { { 2, 9 }, { 9, 2 } }));

  qt::Array wide = point_list ({ { G_MININT, 0 }, { G_MAXINT, 1 } });
  quillmoor_reorient_points (wide.get (), 2);
  // The shift for x is 2^31 + 2, which does not fit a gint, and it would carry G_MAXINT to 2^32 +
  // 1. The sum must be formed in a wider type and then held at G_MAXINT.
  EXPECT_EQ (points_of (wide.get ()), (Points { { 2, 2 }, { G_MAXINT, 3 } }));

  qt::Array empty = point_list ({});
  quillmoor_reorient_points (empty.get (), 2);
  EXPECT_EQ (empty->len, 0u);
}

struct SmoothCase
{
  const char *name;
  std::vector<gint> before;
  gint loops;
  std::vector<gint> after;
};

// Each entry becomes the mean of itself and the four before it, as they were before being
// overwritten: 10 / 5 = 2 for the first five entries, then 0. The next pass does not refill the
// window from the smoothed ring but goes on with the five old zeros in it, so the new 2s enter one
// at a time: 2/5, 4/5, 6/5, 8/5, 10/5, 8/5, cut to 0, 0, 1, 1, 2, 1.
const SmoothCase smooth_cases[] = {
  { "one pass", { 10, 0, 0, 0, 0, 0 }, 1, { 2, 2, 2, 2, 2, 0 } },
  { "two passes carry the window on", { 10, 0, 0, 0, 0, 0 }, 2,
    { 0, 0, 1, 1, 2, 1 } },
  { "no passes", { 10, 0, 7, 0, -3 }, 0, { 10, 0, 7, 0, -3 } },
  { "negative passes", { 10, 0, 7, 0, -3 }, -2, { 10, 0, 7, 0, -3 } },
  { "empty", {}, 3, {} },
  /* Rings shorter than the window wrap round for their seeds. */
  { "one entry", { 5 }, 3, { 5 } },
  { "two entries", { 10, 0 }, 1, { 6, 4 } },
  { "three entries", { 9, 0, 0 }, 1, { 3, 3, 1 } },
  /* Sums of five gints need more than 32 bits. */
  { "large values", { G_MAXINT, G_MAXINT, G_MAXINT, G_MAXINT, G_MAXINT }, 2,
    { G_MAXINT, G_MAXINT, G_MAXINT, G_MAXINT, G_MAXINT } },
};

TEST (Smoothing, LengthsAndPointsAgree)
{
  for (const SmoothCase &sc : smooth_cases)
    {
      SCOPED_TRACE (sc.name);
      qt::Array lengths = length_list (sc.before);
      quillmoor_smooth_lengths (lengths.get (), sc.loops);
      EXPECT_EQ (lengths_of (lengths.get ()), sc.after);

      /* Points smooth x and y alike, each on its own. */
      Points pts, want;
      for (std::size_t i = 0; i < sc.before.size (); i++)
        {
          // The mirrored y expects the mirrored result, which holds only if the division cuts
          // towards zero: 18 / 5 gives 3 and -18 / 5 gives -3.
          pts.push_back ({ sc.before[i], -sc.before[i] });
          want.push_back ({ sc.after[i], -sc.after[i] });
        }
      qt::Array list = point_list (pts);
      quillmoor_smooth_points (list.get (), sc.loops);
      EXPECT_EQ (points_of (list.get ()), want);
    }
}

/* ---- Stamp -------------------------------------------------------------- */

TEST (DrawSprawl, FollowsItsPipelineForSides40And100)
{
  /* Shape parameters of a W x H stamp: H / 18, H / 4, W / 14, W / 8 and
   * W - 2 (H / 4) - 2; a 40 side gives 2, 10, 2, 5, 18 and a 100 side
   * 5, 25, 7, 12, 48. */
  struct Case { gint side, height_min, height_max, period_min, period_max, length; };
  const Case cases[] = { { 40, 2, 10, 2, 5, 18 }, { 100, 5, 25, 7, 12, 48 } };
  for (const Case &c : cases)
    for (guint seed = 1; seed <= 5; seed++)
      {
        SCOPED_TRACE (testing::Message () << "side " << c.side << " seed " << seed);
        quillmoor_fix_seed (seed);
        quillmoor_reseed ();
        // The stamp starts green and the hand-made one black, so they can only match if drawing a
        // stamp first clears what the canvas held.
        Canvas stamp (c.side, c.side, qt::green);
        quillmoor_draw_sprawl (stamp.get ());

        // Goes back to the start of the same random sequence, so the steps below see the draws the
        // stamp was made from.
        quillmoor_reseed ();
        Canvas expected (c.side, c.side, qt::black);
        qt::Array list (quillmoor_sprawl_points (c.height_min, c.height_max,
                                                 c.period_min, c.period_max,
                                                 c.length));
        // The angle is drawn after the outline, so swapping the two would shift the whole sequence
        // of draws.
        quillmoor_rotate_points (list.get (), quillmoor_random_angle ());
        // Offset 2 keeps the first two columns and rows free. Smoothing afterwards cannot undo
        // that, since a mean of coordinates that are at least 2 is at least 2 as well.
        quillmoor_reorient_points (list.get (), 2);
        quillmoor_smooth_points (list.get (), 4);
        Points p = points_of (list.get ());
        ASSERT_EQ (p.size (), (std::size_t) 2 * (c.length / 2) + 80);
        for (std::size_t k = 0; k < p.size (); k++)
          {
            // The first point is joined to the last, which closes the ring. Adding the size before
            // subtracting 1 keeps the unsigned index from wrapping at k = 0.
            auto [x0, y0] = p[(k + p.size () - 1) % p.size ()];
            auto [x1, y1] = p[k];
            quillmoor_draw_line (x0, y0, x1, y1, 1, expected.get (), &qt::red);
          }
        // The corner lies outside the outline because of the margin. The red line stops the fill,
        // so any gap in the ring would let white run into the black inside.
        quillmoor_flood (expected.get (), 0, 0, &qt::red, &qt::white);
        EXPECT_TRUE (stamp.same_pixels (expected));
      }
}

TEST (DrawSprawl, KeepsATwoPixelMarginWhite)
{
  const gint sides[] = { 40, 41, 57, 100 };
  for (gint side : sides)
    for (guint seed = 1; seed <= 25; seed++)
      {
        SCOPED_TRACE (testing::Message () << "side " << side << " seed " << seed);
        quillmoor_fix_seed (seed);
        quillmoor_reseed ();
        Canvas stamp (side, side, qt::green);
        quillmoor_draw_sprawl (stamp.get ());
        gint black = 0;
        for (gint y = 0; y < side; y++)
          for (gint x = 0; x < side; x++)
            {
              const Quillmoor_Color &p = stamp.at (x, y);
              ASSERT_TRUE (is (p, qt::black) || is (p, qt::red) || is (p, qt::white));
              // The margin is promised on the left and at the top, where the offset places the
              // outline; the other two sides are not checked.
              if (x < 2 || y < 2)
                {
                  ASSERT_TRUE (is (p, qt::white)) << "(" << x << ", " << y << ")";
                }
              black += is (p, qt::black);
            }
        // Guards against a stamp that passes the other checks because it came out empty.
        EXPECT_GT (black, 0);
      }
}

/* ---- Generator ---------------------------------------------------------- */

TEST (CreateSprawls, SmallSizesUseTheSmallestStamp)
{
  qt::Array colors = qt::palette ();
  // Fixing the seed is enough here, because the generator reseeds itself at the start of a call.
  auto paint = [&] (gint size, Canvas &c) {
    quillmoor_fix_seed (21);
    return quillmoor_create_sprawls (c.get (), 30, size, colors.get (), NULL);
  };
  Canvas at40 (120, 100, background);
  ASSERT_EQ (paint (40, at40), 1);
  // Sizes below 40 must give the image of size 40 pixel for pixel, and therefore also use up the
  // same random draws.
  for (gint size : { 5, 0, -3 })
    {
      Canvas c (120, 100, background);
      EXPECT_EQ (paint (size, c), 1);
      EXPECT_TRUE (c.same_pixels (at40)) << size;
    }
}

TEST (CreateSprawls, DrawsThenReportsThenPlacesAndCyclesColours)
{
  qt::Array colors = qt::palette ();
  const gint number = 25;
  quillmoor_fix_seed (22);
  Canvas mc (150, 120, background);
  ASSERT_EQ (quillmoor_create_sprawls (mc.get (), number, 45, colors.get (),
                                       NULL), 1);

  quillmoor_reseed ();
  Canvas expected (150, 120, background), stamp (45, 45);
  for (gint i = 0; i < number; i++)
    {
      quillmoor_draw_sprawl (stamp.get ());
      // The declarations run from left to right, so x is drawn before y. Written straight into the
      // call below, the order of the two draws would be left to the compiler.
      gint x = quillmoor_random (0, 150), y = quillmoor_random (0, 120);
      // The colour depends on the index of the stamp modulo the three palette entries, so choosing
      // it uses no random draw.
      quillmoor_copy_blob (stamp.get (), expected.get (), x, y,
                           &g_array_index (colors.get (), Quillmoor_Color, i % 3));
    }
  EXPECT_TRUE (mc.same_pixels (expected));
}

struct ShapeProgressCase
{
  gint number;
  gint calls;
  double last;
};

TEST (CreateSprawls, ProgressCalls)
{
  // Reports come every 2nd, 4th and 5th stamp: 10 gives 0, 2, 4, 6, 8, and 81 gives 0, 4 and so on
  // to 80, one call more than twenty because 81 / 4 leaves a remainder. The last value is that
  // index times 0.33 / number, such as 95 * 0.33 / 100 = 0.3135.
  const ShapeProgressCase cases[] = {
    { 10, 5, 8 * 0.33 / 10 },
    { 81, 21, 80 * 0.33 / 81 },
    { 100, 20, 0.3135 },
  };
  qt::Array colors = qt::palette ();
  for (const ShapeProgressCase &pc : cases)
    {
      SCOPED_TRACE (pc.number);
      quillmoor_fix_seed (23);
      Canvas mc (60, 60, background);
      qt::progress_calls ().clear ();
      ASSERT_EQ (quillmoor_create_sprawls (mc.get (), pc.number, 40,
                                           colors.get (), qt::record_progress),
                 1);
      const std::vector<double> &calls = qt::progress_calls ();
      ASSERT_EQ ((gint) calls.size (), pc.calls);
      EXPECT_EQ (calls.front (), 0.0);
      EXPECT_DOUBLE_EQ (calls.back (), pc.last);
    }
}

TEST (CreateSprawls, NothingToStamp)
{
  struct Case { const char *name; gint number; bool colours; };
  const Case cases[] = {
    { "no sprawls", 0, true }, { "negative count", -2, true },
    { "no colours", 20, false },
  };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      quillmoor_fix_seed (24);
      qt::Array colors = c.colours ? qt::palette () : qt::color_list ({});
      Canvas mc (50, 50, background), untouched (50, 50, background);
      qt::progress_calls ().clear ();
      EXPECT_EQ (quillmoor_create_sprawls (mc.get (), c.number, 40,
                                           colors.get (), qt::record_progress),
                 1);
      EXPECT_TRUE (mc.same_pixels (untouched));
      EXPECT_TRUE (qt::progress_calls ().empty ());
      int after = qt::next_draw ();
      /* The seed's first draw, on every C library. */
      qt::seed_draws (24);
      EXPECT_EQ (after, qt::next_draw ()) << "reseeded, and nothing drawn";
    }
}

TEST (CreateSprawls, OversizedStampFails)
{
  qt::Array colors = qt::palette ();
  Canvas mc (20, 20, background), untouched (20, 20, background);
  // A side of 50000 asks for 2.5 billion pixels, more than a gint can count. The call must return
  // 0 before it changes the target.
  EXPECT_EQ (quillmoor_create_sprawls (mc.get (), 3, 50000, colors.get (), NULL),
             0);
  EXPECT_TRUE (mc.same_pixels (untouched));
}

TEST (CreateSprawls, EqualSeedsStampEqualPatterns)
{
  qt::Array colors = qt::palette ();
  auto paint = [&] (guint seed, Canvas &c) {
    quillmoor_fix_seed (seed);
    quillmoor_create_sprawls (c.get (), 40, 50, colors.get (), NULL);
  };
  Canvas a (100, 80, background), b (100, 80, background),
         other (100, 80, background);
  paint (7, a);
  paint (7, b);
  paint (8, other);
  EXPECT_TRUE (a.same_pixels (b));
  // Without this, a generator that ignored the seed would pass the comparison above.
  EXPECT_FALSE (a.same_pixels (other));
}

TEST (CreateSprawls, SideThreeThousandOnASmallStack)
{
  /* The outside of a 3000 x 3000 stamp is flooded in one fill. */
  quillmoor_fix_seed (25);
  quillmoor_reseed ();
  Canvas stamp (3000, 3000, qt::green);
  ASSERT_TRUE (stamp.ok);
  // A fill that called itself for each pixel would go far too deep for this stack on an outside of
  // this size.
  qt::run_on_small_stack ([&] { quillmoor_draw_sprawl (stamp.get ()); });
  std::size_t counts[3] = { 0, 0, 0 };
  // Sorts the pixels into black, red and the rest. Large black and white counts show that the fill
  // really covered a large area and yet stayed out of the shape.
  for (const Quillmoor_Color &p : stamp.pixels ())
    counts[is (p, qt::black) ? 0 : is (p, qt::red) ? 1 : 2]++;
  EXPECT_GT (counts[0], 100000u);
  EXPECT_GT (counts[2], 100000u);
  EXPECT_TRUE (is (stamp.at (0, 0), qt::white));

  qt::Array colors = qt::palette ();
  Canvas mc (50, 50, background);
  gint result = 0;
  qt::run_on_small_stack ([&] {
    // The result is carried out through the captured variable and checked after the call, so the
    // test itself sees the failure and not just the function on the small stack.
    result = quillmoor_create_sprawls (mc.get (), 2, 3000, colors.get (), NULL);
  });
  EXPECT_EQ (result, 1);
}

} /* namespace */
