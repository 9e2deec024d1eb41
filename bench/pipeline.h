/* The core half of the filters' render driver, without the host: canvas,
 * background, shape count, generator, statistics and shading over a pixel
 * buffer.  The benchmarks time it the way the preview and the final render
 * run it. */
#ifndef QUILLMOOR_BENCH_PIPELINE_H
#define QUILLMOOR_BENCH_PIPELINE_H

#include "quillmoor.h"

#include <cstdint>
#include <vector>

namespace qb
{

enum class Kind { grass, sprawl, blob };

struct Settings
{
  Kind   kind;
  gint   density;
  gint   size;       /* blob or sprawl side; grass length */
  gint   thickness;  /* grass only */
  gfloat bright_scale;
  gfloat bright_offset;
};

/* The dialogs' defaults. */
inline Settings grass_defaults ()  { return { Kind::grass, 20, 30, 3, 1.0f, 0.0f }; }
inline Settings sprawl_defaults () { return { Kind::sprawl, 40, 50, 0, 0.5f, 0.0f }; }
inline Settings blob_defaults ()   { return { Kind::blob, 40, 40, 0, 0.5f, 0.1f }; }

/* A photo-like source: smooth gradients with a little deterministic noise,
 * so the shading sees varying brightness. */
inline std::vector<guchar>
source_pixels (gint width, gint height, guint bpp)
{
  std::vector<guchar> v ((std::size_t) width * height * bpp);
  std::uint32_t s = 12345;
  guchar *p = v.data ();
  for (gint y = 0; y < height; y++)
    for (gint x = 0; x < width; x++, p += bpp)
      {
        s = s * 1103515245u + 12345u;
        guint n = (s >> 16) & 31;
        p[0] = (guchar) ((x * 255 / (width > 1 ? width - 1 : 1) + n) & 255);
        p[1] = (guchar) ((y * 255 / (height > 1 ? height - 1 : 1) + n) & 255);
        p[2] = (guchar) (((x + y) / 4 + n) & 255);
        for (guint b = 3; b < bpp; b++)
          p[b] = 255;
      }
  return v;
}

/* How many shapes a render asks for: reported beside the timings. */
inline gint
shape_count (const Settings &s, gint width, gint height)
{
  if (s.kind == Kind::grass)
    return quillmoor_grass_count (width, height, s.size, s.thickness,
                                  s.density);
  return quillmoor_shape_count (width, height, s.size, s.density);
}

inline Quillmoor_Shapes
shapes_of (const Settings &s)
{
  Quillmoor_Shapes shapes = { QUILLMOOR_BLOB, s.density, s.size, 0, 0 };
  if (s.kind == Kind::grass)
    shapes = { QUILLMOOR_GRASS, s.density, 0, s.size, s.thickness };
  else if (s.kind == Kind::sprawl)
    shapes.pattern = QUILLMOOR_SPRAWL;
  return shapes;
}

/* The generator step alone, on a canvas already in the background. */
inline gint
generate (const Settings &s, Quillmoor_Canvas *canvas, GArray *colors)
{
  const Quillmoor_Shapes shapes = shapes_of (s);
  return quillmoor_paint_pattern (canvas, &shapes, colors, nullptr);
}

/* The filters' default palette: background, then the three pattern
 * colours. */
constexpr Quillmoor_Color default_palette[4] = {
  { 102, 51, 0 }, { 153, 153, 102 }, { 51, 102, 0 }, { 0, 0, 0 }
};

inline GArray *
default_colors ()
{
  GArray *a = g_array_new (FALSE, FALSE, sizeof (Quillmoor_Color));
  g_array_append_vals (a, default_palette + 1, 3);
  return a;
}

/* One render of the pipeline into buffer, which holds the source pixels on
 * entry and the shaded result on return. */
inline bool
render (const Settings &s, guchar *buffer, guint bpp, gint width, gint height)
{
  const Quillmoor_Shapes shapes = shapes_of (s);
  guint8 *pattern = quillmoor_paint_indices (width, height, &shapes, nullptr);
  if (pattern == nullptr)
    return false;
  Quillmoor_ImageStats stats;
  quillmoor_get_image_stats (buffer, bpp, width, height, &stats);
  quillmoor_shade_indices (buffer, bpp, pattern, default_palette, width,
                           height, s.bright_scale, s.bright_offset, &stats, nullptr);
  g_free (pattern);
  return true;
}

} /* namespace qb */

#endif
