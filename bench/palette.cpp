/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The palette taken from a photo-sized picture: sampling, binning and
 * clustering together. */
#include "quillmoor/quillmoor_palette.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

/* A 4000 x 3000 picture with smooth gradients and fine noise, so that
 * nearly every bin is occupied: the clustering's worst case. */
std::vector<guchar>
photo (guint bpp)
{
  const gint width = 4000, height = 3000;
  std::vector<guchar> pixels ((std::size_t) width * height * bpp, 255);
  std::uint32_t h = 1;
  for (gint y = 0; y < height; y++)
    for (gint x = 0; x < width; x++)
      {
        guchar *p = &pixels[((std::size_t) y * width + x) * bpp];
        h = h * 1664525u + 1013904223u;
        p[0] = (guchar) ((x * 255 / width + (h >> 27)) & 255);
        p[1] = (guchar) ((y * 255 / height + (h >> 22 & 31)) & 255);
        p[2] = (guchar) (((x + y) * 255 / (width + height) + (h >> 17 & 63)) & 255);
      }
  return pixels;
}

void
palette_12mp (benchmark::State &state)
{
  const guint bpp = (guint) state.range (0);
  const std::vector<guchar> pixels = photo (bpp);
  Quillmoor_Color palette[4];
  for (auto _ : state)
    {
      benchmark::DoNotOptimize (
        quillmoor_palette_from_pixels (pixels.data (), bpp, 4000, 3000, palette));
      benchmark::ClobberMemory ();
    }
}

} // namespace

BENCHMARK (palette_12mp)->Arg (3)->Arg (4)->Unit (benchmark::kMillisecond);
