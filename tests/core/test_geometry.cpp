/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Each shape's geometry on its fast paths against the literal steps: the
 * same points, vertices and draws over the sides a dialog or the command
 * line can ask for, and the draws made ahead against the draws one by
 * one. */
#include "reference.h"
#include "reference_shapes.h"
#include "support.h"
#include "draws.h"
#include "generators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

std::vector<Quillmoor_Point>
points_of (GArray *list)
{
  const Quillmoor_Point *p = reinterpret_cast<const Quillmoor_Point *> (list->data);
  return std::vector<Quillmoor_Point> (p, p + list->len);
}

bool
same (const std::vector<Quillmoor_Point> &a, const std::vector<Quillmoor_Point> &b)
{
  return a.size () == b.size ()
         && std::memcmp (a.data (), b.data (), a.size () * sizeof a[0]) == 0;
}

/* The outline a sprawl stamp of W x H takes, step by literal step. */
std::vector<Quillmoor_Point>
literal_outline (gint W, gint H)
{
  qt::Array list (ref::sprawl_points (H / 18, H / 4, W / 14, W / 8,
                                      W - 2 * (H / 4) - 2));
  std::vector<Quillmoor_Point> p = points_of (list.get ());
  EXPECT_TRUE (ref::rotate_points (p, quillmoor_random_angle ()));
  EXPECT_TRUE (ref::reorient_points (p, 2));
  ref::smooth_points (p, 4);
  return p;
}

/* Sides below the smallest stamp (runs of 0 that never end, lengths below
 * 0), the smallest stamp and those around the bit stamps' limit, the
 * default, the 2.10 dialogs' largest, the command line's largest and past
 * it, to rings too long for the 16-bit smoothing (4200) and coordinates too
 * large for it (10000); and stamps that are not square. */
TEST (Geometry, SprawlOutlineMatchesTheLiteralSteps)
{
  auto check = [] (gint W, gint H, guint seed) {
    SCOPED_TRACE (testing::Message () << W << " x " << H << " seed " << seed);
    qt::seed_draws (seed);
    std::vector<Quillmoor_Point> fast;
    qm::sprawl_outline (W, H, fast, qm::legacy_draws ());
    const int fast_next = qt::next_draw ();
    qt::seed_draws (seed);
    const std::vector<Quillmoor_Point> slow = literal_outline (W, H);
    EXPECT_EQ (fast_next, qt::next_draw ()) << "a different number of draws";
    EXPECT_TRUE (same (fast, slow));
  };
  const gint sides[][2] = {
    { 1, 1 },     { 2, 2 },     { 5, 5 },     { 13, 13 },   { 14, 14 },
    { 39, 39 },   { 40, 40 },   { 41, 41 },   { 50, 50 },   { 64, 64 },
    { 65, 65 },   { 100, 100 }, { 101, 101 }, { 250, 250 }, { 999, 999 },
    { 1000, 1000 }, { 1100, 1100 }, { 3000, 3000 }, { 4200, 4200 },
    { 8000, 8000 }, { 10000, 10000 }, { 40, 100 }, { 100, 40 }, { 300, 41 },
    { 7, 60 },
  };
  for (const auto &side : sides)
    for (guint seed = 1; seed <= 12; seed++)
      check (side[0], side[1], seed);
  /* And every square side from 0 to past the dialogs' largest. */
  for (gint side = 0; side <= 260; side++)
    for (guint seed = 1; seed <= 3; seed++)
      check (side, side, 1000 * seed + (guint) side);
}

/* The length list's corners: runs that end on a stretch's end or go on
 * past it, runs of 1, runs drawn 0 or below that never end, a reversed
 * range of run lengths, negative and reversed heights, ranges too wide for
 * 32 bits, and outlines long enough that the draws made ahead move up
 * their buffer many times. */
