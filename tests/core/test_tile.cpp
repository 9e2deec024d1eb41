/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Tiles that repeat without a seam.  Painting on a torus means that every
 * pixel a shape plots at (x, y) lands on (x mod W, y mod H); the literal
 * generators with a plot that does just that are the reference.  That is
 * enough for no seam: laid side by side, the tiles then show each shape
 * whole wherever it crosses an edge, as on a plane that repeats every W and
 * H pixels, and with shapes larger than the tile each of their pixels still
 * lands once on it. */
#include "reference.h"
#include "reference_shapes.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

const Quillmoor_Color bg = { 102, 51, 0 };
const Quillmoor_Color pattern_colors[3] = { { 153, 153, 102 }, { 51, 102, 0 }, { 0, 0, 0 } };

/* Grass as its procedure reads: the blade's draws, its end points
 * truncated, its two strokes through the literal line walk. */
void
literal_grass (Quillmoor_Canvas *mc, gint number, gint length, gint thickness)
{
  quillmoor_reseed ();
  const gfloat turn = (gfloat) (20.0 * 0.017453292519943295);
  for (gint i = 0; i < number; i++)
    {
      const gint x0 = quillmoor_random (0, (gint) mc->width - 1);
      const gint y0 = quillmoor_random (0, (gint) mc->height - 1);
      const gfloat rotation = quillmoor_random_angle ();
      const gfloat rotation2 = rotation + turn;
      const gint x1 = (gint) (x0 + length * std::cos ((double) rotation));
      const gint y1 = (gint) (y0 + length * std::sin ((double) rotation));
      const gint x2 = (gint) (x0 + length * std::cos ((double) rotation2));
      const gint y2 = (gint) (y0 + length * std::sin ((double) rotation2));
      const Quillmoor_Color *c = &pattern_colors[i % 3];
      ref::draw_line (x0, y0, x1, y1, thickness, mc, c);
      ref::draw_line (x0, y0, x2, y2, thickness, mc, c);
    }
}

/* The reference tile: the literal generator with its plots onto the
 * pattern wrapping round. */
std::vector<Quillmoor_Color>
torus_reference (const Quillmoor_Shapes &s, gint width, gint height)
{
  qt::Canvas mc (width, height, bg);
  qt::Array colors = qt::palette ();
  ref::wrap_plots_on (mc.get ());
  switch (s.pattern)
    {
    case QUILLMOOR_GRASS:
      literal_grass (mc.get (),
                     quillmoor_grass_count (width, height, s.length, s.thickness, s.density),
                     s.length, s.thickness);
      break;
    case QUILLMOOR_SPRAWL:
      ref::create_sprawls (mc.get (), quillmoor_shape_count (width, height, s.size, s.density),
                           s.size, colors.get (), NULL);
      break;
    case QUILLMOOR_BLOB:
      ref::create_blobs (mc.get (), quillmoor_shape_count (width, height, s.size, s.density),
                         s.size, colors.get (), NULL);
      break;
    }
  ref::wrap_plots_on (nullptr);
  return mc.pixels ();
}

struct TileCase
{
  const char *name;
  Quillmoor_Shapes shapes;
  gint width, height;
};

/* Each pattern at its defaults, then shapes and strokes larger than the
 * tile, which wrap more than once; stamps of either kind (a word per row
 * up to 64, bytes above); a tile one pixel wide. */
const TileCase tile_cases[] = {
  { "grass", { QUILLMOOR_GRASS, 20, 0, 30, 3 }, 90, 60 },
  { "grass longer than the tile", { QUILLMOOR_GRASS, 200, 0, 120, 2 }, 50, 30 },
  { "grass thicker than the tile", { QUILLMOOR_GRASS, 40, 0, 10, 45 }, 40, 25 },
  { "sprawl", { QUILLMOOR_SPRAWL, 40, 50, 0, 0 }, 120, 90 },
  { "sprawl larger than the tile", { QUILLMOOR_SPRAWL, 400, 100, 0, 0 }, 45, 30 },
  { "blob", { QUILLMOOR_BLOB, 40, 40, 0, 0 }, 100, 70 },
  { "blob small", { QUILLMOOR_BLOB, 100, 6, 0, 0 }, 23, 19 },
  { "blob larger than the tile", { QUILLMOOR_BLOB, 400, 90, 0, 0 }, 35, 28 },
  { "blob on a column", { QUILLMOOR_BLOB, 1000, 12, 0, 0 }, 1, 30 },
};

