/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Pinned renders: the pattern and the shaded pixels of fixed cases, each
 * as a hash.  Any change to the bytes a render gives shows here at once,
 * and every build (SSE2 paths on or off, every architecture CI builds)
 * must give the same hashes. */
#include "quillmoor/quillmoor.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

/* FNV-1a, 64 bits, as 16 hex digits. */
std::string
hash_of (const guint8 *p, std::size_t n)
{
  std::uint64_t h = 0xcbf29ce484222325u;
  for (std::size_t i = 0; i < n; i++)
    h = (h ^ p[i]) * 0x100000001b3u;
  char text[17];
  std::snprintf (text, sizeof text, "%016" PRIx64, h);
  return text;
}

/* A source picture with light and shadow in it: smooth bands with grain,
 * the same on every machine. */
std::vector<guchar>
source (gint width, gint height, guint bpp)
{
  std::vector<guchar> px ((std::size_t) width * height * bpp);
  std::uint32_t grain = 12345;
  for (gint y = 0; y < height; y++)
    for (gint x = 0; x < width; x++)
      {
        guchar *p = &px[((std::size_t) y * width + x) * bpp];
        grain = grain * 1103515245u + 12345u;
        const guint noise = (grain >> 16) & 31;
        p[0] = (guchar) ((x * 255 / width + noise) & 255);
        p[1] = (guchar) ((y * 255 / height + noise / 2) & 255);
        p[2] = (guchar) (((x + y) * 3 + noise) & 255);
        for (guint k = 3; k < bpp; k++)
          p[k] = (guchar) (x ^ y);
      }
  return px;
}

struct PinnedCase
{
  const char      *name;
  Quillmoor_Shapes shapes;
  gint             width, height;
  guint            seed;
  guint            bpp;
  gfloat           scale, offset;
  bool             tile;      /* painted on a torus, to repeat seamlessly */
  const char      *pattern;   /* hash of the pattern as indices */
  const char      *pixels;    /* hash of the shaded pixels */
};

/* Grass bands, stamps as words and as bytes, rings of the sprawl outline
 * past 512 points, seamless tiles, alpha kept, and shading that brightens
 * and darkens. */
const PinnedCase cases[] = {
  { "grass defaults", { QUILLMOOR_GRASS, 20, 0, 30, 3 }, 160, 90, 1, 3, 1.0f, 0.0f, false,
    "1c5ac54d37678535", "716dc53b17d60512" },
  { "grass photo", { QUILLMOOR_GRASS, 20, 0, 30, 3 }, 640, 480, 7, 4, 1.0f, 0.0f, false,
    "917bb8c3590abd25", "16d617dfbedca8c2" },
  { "grass over bands", { QUILLMOOR_GRASS, 20, 0, 30, 3 }, 1100, 4000, 31, 3, 2.5f, -0.3f, false,
    "4c69a497d4ae2772", "fd83cb4098fb7f59" },
  { "grass thick", { QUILLMOOR_GRASS, 30, 0, 12, 40 }, 300, 200, 3, 3, 0.5f, 0.4f, false,
    "5fcd3f8e7af27211", "5b37a9c34d1a82a8" },
  { "sprawl defaults", { QUILLMOOR_SPRAWL, 40, 50, 0, 0 }, 200, 150, 1, 3, 0.5f, 0.0f, false,
    "e9f43578e22b6e7f", "20378852496dce99" },
  { "sprawl byte stamp", { QUILLMOOR_SPRAWL, 40, 100, 0, 0 }, 400, 300, 5, 4, 0.5f, 0.0f, false,
    "7895705bb211c20b", "12df8bc192a55aab" },
  { "sprawl long ring", { QUILLMOOR_SPRAWL, 40, 1000, 0, 0 }, 600, 600, 2, 3, 1.0f, 0.2f, false,
    "ae127daa217712ad", "a7774684bdd8e40a" },
  { "blob defaults", { QUILLMOOR_BLOB, 40, 40, 0, 0 }, 170, 110, 1, 3, 0.5f, 0.1f, false,
    "3bdfc664c424837c", "9b40468e2fc84910" },
  { "blob byte stamp", { QUILLMOOR_BLOB, 40, 100, 0, 0 }, 500, 400, 9, 4, 0.5f, 0.1f, false,
    "2120b37cc91681f4", "4e72c004c9fac3b1" },
  { "blob small", { QUILLMOOR_BLOB, 100, 6, 0, 0 }, 23, 19, 4, 3, 3.0f, -1.0f, false,
    "e846a949a3d79948", "22851dc063d23f58" },
  { "grass tile", { QUILLMOOR_GRASS, 20, 0, 30, 3 }, 128, 96, 6, 3, 1.0f, 0.0f, true,
    "4b60064e4cc8fd54", "369be5635193ca81" },
  { "sprawl tile", { QUILLMOOR_SPRAWL, 40, 50, 0, 0 }, 160, 120, 6, 3, 0.5f, 0.0f, true,
    "2edd7f80c095aa80", "7dc15a77edeca8ae" },
  { "blob tile", { QUILLMOOR_BLOB, 40, 100, 0, 0 }, 150, 130, 6, 4, 0.5f, 0.1f, true,
    "e837583e34967c0e", "bb747190711b3254" },
};

TEST (Pinned, RendersGiveTheirPinnedBytes)
{
  const Quillmoor_Color palette[4] = { { 102, 51, 0 }, { 153, 153, 102 },
                                       { 51, 102, 0 }, { 0, 0, 0 } };
  for (const PinnedCase &pc : cases)
    {
      SCOPED_TRACE (pc.name);
      quillmoor_fix_seed (pc.seed);
      std::unique_ptr<guint8, decltype (&g_free)> indices (
        (pc.tile ? quillmoor_paint_tile_indices : quillmoor_paint_indices) (
          pc.width, pc.height, &pc.shapes, NULL),
        g_free);
      quillmoor_use_clock_seed ();
      ASSERT_NE (indices, nullptr);
      const std::size_t n = (std::size_t) pc.width * pc.height;

      std::vector<guchar> px = source (pc.width, pc.height, pc.bpp);
      Quillmoor_ImageStats stats;
      quillmoor_get_image_stats (px.data (), pc.bpp, pc.width, pc.height, &stats);
      quillmoor_shade_indices (px.data (), pc.bpp, indices.get (), palette,
                               pc.width, pc.height, pc.scale, pc.offset, &stats,
                               NULL);

      EXPECT_EQ (hash_of (indices.get (), n), pc.pattern);
      EXPECT_EQ (hash_of (px.data (), px.size ()), pc.pixels);
    }
}

} /* namespace */
