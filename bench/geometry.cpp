/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Each shape's geometry alone, as its generator takes it: a sprawl's
 * outline (draws, capsule, turn, shift, smoothing) and a blob's vertices,
 * over the sides a dialog offers and the command line's largest. */
#include "generators.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

void
sprawl_outline (benchmark::State &state)
{
  const gint side = (gint) state.range (0);
  std::vector<Quillmoor_Point> outline;
  quillmoor_fix_seed (1);
  quillmoor_reseed ();
  for (auto _ : state)
    {
      qm::sprawl_outline (side, side, outline, qm::legacy_draws ());
      benchmark::DoNotOptimize (outline.data ());
    }
}

void
blob_vertices (benchmark::State &state)
{
  const gint side = (gint) state.range (0);
  Quillmoor_Point vertex[62];
  quillmoor_fix_seed (1);
  quillmoor_reseed ();
  for (auto _ : state)
    {
      benchmark::DoNotOptimize (qm::blob_vertices (side, side, vertex, nullptr,
                                                  qm::legacy_draws ()));
      benchmark::DoNotOptimize (vertex);
    }
}

} /* namespace */

/* 40 is the smallest sprawl stamp, 50 the default, 100 the 2.10 dialogs'
 * largest and 1000 the command line's. */
BENCHMARK (sprawl_outline)->Arg (40)->Arg (50)->Arg (100)->Arg (1000);
BENCHMARK (blob_vertices)->Arg (1)->Arg (2)->Arg (5)->Arg (50)->Arg (100)->Arg (1000);