class Tile : public ::testing::TestWithParam<TileCase>
{
};

TEST_P (Tile, IsThePatternPaintedOnATorus)
{
  const TileCase &c = GetParam ();
  for (guint seed : { 1u, 77u, 4000000000u })
    {
      SCOPED_TRACE (seed);
      quillmoor_fix_seed (seed);
      std::unique_ptr<guint8, void (*) (gpointer)> tile (
        quillmoor_paint_tile_indices (c.width, c.height, &c.shapes, NULL), g_free);
      ASSERT_NE (tile, nullptr);
      quillmoor_fix_seed (seed);
      const std::vector<Quillmoor_Color> expected = torus_reference (c.shapes, c.width, c.height);

      std::size_t differ = 0, wrapped = 0;
      quillmoor_fix_seed (seed);
      std::unique_ptr<guint8, void (*) (gpointer)> plain (
        quillmoor_paint_indices (c.width, c.height, &c.shapes, NULL), g_free);
      for (std::size_t i = 0; i < expected.size (); i++)
        {
          const guint8 k = tile.get ()[i];
          const Quillmoor_Color got = k == 0 ? bg : pattern_colors[k - 1];
          differ += !qt::operator== (got, expected[i]);
          wrapped += k != plain.get ()[i];
        }
      EXPECT_EQ (differ, 0u) << "of " << expected.size () << " pixels";
      /* Some shape crossed an edge, or the case shows nothing. */
      EXPECT_GT (wrapped, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P (
  Patterns, Tile, ::testing::ValuesIn (tile_cases),
  [] (const ::testing::TestParamInfo<TileCase> &p) {
    std::string name = p.param.name;
    for (char &ch : name)
      if (!g_ascii_isalnum (ch))
        ch = '_';
    return name;
  });

TEST (Tile, SameSeedSameTileAndTheDrawsOfThePlainPattern)
{
  /* The tile takes the draws the plain pattern takes: after it the
   * generator stands where it stands after the plain one. */
  const Quillmoor_Shapes s = { QUILLMOOR_SPRAWL, 40, 50, 0, 0 };
  quillmoor_fix_seed (9);
  guint8 *a = quillmoor_paint_tile_indices (80, 60, &s, NULL);
  const int after_tile = qt::next_draw ();
  quillmoor_fix_seed (9);
  guint8 *b = quillmoor_paint_tile_indices (80, 60, &s, NULL);
  quillmoor_fix_seed (9);
  guint8 *plain = quillmoor_paint_indices (80, 60, &s, NULL);
  const int after_plain = qt::next_draw ();
  ASSERT_TRUE (a && b && plain);
  EXPECT_EQ (std::memcmp (a, b, 80 * 60), 0);
  EXPECT_EQ (after_tile, after_plain);
  g_free (a);
  g_free (b);
  g_free (plain);
}

TEST (Tile, NothingWhenTheTileOrThePatternFails)
{
  const Quillmoor_Shapes blob = { QUILLMOOR_BLOB, 40, 0, 0, 0 };
  const Quillmoor_Shapes grass = { QUILLMOOR_GRASS, 20, 0, 30, 3 };
  EXPECT_EQ (quillmoor_paint_tile_indices (10, 10, &blob, NULL), nullptr);
  EXPECT_EQ (quillmoor_paint_tile_indices (0, 10, &grass, NULL), nullptr);
  EXPECT_EQ (quillmoor_paint_tile_indices (10, -1, &grass, NULL), nullptr);
}

} // namespace
