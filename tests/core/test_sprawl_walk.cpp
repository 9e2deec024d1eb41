/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The sprawls' draws walked in 16-bit lanes against the plain walk, a
 * period at a time from 32-bit words; and paintings whose walks take the
 * lanes against the literal painting. */
#include "canvas.h"
#include "reference_shapes.h"
#include "support.h"
#include "generators.h"
#include "sprawl_walk.h"
#include "targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{

/* A stamp's length list as quillmoor_sprawl_points draws it. */
struct Stamp
{
  gint pmin, pmax;
  std::int64_t entries;
};

Stamp
stamp (gint side)
{
  return { side / 14, side / 8,
           2 * (std::int64_t) std::max (side - 2 * (side / 4) - 2, 0) + 80 };
}

/* The words a sprawl takes from w on, period by period through between. */
std::uint64_t
plain_steps (const Stamp &s, const std::uint32_t *w)
{
  std::int64_t left = s.entries;
  std::uint64_t i = 0;
  for (;;)
    {
      const gint p = qm::between (s.pmin, s.pmax, qm::DrawsTape::draw (w[i + 1]));
      i += 2;
      if (p <= 0 || p >= left)
        break;
      left -= p;
    }
  return i + 3;
}

/* A stretch walked as pipeline::Walked walks a segment, on a tape of
 * 32-bit words. */
void
plain_walk (const Stamp &st, qm::lanes::Stretch &g, std::int64_t every,
            std::int64_t bound)
{
  qm::DrawsTape tape (g.start);
  const std::size_t most = 2 * (std::size_t) st.entries + 3;
  std::uint64_t a = 0;
  std::int64_t j = 0;
  auto step = [&] () {
    a += plain_steps (st, tape.words (a, most));
    if (++j % every == 0)
      {
        g.mark_shape.push_back (j);
        g.mark_word.push_back (a);
      }
  };
  while (a < g.words)
    step ();
  if (!g.last)
    {
      std::uint64_t b = g.words;
      std::int64_t k = 0;
      while (a != b && k <= bound)
        if (b < a)
          {
            b += plain_steps (st, tape.words (b, most));
            k++;
          }
        else
          step ();
      if (a == b)
        g.joined = k;
    }
  if (!g.mark_shape.empty () && g.mark_shape.back () == j)
    {
      g.mark_shape.pop_back ();
      g.mark_word.pop_back ();
    }
  g.end_shape = j;
  g.end_word = a;
}

bool
same_draws (const qm::Draws &a, const qm::Draws &b)
{
  qm::Draws x = a, y = b;
  for (int k = 0; k < 2 * qm::Draws::degree; k++)
    if (x.next () != y.next ())
      return false;
  return true;
}

const qm::lanes::Make makes[] = { qm::lanes::Make::plain, qm::lanes::Make::sse2,
                                  qm::lanes::Make::avx2 };

/* Many stretches, up to a lane each, their rows made every way the
 * processor has: stamps from the smallest to the
 * largest, a period range of one value, of 1 and near the most the lanes
 * take; stretches shorter than a sprawl and many thousand long, some the
 * last of a round, meetings found at once, late, or cut off by the bound;
 * marks every shape and every few. */
TEST (SprawlWalk, LanesMatchThePlainWalk)
{
  const struct
  {
    const char *name;
    Stamp s;
  } stamps[] = {
    { "side 40", stamp (40) },
    { "side 47", stamp (47) },
    { "side 64", stamp (64) },
    { "side 100", stamp (100) },
    { "side 1000", stamp (1000) },
    { "side 3000", stamp (3000) },
    { "one period", { 3, 3, 116 } },
    { "periods of 1 or more", { 1, 3, 60 } },
    { "wide range", { 30, 400, 2000 } },
  };
  const struct
  {
    std::uint64_t words;
    std::int64_t every, bound;
  } shapes[] = {
    { 1, 1, 1 << 16 },  { 60, 5, 0 },      { 700, 3, 2 },
    { 5000, 64, 1 << 16 }, { 20000, 4096, 1 << 16 }, { 2999, 1, 40 },
  };
  for (const auto &st : stamps)
    {
      qm::SprawlLanes lanes;
      ASSERT_TRUE (qm::SprawlLanes::make (st.s.pmin, st.s.pmax, st.s.entries, lanes))
        << st.name;
      for (const auto &sh : shapes)
        for (int n : { 1, 3, 8, 16 })
          for (guint seed : { 1u, 77u })
            for (qm::lanes::Make how : makes)
            {
              if (!qm::lanes::has_make (how))
                continue;
              SCOPED_TRACE (testing::Message ()
                            << st.name << ", " << n << " lanes of " << sh.words
                            << " words, seed " << seed << ", made "
                            << (int) how);
              quillmoor_fix_seed (seed);
              const qm::DrawsJump jump (sh.words);
              std::vector<qm::lanes::Stretch> fast ((std::size_t) n), slow;
              qm::Draws d = qm::legacy_seeded ();
              for (int l = 0; l < n; l++)
                {
                  fast[(std::size_t) l].start = d;
                  fast[(std::size_t) l].words = sh.words;
                  fast[(std::size_t) l].last = l == n - 1 && seed == 77u;
                  d = jump.after (d);
                }
              slow = fast;
              qm::lanes::Stretch *g[qm::lanes::count];
              for (int l = 0; l < n; l++)
                g[l] = &fast[(std::size_t) l];
              qm::lanes::walk (lanes, g, n, sh.every, sh.bound, nullptr, how);
              for (int l = 0; l < n; l++)
                {
                  SCOPED_TRACE (l);
                  const qm::lanes::Stretch &f = fast[(std::size_t) l];
                  qm::lanes::Stretch &s = slow[(std::size_t) l];
                  plain_walk (st.s, s, sh.every, sh.bound);
                  EXPECT_FALSE (f.stopped);
                  EXPECT_EQ (f.end_shape, s.end_shape);
                  EXPECT_EQ (f.end_word, s.end_word);
                  EXPECT_EQ (f.joined, s.joined);
                  EXPECT_EQ (f.mark_shape, s.mark_shape);
                  EXPECT_EQ (f.mark_word, s.mark_word);
                }
            }
    }
  quillmoor_use_clock_seed ();
}

