/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The walk of the sprawls' draws alone, on one thread, per sprawl: in
 * 16-bit lanes (sixteen stretches side by side; the second argument how
 * their rows are made, 0 the fastest way the processor has, 1 SSE2, 2
 * plain C++), and the plain walk a period at a time over a tape of 32-bit
 * words, both for the stamp of the first argument's side. */
#include "sprawl_walk.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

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

constexpr std::uint64_t stretch_words = 1 << 22;

void
sprawl_walk_lanes (benchmark::State &state)
{
  const Stamp s = stamp ((gint) state.range (0));
  qm::SprawlLanes lanes;
  if (!qm::SprawlLanes::make (s.pmin, s.pmax, s.entries, lanes))
    {
      state.SkipWithError ("the stamp does not fit the lanes");
      return;
    }
  const qm::lanes::Make how = state.range (1) == 2   ? qm::lanes::Make::plain
                             : state.range (1) == 1 ? qm::lanes::Make::sse2
                                                    : qm::lanes::best_make ();
  if (!qm::lanes::has_make (how))
    {
      state.SkipWithError ("the processor cannot make the rows so");
      return;
    }
  const qm::DrawsJump jump (stretch_words);
  std::int64_t sprawls = 0;
  for (auto _ : state)
    {
      std::vector<qm::lanes::Stretch> g (qm::lanes::count);
      qm::lanes::Stretch *p[qm::lanes::count];
      qm::Draws d = qm::Draws::seeded (1);
      for (int l = 0; l < qm::lanes::count; l++)
        {
          g[(std::size_t) l].start = d;
          g[(std::size_t) l].words = stretch_words;
          g[(std::size_t) l].last = true;
          p[l] = &g[(std::size_t) l];
          d = jump.after (d);
        }
      qm::lanes::walk (lanes, p, qm::lanes::count, 4096, 0, nullptr, how);
      for (const auto &x : g)
        sprawls += x.end_shape;
    }
  /* Sprawls a second: 10^9 over it is the nanoseconds a sprawl. */
  state.SetItemsProcessed (sprawls);
}

void
sprawl_walk_plain (benchmark::State &state)
{
  const Stamp s = stamp ((gint) state.range (0));
  const std::size_t most = 2 * (std::size_t) s.entries + 3;
  std::int64_t sprawls = 0;
  for (auto _ : state)
    {
      qm::DrawsTape tape (qm::Draws::seeded (1));
      std::uint64_t a = 0;
      while (a < stretch_words)
        {
          const std::uint32_t *w = tape.words (a, most);
          std::int64_t left = s.entries;
          std::uint64_t i = 0;
          for (;;)
            {
              const gint p = qm::between (s.pmin, s.pmax,
                                          qm::DrawsTape::draw (w[i + 1]));
              i += 2;
              if (p <= 0 || p >= left)
                break;
              left -= p;
            }
          a += i + 3;
          sprawls++;
        }
      benchmark::DoNotOptimize (a);
    }
  /* Sprawls a second: 10^9 over it is the nanoseconds a sprawl. */
  state.SetItemsProcessed (sprawls);
}

} /* namespace */

BENCHMARK (sprawl_walk_lanes)
  ->Args ({ 40, 0 })->Args ({ 40, 1 })->Args ({ 40, 2 })->Args ({ 64, 0 })
  ->Args ({ 1000, 0 })->Unit (benchmark::kMillisecond);
BENCHMARK (sprawl_walk_plain)->Arg (40)->Unit (benchmark::kMillisecond);
