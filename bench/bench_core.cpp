/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Timings of the core: each generator over preview and photo-sized areas,
 * the dialogs' worst slider settings, the statistics and shading pass, and
 * the flood fill over an open canvas. */
#include "canvas.h"
#include "pipeline.h"
#include "workers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace
{

// Registrations below share these areas: 256 x 256 is 65,536 pixels and 4000 x 3000 is 12 million,
// so a photo run covers about 183 times the pixels of a preview run.
constexpr gint preview_side = 256;
constexpr gint photo_width = 4000, photo_height = 3000;

// Each pass runs the whole recipe through qb::render. Captures that give only a size ask for one
// processor, while corner passes the count it has worked out.
void
pipeline (benchmark::State &state, qb::Settings s, gint width, gint height,
          gint processors = 1)
{
  const guint bpp = 4;
  // The source is made once, before the clock starts, and its noise is deterministic, so each pass
  // shades the same pixels.
  const std::vector<guchar> source = qb::source_pixels (width, height, bpp);
  std::vector<guchar> buffer (source.size ());
  quillmoor_fix_seed (1);
  state.counters["shapes"] = qb::shape_count (s, width, height);
  for (auto _ : state)
    {
      // The render works in place, so without this copy a second pass would start from shaded
      // pixels. The copy is inside the timed loop here, unlike in time_shading, and is part of the
      // figure.
      std::memcpy (buffer.data (), source.data (), source.size ());
      if (!qb::render (s, buffer.data (), bpp, width, height, processors))
        state.SkipWithError ("render failed");
      benchmark::DoNotOptimize (buffer.data ());
    }
  // The library multiplies this by the passes and divides by the measured time: a photo counts 12
  // a pass, so passes of half a second each give 24 Mpx/s.
  state.counters["Mpx/s"] = benchmark::Counter (
    (double) width * height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

/* The pattern alone, as the renders paint it: one byte per pixel. */
void
generator_only (benchmark::State &state, qb::Settings s, gint width, gint height)
{
  // The settings are turned into shapes once, outside the loop, so that only the painting is
  // timed.
  const Quillmoor_Shapes shapes = qm::shapes_of (s);
  quillmoor_fix_seed (1);
  state.counters["shapes"] = qb::shape_count (s, width, height);
  for (auto _ : state)
    {
      // Each pass gets a new block and frees it below, so allocation and release count in the
      // time. A null result reaches g_free harmlessly.
      guint8 *pattern = quillmoor_paint_indices (width, height, &shapes, nullptr);
      if (pattern == nullptr)
        state.SkipWithError ("pattern failed");
      benchmark::DoNotOptimize (pattern);
      g_free (pattern);
    }
}

/* The slowest corners of the Sprawl and Blob dialogs, and the command
 * line's, on the threads of the benchmark's argument (all of the
 * machine's for 0): the whole recipe. */
void
corner (benchmark::State &state, qb::Settings s, gint width, gint height)
{
  // An argument of 1 or 2 is taken as it stands; 0 becomes the count qm::processors_here gives, so
  // those results depend on the machine.
  const gint threads = state.range (0) > 0 ? (gint) state.range (0)
                                           : qm::processors_here ();
  // Reported because the benchmark's name shows only the argument, and a 0 there does not tell how
  // many threads were asked for.
  state.counters["threads"] = threads;
  pipeline (state, s, width, height, threads);
}

// The size is held at 5 and only the density varies, 500 or 1000 in the captures below.
qb::Settings
sprawl_corner (double density)
{
  return qb::with (qb::sprawl_defaults (), { { "density", density }, { "size", 5 } });
}

// The size comes first: blob_corner (3, 100) is size 3 at density 100. Both are doubles, so
// swapped arguments would still compile.
qb::Settings
blob_corner (double size, double density)
{
  return qb::with (qb::blob_defaults (), { { "density", density }, { "size", size } });
}

// The arguments are length, width, density, so grass_corner (5, 1, 1000) is length 5, width 1,
// density 1000. The names in the list must be settings the filter has, as qb::with dereferences
// what it looks up.
qb::Settings
grass_corner (double length, double width, double density)
{
  return qb::with (qb::grass_defaults (), { { "density", density }, { "length", length },
                                           { "width", width } });
}

/* From a cancel set half a second into the painting of a slow corner at
 * photo size to the painting's return, on the benchmark's threads. */
void
cancel_latency (benchmark::State &state, qb::Settings s)
{
  const gint threads = state.range (0) > 0 ? (gint) state.range (0)
                                           : qm::processors_here ();
  const Quillmoor_Shapes shapes = qm::shapes_of (s);
  // The longest wait of all the passes is kept rather than their mean, since one slow answer to a
  // cancel is what a user would notice.
  double worst = 0;
  for (auto _ : state)
    {
      // The flag and the time are new for each pass; a flag left at 1 would cancel the next
      // painting at once. The thread holds both by reference, so it must be joined before they go
      // out of scope.
      gint cancel = 0;
      std::atomic<gint64> set_at { 0 };
      // The time is stored before the flag is raised. The other way round, the painting could see
      // the flag and return before set_at was written, and the difference would be meaningless.
      std::thread canceller ([&] {
        g_usleep (500000);
        set_at = g_get_monotonic_time ();
        g_atomic_int_set (&cancel, 1);
      });
      guint8 *pattern = quillmoor_paint_indices_spread (
        photo_width, photo_height, &shapes, FALSE, threads, &cancel, nullptr);
      // Read before the join, so that waiting for the other thread never counts as latency.
      const gint64 ended = g_get_monotonic_time ();
      // Needed on every path, as destroying a thread still joinable ends the program. If the
      // painting finished early this also waits until set_at has been written.
      canceller.join ();
      // A pattern means the painting ran to its end, so no cancel was measured. One ending 200 ms
      // before the flag gives -200 below, which the maximum drops.
      if (pattern != nullptr)
        state.SkipWithError ("painted to the end before the cancel");
      g_free (pattern);
      // The clock counts microseconds: a difference of 12500 becomes 12.5 ms.
      worst = std::max (worst, (ended - set_at.load ()) * 1e-3);
    }
  // The timed loop also holds the half second before the cancel, so the latency is reported apart
  // from the benchmark's own time.
  state.counters["latency_ms"] = worst;
}

/* The statistics and shading over a photo-like source and a blob pattern
 * at defaults, shade (buffer, stats) being the pass timed. */
template <typename Shade>
void
time_shading (benchmark::State &state, gint width, gint height, guint bpp,
              Shade shade)
{
  const std::vector<guchar> source = qb::source_pixels (width, height, bpp);
  std::vector<guchar> buffer (source.size ());
  for (auto _ : state)
    {
      // Shading overwrites the buffer, so the source is put back for each pass with the clock
      // stopped.
      state.PauseTiming ();
      std::memcpy (buffer.data (), source.data (), source.size ());
      state.ResumeTiming ();
      Quillmoor_ImageStats stats;
      // The statistics must come from the pixels before they are shaded; shade is then handed them
      // for the same buffer.
      quillmoor_get_image_stats (buffer.data (), bpp, width, height, &stats);
      shade (buffer.data (), bpp, &stats);
      benchmark::DoNotOptimize (buffer.data ());
    }
  state.counters["Mpx/s"] = benchmark::Counter (
    (double) width * height * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void
stats_and_shading (benchmark::State &state)
{
  const gint width = (gint) state.range (0), height = (gint) state.range (1);
  const qm::Look look = qb::default_look ();
  // The canvas starts in the background colour, which qb::generate expects to find there already.
  qt::Canvas canvas (width, height, look.palette[0]);
  if (!canvas.ok)
    {
      state.SkipWithError ("no canvas");
      return;
    }
  // Holds palette entries 1 to 3 only, the background being on the canvas already. This function
  // owns the array and frees it at the end.
  GArray *colors = qb::default_colors ();
  quillmoor_fix_seed (1);
  // The pattern is painted once, before time_shading starts its loop, so its cost stays out of the
  // figure.
  qb::generate (qb::blob_defaults (), canvas.get (), colors);
  time_shading (state, width, height, 4,
                [&] (guchar *buffer, guint bpp, Quillmoor_ImageStats *stats) {
                  quillmoor_shade_pixels (buffer, bpp, canvas.get (), look.scale,
                                          look.offset, stats, nullptr);
                });
  g_array_free (colors, TRUE);
}

/* The same pass over the same pattern held as one byte a pixel, as the
 * renders shade it, over pixels of the third argument's bytes. */
void
stats_and_shading_indices (benchmark::State &state)
{
  const gint width = (gint) state.range (0), height = (gint) state.range (1);
  // The registrations give 4 or 3. It must be at least 3, since qb::source_pixels writes three
  // bytes of every pixel before any further ones.
  const guint pixel_bytes = (guint) state.range (2);
  const Quillmoor_Shapes shapes = qm::shapes_of (qb::blob_defaults ());
  const qm::Look look = qb::default_look ();
  quillmoor_fix_seed (1);
  guint8 *pattern = quillmoor_paint_indices (width, height, &shapes, nullptr);
  if (pattern == nullptr)
    {
      state.SkipWithError ("no pattern");
      return;
    }
  // The pattern holds indices and not colours, so this shading also takes the palette and the
  // size, which the canvas version is not passed.
  time_shading (state, width, height, pixel_bytes,
                [&] (guchar *buffer, guint bpp, Quillmoor_ImageStats *stats) {
                  quillmoor_shade_indices (buffer, bpp, pattern, look.palette,
                                           width, height, look.scale,
                                           look.offset, stats, nullptr);
                });
  // Freed only now, because the shading reads the pattern in every pass.
  g_free (pattern);
}

/* What a render sets up before its first shape: the pattern's block in
 * the background, with no shapes to paint. */
void
pattern_setup (benchmark::State &state)
{
  const gint width = (gint) state.range (0), height = (gint) state.range (1);
  const Quillmoor_Shapes none = { QUILLMOOR_BLOB, 0, 40, 0, 0 };
  for (auto _ : state)
    {
      // The release is timed with the setup, as both happen in each pass.
      guint8 *pattern = quillmoor_paint_indices (width, height, &none, nullptr);
      benchmark::DoNotOptimize (pattern);
      g_free (pattern);
    }
}

/* An open canvas: the fill reaches every cell. */
void
flood_open (benchmark::State &state)
{
  const gint side = (gint) state.range (0);
  qt::Canvas canvas (side, side);
  if (!canvas.ok)
    {
      state.SkipWithError ("no canvas");
      return;
    }
  for (auto _ : state)
    {
      // The flood changes the cells, so each pass needs the canvas black again; refilling it is
      // kept off the clock.
      state.PauseTiming ();
      quillmoor_set_background (canvas.get (), qt::black);
      state.ResumeTiming ();
      quillmoor_flood (canvas.get (), 0, 0, &qt::red, &qt::white);
      benchmark::DoNotOptimize (canvas.mc.buffer[0]);
    }
  // A side of 1000 counts a million cells a pass.
  state.counters["cells/s"] = benchmark::Counter (
    (double) side * side, benchmark::Counter::kIsIterationInvariantRate);
}

} /* namespace */

/* Preview and photo sizes at the dialogs' defaults: the whole pipeline. */
BENCHMARK_CAPTURE (pipeline, grass_256, qb::grass_defaults (), preview_side, preview_side)
  ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (pipeline, sprawl_256, qb::sprawl_defaults (), preview_side, preview_side)
  ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (pipeline, blob_256, qb::blob_defaults (), preview_side, preview_side)
  ->Unit (benchmark::kMillisecond);
// MinTime has the library repeat the render until at least a second has been measured, so that a
// slow photo render does not rest on too few passes.
BENCHMARK_CAPTURE (pipeline, grass_4000x3000, qb::grass_defaults (), photo_width, photo_height)
  ->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK_CAPTURE (pipeline, sprawl_4000x3000, qb::sprawl_defaults (), photo_width, photo_height)
  ->Unit (benchmark::kMillisecond)->MinTime (1.0);
BENCHMARK_CAPTURE (pipeline, blob_4000x3000, qb::blob_defaults (), photo_width, photo_height)
  ->Unit (benchmark::kMillisecond)->MinTime (1.0);

/* The generators alone at photo size. */
BENCHMARK_CAPTURE (generator_only, grass_4000x3000, qb::grass_defaults (), photo_width, photo_height)
  ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (generator_only, sprawl_4000x3000, qb::sprawl_defaults (), photo_width, photo_height)
  ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (generator_only, blob_4000x3000, qb::blob_defaults (), photo_width, photo_height)
  ->Unit (benchmark::kMillisecond);

/* The worst slider combinations over a preview. */
BENCHMARK_CAPTURE (pipeline, worst_sprawl_size5_density500, qb::with (qb::sprawl_defaults (), { { "density", 500 }, { "size", 5 } }),
                   preview_side, preview_side)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (pipeline, worst_blob_size1_density100, qb::with (qb::blob_defaults (), { { "density", 100 }, { "size", 1 } }),
                   preview_side, preview_side)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (pipeline, worst_blob_size2_density100, qb::with (qb::blob_defaults (), { { "density", 100 }, { "size", 2 } }),
                   preview_side, preview_side)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (pipeline, worst_grass_length2_width1_density100, qb::with (qb::grass_defaults (), { { "density", 100 }, { "length", 2 }, { "width", 1 } }),
                   preview_side, preview_side)->Unit (benchmark::kMillisecond);
/* The same on two threads and on all this process may use (0): the
 * previews, the defaults (which stay on one), and photo sizes. */
BENCHMARK_CAPTURE (corner, sprawl_defaults_256, qb::sprawl_defaults (), preview_side, preview_side)
  ->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (corner, blob_defaults_256, qb::blob_defaults (), preview_side, preview_side)
  ->Arg (0)->Unit (benchmark::kMillisecond);
// Run with 1, 2 and all threads, so the gain from more threads can be read from neighbouring
// results.
BENCHMARK_CAPTURE (corner, sprawl_size5_density500_256, sprawl_corner (500), preview_side, preview_side)
  ->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (corner, blob_size1_density100_256, blob_corner (1, 100), preview_side, preview_side)
  ->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (corner, blob_size3_density100_256, blob_corner (3, 100), preview_side, preview_side)
  ->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond);
// Iterations (1) fixes a single pass in place of the library's own choice, which keeps these heavy
// renders short but leaves their times noisier.
BENCHMARK_CAPTURE (corner, sprawl_size5_density500_2560x1600, sprawl_corner (500), 2560, 1600)
  ->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (corner, sprawl_size5_density500_4000x3000, sprawl_corner (500), photo_width, photo_height)
  ->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (corner, sprawl_size5_density1000_2560x1600, sprawl_corner (1000), 2560, 1600)
  ->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (corner, sprawl_size5_density1000_4000x3000, sprawl_corner (1000), photo_width, photo_height)
  ->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (corner, blob_size1_density1000_4000x3000, blob_corner (1, 1000), photo_width, photo_height)
  ->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (corner, blob_size3_density100_2560x1600, blob_corner (3, 100), 2560, 1600)
  ->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (corner, blob_size3_density100_4000x3000, blob_corner (3, 100), photo_width, photo_height)
  ->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (corner, blob_size3_density1000_4000x3000, blob_corner (3, 1000), photo_width, photo_height)
  ->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (1);
// Three passes, each waiting half a second for its cancel; latency_ms is the worst of the three.
BENCHMARK_CAPTURE (cancel_latency, sprawl_size5_density500, sprawl_corner (500))
  ->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (cancel_latency, blob_size3_density1000, blob_corner (3, 1000))
  ->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (cancel_latency, blob_size5_density1000, blob_corner (5, 1000))
  ->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (cancel_latency, blob_size10_density1000, blob_corner (10, 1000))
  ->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (cancel_latency, grass_length1_width1_density1000, grass_corner (1, 1, 1000))
  ->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (cancel_latency, grass_length5_width1_density1000, grass_corner (5, 1, 1000))
  ->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (3);
// Settings are written out here because sprawl_corner always takes size 5.
BENCHMARK_CAPTURE (cancel_latency, sprawl_size1_density1000, qb::with (qb::sprawl_defaults (), { { "density", 1000 }, { "size", 1 } }))
  ->Arg (1)->Arg (2)->Arg (0)->Unit (benchmark::kMillisecond)->Iterations (3);
/* The largest stamps the dialogs offer. */
BENCHMARK_CAPTURE (pipeline, sprawl_size100_density500, qb::with (qb::sprawl_defaults (), { { "density", 500 }, { "size", 100 } }),
                   preview_side, preview_side)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (pipeline, blob_size100_density100, qb::with (qb::blob_defaults (), { { "density", 100 }, { "size", 100 } }),
                   preview_side, preview_side)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (pipeline, grass_length200_width100_density100, qb::with (qb::grass_defaults (), { { "density", 100 }, { "length", 200 }, { "width", 100 } }),
                   preview_side, preview_side)->Unit (benchmark::kMillisecond);

/* Scaling with area at fixed settings: 1, 4 and 16 megapixels. */
BENCHMARK_CAPTURE (pipeline, blob_1mp, qb::blob_defaults (), 1000, 1000)->Unit (benchmark::kMillisecond);
// If the cost grows in step with the area, Mpx/s stays level over these three sizes.
BENCHMARK_CAPTURE (pipeline, blob_4mp, qb::blob_defaults (), 2000, 2000)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (pipeline, blob_16mp, qb::blob_defaults (), 4000, 4000)->Unit (benchmark::kMillisecond);

BENCHMARK (stats_and_shading)->Args ({ preview_side, preview_side })
  ->Args ({ photo_width, photo_height })->Unit (benchmark::kMillisecond);
// Arguments are width, height and bytes a pixel; the photo is run with 4 and with 3 to compare the
// two layouts.
BENCHMARK (stats_and_shading_indices)->Args ({ preview_side, preview_side, 4 })
  ->Args ({ photo_width, photo_height, 4 })->Args ({ photo_width, photo_height, 3 })
  ->Unit (benchmark::kMillisecond);
BENCHMARK (pattern_setup)->Args ({ photo_width, photo_height })->Unit (benchmark::kMillisecond);
BENCHMARK (flood_open)->Arg (1000)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN ();