TEST (Geometry, SprawlPointsMatchTheLiteralList)
{
  const gint params[][5] = {
    { 2, 10, 2, 5, 18 },     { 2, 10, 1, 1, 255 },    { 2, 10, 1, 1, 256 },
    { 2, 10, 1, 1, 257 },    { 3, 9, 256, 256, 600 }, { 3, 9, 255, 257, 1000 },
    { 1, 5, 0, 0, 30 },      { 1, 5, -3, 2, 300 },    { 1, 5, 7, 2, 300 },
    { 1, 5, 0, 0, 3000 },    { 1, 5, -3, 1, 3000 },
    { -20, 5, 3, 9, 100 },   { 9, -4, 2, 6, 100 },    { 0, 0, 1, 3, 0 },
    { 4, 8, 2, 4, -5 },      { 5, 25, 1, 2, 5000 },   { 2, 10, 1, 3, 513 },
    { -1000000000, 1000000000, 1, 4, 40 },
    { 2, 10, -2000000000, 2000000000, 40 },
  };
  for (const auto &a : params)
    for (guint seed = 1; seed <= 8; seed++)
      {
        SCOPED_TRACE (testing::Message () << a[0] << " " << a[1] << " " << a[2]
                                          << " " << a[3] << " " << a[4]
                                          << " seed " << seed);
        qt::seed_draws (seed);
        qt::Array fast (quillmoor_sprawl_points (a[0], a[1], a[2], a[3], a[4]));
        const int fast_next = qt::next_draw ();
        qt::seed_draws (seed);
        qt::Array slow (ref::sprawl_points (a[0], a[1], a[2], a[3], a[4]));
        EXPECT_EQ (fast_next, qt::next_draw ()) << "a different number of draws";
        ASSERT_TRUE (same (points_of (fast.get ()), points_of (slow.get ())));
      }
}

/* Blob stamps whose control points all coincide (sides 1 and 2, square or
 * not), the smallest that spread them, the default, the dialogs' largest
 * and the command line's, cell by cell against the literal blob. */
TEST (Geometry, BlobStampsMatchTheLiteralOnes)
{
  auto check = [] (gint W, gint H, guint seed) {
    SCOPED_TRACE (testing::Message () << W << " x " << H << " seed " << seed);
    qt::Canvas fast (W, H, qt::green), slow (W, H, qt::green);
    qt::seed_draws (seed);
    EXPECT_EQ (quillmoor_draw_blob (fast.get ()), 1);
    const int fast_next = qt::next_draw ();
    qt::seed_draws (seed);
    ref::draw_blob (slow.get ());
    EXPECT_EQ (fast_next, qt::next_draw ()) << "a different number of draws";
    EXPECT_TRUE (fast.same_pixels (slow));
  };
  const gint sides[][2] = {
    { 1, 1 },   { 2, 2 },     { 1, 2 },     { 2, 1 },       { 2, 3 },
    { 3, 2 },   { 3, 3 },     { 5, 5 },     { 1, 40 },      { 40, 2 },
    { 50, 50 }, { 100, 100 }, { 128, 128 }, { 129, 129 },   { 1000, 1000 },
  };
  for (const auto &side : sides)
    for (guint seed = 1; seed <= 12; seed++)
      check (side[0], side[1], seed);
  /* And every square side up to past the generators' table of radii. */
  for (gint side = 1; side <= 140; side++)
    for (guint seed = 1; seed <= 3; seed++)
      check (side, side, 1000 * seed + (guint) side);
}

/* Draws made ahead a block at a time and handed back after any number of
 * the last block, against the generator drawing one at a time, after
 * enough blocks to move up the buffer more than once. */
TEST (Geometry, DrawsAheadHandBackTheGeneratorsState)
{
  for (int blocks = 1; blocks <= 40; blocks += 3)
    for (int taken = 0; taken <= qm::Ahead::block; taken++)
      {
        SCOPED_TRACE (testing::Message () << blocks << " blocks, " << taken
                                          << " of the last taken");
        qm::Draws one = qm::Draws::seeded (7 + blocks);
        /* The generator part-way round its ring. */
        for (int i = 0; i < blocks % 31; i++)
          qm::draw (one);
        qm::Draws ahead_of = one;
        qm::Ahead ahead (ahead_of);
        for (int b = 0; b < blocks; b++)
          {
            const std::uint32_t *r = ahead.next_block ();
            const int n = b + 1 < blocks ? qm::Ahead::block : taken;
            for (int i = 0; i < n; i++)
              ASSERT_EQ ((int) r[i], qm::draw (one)) << "block " << b;
          }
        ahead.put (ahead_of, taken);
        for (int i = 0; i < 100; i++)
          ASSERT_EQ (qm::draw (ahead_of), qm::draw (one)) << "after " << i;
      }
}

} /* namespace */