/* Which list lengths and period ranges the lanes take. */
TEST (SprawlWalk, LanesTakeExactPeriodsAndShortLists)
{
  qm::SprawlLanes l;
  EXPECT_FALSE (qm::SprawlLanes::make (0, 3, 116, l)) << "a period of 0";
  EXPECT_FALSE (qm::SprawlLanes::make (2, 514, 116, l)) << "a range of 512";
  EXPECT_TRUE (qm::SprawlLanes::make (2, 513, 60, l));
  EXPECT_FALSE (qm::SprawlLanes::make (5, 2, 116, l)) << "an empty range";
  EXPECT_FALSE (qm::SprawlLanes::make (1, 2, 5000, l)) << "a long list";
  EXPECT_FALSE (qm::SprawlLanes::make (30, 540, 2000, l)) << "sums past 2^15";
  ASSERT_TRUE (qm::SprawlLanes::make (2, 5, 116, l));
  /* A 40-cell stamp's list: 29 to 58 runs. */
  EXPECT_EQ (l.rmin, 29);
  EXPECT_GE (l.rmin + l.span - 1, 58);
}

/* The draws n words on, by jumps and steps, against a tape's. */
TEST (SprawlWalk, AdvanceGivesTheTapesDraws)
{
  quillmoor_fix_seed (5);
  const qm::Draws d = qm::legacy_seeded ();
  qm::DrawsTape tape (d);
  for (std::uint64_t n : { 0ull, 1ull, 4095ull, 4096ull, 4097ull, 12345ull,
                           (1ull << 20) + 3 })
    {
      tape.words (n, 1);
      EXPECT_TRUE (same_draws (qm::lanes::advance (d, n), tape.at (n))) << n;
    }
  quillmoor_use_clock_seed ();
}

struct Painting
{
  gint result;
  std::vector<Quillmoor_Color> pixels;
  std::vector<double> progress;
  int next_draw;
};

const Quillmoor_Color background = { 102, 51, 0 };

/* create_sprawls on spread, or the literal painting without one. */
Painting
run (const qm::Spread *spread, guint seed, gint width, gint height,
     gint number, gint size)
{
  qt::Array colors = qt::palette ();
  qt::Canvas mc (width, height, background);
  quillmoor_fix_seed (seed);
  qt::progress_calls ().clear ();
  Painting r;
  if (spread != nullptr)
    {
      quillmoor_reseed ();
      r.result = qm::create_sprawls (qm::legacy_draws (),
                                     qm::CellTarget (mc.get (), colors.get ()),
                                     number, size, qt::record_progress, spread);
    }
  else
    r.result = ref::create_sprawls (mc.get (), number, size, colors.get (),
                                    qt::record_progress);
  r.next_draw = qt::next_draw ();
  r.pixels = mc.pixels ();
  r.progress = qt::progress_calls ();
  return r;
}

/* Paintings whose walks take the lanes, back to front and built on the
 * threads, on 1 to 8 threads and segments split from one sprawl to the
 * walk's own choice: walks that meet past the next segment's end, never,
 * or cut off; the bytes, draws and progress of the literal painting. */
TEST (SprawlWalk, PaintingsMatchTheLiteralOne)
{
  const struct
  {
    gint size, width, height, number;
    bool deep;
  } cases[] = {
    { 1, 97, 61, 3000, true },
    { 5, 64, 64, 4096, true },
    { 40, 13, 300, 3000, true },
    { 5, 300, 2, 800, true },
    { 64, 70, 90, 2000, true },
    { 5, 120, 90, 5000, false },
    { 100, 200, 150, 4500, false },
  };
  const qm::WalkSplit splits[] = {
    {}, { 1, 1 << 16 }, { 7, 1 << 16 }, { 64, 1 << 16 }, { 300, 0 }, { 500, 20 },
  };
  for (const auto &c : cases)
    {
      for (guint seed : { 1u, 4u })
        {
          const Painting slow = run (nullptr, seed, c.width, c.height, c.number, c.size);
          for (gint threads : { 1, 2, 3, 8 })
            for (const qm::WalkSplit &split : splits)
              {
                SCOPED_TRACE (testing::Message ()
                              << c.number << " sprawls of size " << c.size
                              << " on " << c.width << " x " << c.height << " seed "
                              << seed << ", " << threads << " threads, segments of "
                              << split.segment_shapes << " bound " << split.bound);
                qm::Spread spread;
                spread.threads = threads;
                spread.walk = split;
                if (!c.deep)
                  spread.deep_shapes = HUGE_VAL;
                const Painting fast = run (&spread, seed, c.width, c.height, c.number,
                                      c.size);
                EXPECT_EQ (fast.result, slow.result);
                EXPECT_EQ (fast.next_draw, slow.next_draw);
                EXPECT_EQ (fast.progress, slow.progress);
                ASSERT_EQ (fast.pixels.size (), slow.pixels.size ());
                EXPECT_EQ (std::memcmp (fast.pixels.data (), slow.pixels.data (),
                                        slow.pixels.size () * sizeof slow.pixels[0]),
                           0)
                  << "pixels differ";
              }
        }
    }
  quillmoor_use_clock_seed ();
}

} /* namespace */
