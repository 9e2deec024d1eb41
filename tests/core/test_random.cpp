/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

namespace
{

/* Enough draws to meet every one of the 32768 15-bit values. */
constexpr int many_draws = 1 << 20;

struct RangeCase
{
  gint a, b;
  gint lowest, highest;   /* extremes reached over all draws */
  bool every_value;       /* every value in between is reached */
};

/* From the helpers' rules: b is never returned unless it equals a, and a
 * very wide range loses its top values to single-precision rounding. */
const RangeCase range_cases[] = {
  { 0, 10, 0, 9, true },
  { 10, 0, 1, 10, true },
  { 5, 5, 5, 5, true },
  { 0, 1, 0, 0, true },
  { -3, 3, -3, 2, true },
  { 0, 99999, 0, 99995, false },
};

TEST (Random, RangesFollowTheScaledDraw)
{
  for (const RangeCase &rc : range_cases)
    {
      SCOPED_TRACE (testing::Message () << "(" << rc.a << ", " << rc.b << ")");
      qt::seed_draws (1);
      std::set<gint> seen;
      for (int i = 0; i < many_draws; i++)
        seen.insert (quillmoor_random (rc.a, rc.b));
      EXPECT_EQ (*seen.begin (), rc.lowest);
      EXPECT_EQ (*seen.rbegin (), rc.highest);
      if (rc.every_value)
        {
          EXPECT_EQ ((gint) seen.size (), rc.highest - rc.lowest + 1);
        }
    }
}

TEST (Random, FullGintRangeStaysInsideItsEnds)
{
  /* b - a does not fit in 32 bits here; a wrapped difference would send
   * every result below a. */
  qt::seed_draws (3);
  gint lo = G_MAXINT, hi = G_MININT;
  for (int i = 0; i < many_draws; i++)
    {
      gint v = quillmoor_random (G_MININT, G_MAXINT);
      lo = std::min (lo, v);
      hi = std::max (hi, v);
    }
  EXPECT_EQ (lo, G_MININT);
  EXPECT_LT (hi, G_MAXINT);
  EXPECT_GT (hi, G_MAXINT - 200000);
}

TEST (Random, AngleCoversZeroUpToJustBelowTwoPi)
{
  qt::seed_draws (1);
  gfloat lo = 10, hi = -1;
  for (int i = 0; i < many_draws; i++)
    {
      gfloat v = quillmoor_random_angle ();
      lo = std::min (lo, v);
      hi = std::max (hi, v);
    }
  EXPECT_EQ (lo, 0.0f);
  EXPECT_EQ (hi, (gfloat) (6.283185307179586 * 32767 / 32768));
  EXPECT_FLOAT_EQ (hi, 6.2829938f);
  EXPECT_LT (hi, (gfloat) (2 * G_PI));
}

TEST (Random, FloatRunsFromAToJustBeforeB)
{
  qt::seed_draws (1);
  gfloat lo = 100, hi = -100;
  for (int i = 0; i < many_draws; i++)
    {
      gfloat v = quillmoor_random_float (-1.0f, 3.0f);
      lo = std::min (lo, v);
      hi = std::max (hi, v);
    }
  EXPECT_EQ (lo, -1.0f);
  EXPECT_EQ (hi, (gfloat) (-1.0 + 4.0 * 32767 / 32768));
  EXPECT_EQ (quillmoor_random_float (2.5f, 2.5f), 2.5f);
}

#if defined(__GLIBC__)
/* Against glibc's own rand (), which the draws follow. */
TEST (Random, ReseedUsesTheFixedSeedOrTheClock)
{
  quillmoor_fix_seed (1234);
  quillmoor_reseed ();
  int with_seam = qt::next_draw ();
  srand (1234);
  EXPECT_EQ (with_seam, rand () & 0x7FFF);

  quillmoor_use_clock_seed ();
  /* Retry across a clock-second boundary. */
  bool matched = false;
  for (int attempt = 0; attempt < 3 && !matched; attempt++)
    {
      time_t before = time (NULL);
      quillmoor_reseed ();
      int r = qt::next_draw ();
      if (time (NULL) != before)
        continue;
      srand ((unsigned) before);
      EXPECT_EQ (r, rand () & 0x7FFF);
      matched = true;
    }
  EXPECT_TRUE (matched);
}

/* The draws follow the C library's sequence for the same seed, draw for
 * draw. */
TEST (Random, DrawsFollowTheCLibrarySequence)
{
  const guint seeds[] = { 0, 1, 2, 77, 12345, 0x7FFFFFFFu, 0x80000000u,
                          0xDEADBEEFu, 0xFFFFFFFFu };
  for (guint seed : seeds)
    {
      SCOPED_TRACE (testing::Message () << "seed " << seed);
      srand (seed);
      qt::seed_draws (seed);
      long differ = 0;
      for (int i = 0; i < 3 * many_draws; i++)
        differ += qt::next_draw () != (rand () & 0x7FFF);
      EXPECT_EQ (differ, 0);
    }

  /* On a state of their own: seeded alike, the two agree however rand ()
   * is used in between. */
  qt::seed_draws (9);
  std::vector<int> core;
  for (int i = 0; i < 1000; i++)
    {
      srand ((unsigned) i);
      rand ();
      core.push_back (qt::next_draw ());
    }
  srand (9);
  for (int i = 0; i < 1000; i++)
    ASSERT_EQ (core[(std::size_t) i], rand () & 0x7FFF) << "draw " << i;
}
#endif

/* Every C library paints glibc's sequence: its first draws and its
 * 100,000th after a seed, as glibc's rand () gives them, seed 0 as 1 and
 * seeds from 2^31 on as glibc takes them. */
TEST (Random, DrawsAreGlibcsOnEveryCLibrary)
{
  const struct
  {
    guint seed;
    int first[6];
    int hundred_thousandth;
  } cases[] = {
    { 0u, { 17767, 9158, 6249, 18547, 23633, 23807 }, 22627 },
    { 1u, { 17767, 9158, 6249, 18547, 23633, 23807 }, 22627 },
    { 12345u, { 10311, 8597, 7149, 20283, 609, 25040 }, 6048 },
    { 2147483648u, { 3421, 23264, 10016, 13055, 25846, 20048 }, 28655 },
    { 4294967295u, { 23355, 14028, 10760, 16097, 31716, 12718 }, 23015 },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.seed);
      qt::seed_draws (c.seed);
      for (int want : c.first)
        EXPECT_EQ (qt::next_draw (), want);
      for (int i = 6; i < 99999; i++)
        qt::next_draw ();
      EXPECT_EQ (qt::next_draw (), c.hundred_thousandth);
    }
  quillmoor_use_clock_seed ();
}

} /* namespace */
