/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The filters' render without the host, as the benchmarks time it: the
 * render recipe over a pixel buffer, band by band of GIMP's tile rows as
 * the plug-in runs it. */
#ifndef QUILLMOOR_BENCH_PIPELINE_H
#define QUILLMOOR_BENCH_PIPELINE_H

#include "quillmoor_render.h"

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace qb
{

/* One filter's settings. */
using Settings = qm::Settings;

/* The dialogs' defaults. */
inline Settings
defaults (const qm::FilterDescription &filter)
{
  return Settings (filter);
}
inline Settings grass_defaults ()  { return defaults (qm::grass_filter); }
inline Settings sprawl_defaults () { return defaults (qm::sprawl_filter); }
inline Settings blob_defaults ()   { return defaults (qm::blob_filter); }

/* s with the settings named ("density", "size" ...) changed. */
inline Settings
with (Settings s, std::initializer_list<std::pair<const char *, double>> changes)
{
  for (const auto &[name, value] : changes)
    s.set (*qm::find_setting (s.filter (), name), value);
  return s;
}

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
  const Quillmoor_Shapes shapes = qm::shapes_of (s);
  if (shapes.pattern == QUILLMOOR_GRASS)
    return quillmoor_grass_count (width, height, shapes.length,
                                  shapes.thickness, shapes.density);
  return quillmoor_shape_count (width, height, shapes.size, shapes.density);
}

/* The generator step alone, on a canvas already in the background. */
inline gint
generate (const Settings &s, Quillmoor_Canvas *canvas, GArray *colors)
{
  const Quillmoor_Shapes shapes = qm::shapes_of (s);
  return quillmoor_paint_pattern (canvas, &shapes, colors, nullptr);
}

/* The filters' default palette: background, then the three pattern
 * colours. */
inline qm::Look
default_look ()
{
  return qm::look_of (blob_defaults ());
}

inline GArray *
default_colors ()
{
  const qm::Look look = default_look ();
  GArray *a = g_array_new (FALSE, FALSE, sizeof (Quillmoor_Color));
  g_array_append_vals (a, look.palette + 1, 3);
  return a;
}

/* GIMP 2.10's tile height: the plug-in's bands. */
constexpr gint band_rows = 64;

/* One render into buffer, which holds the source pixels on entry and the
 * shaded result on return. */
inline bool
render (const Settings &s, guchar *buffer, guint bpp, gint width, gint height,
        gint processors = 1)
{
  qm::Render render (s, width, height);
  render.set_seed (1);
  return qm::render_region (render, buffer, bpp, qm::Bands { 0, band_rows },
                            qm::no_rows, qm::no_rows, nullptr, processors);
}

} /* namespace qb */

#endif
