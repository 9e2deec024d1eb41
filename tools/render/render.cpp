#include "render.h"

#include <memory>

#include "handles.h"
#include "quillmoor_colors.h"

namespace qmr
{

namespace
{

Quillmoor_Shapes
shapes_of (const Settings &s)
{
  switch (s.pattern)
    {
    case Pattern::grass:
      return { QUILLMOOR_GRASS, s.density, 0, s.length, s.thickness };
    case Pattern::sprawl:
      return { QUILLMOOR_SPRAWL, s.density, s.size, 0, 0 };
    case Pattern::blob:
      break;
    }
  return { QUILLMOOR_BLOB, s.density, s.size, 0, 0 };
}

void
report (Quillmoor_Progress progress, gdouble fraction)
{
  if (progress)
    progress (fraction);
}

} // namespace

const char *
pattern_name (Pattern pattern)
{
  switch (pattern)
    {
    case Pattern::grass:
      return "grass";
    case Pattern::sprawl:
      return "sprawl";
    case Pattern::blob:
      return "blob";
    }
  return "?";
}

Settings
default_settings (Pattern pattern)
{
  static const gint32 palette[QUILLMOOR_COLOR_CHANNELS] = {
    QUILLMOOR_DEFAULT_PALETTE
  };
  auto color = [] (const gint32 *c) {
    return Quillmoor_Color { static_cast<guchar> (c[0]),
                             static_cast<guchar> (c[1]),
                             static_cast<guchar> (c[2]) };
  };

  Settings s;
  s.pattern = pattern;
  s.background = color (palette);
  for (int i = 0; i < 3; ++i)
    s.colors[i] = color (palette + 3 * (i + 1));

  switch (pattern)
    {
    case Pattern::grass:
      s.density = 20;
      s.length = 30;
      s.thickness = 3;
      s.bright_scale = 1.0f;
      s.bright_offset = 0.0f;
      break;
    case Pattern::sprawl:
      s.density = 40;
      s.size = 50;
      s.bright_scale = 0.5f;
      s.bright_offset = 0.0f;
      break;
    case Pattern::blob:
      s.density = 40;
      s.size = 40;
      s.bright_scale = 0.5f;
      s.bright_offset = 0.1f;
      break;
    }
  return s;
}

bool
render_pattern (const Settings &settings, guint seed, guchar *pixels,
                guint bpp, gint width, gint height,
                Quillmoor_Progress progress)
{
  if (bpp < 3 || width <= 0 || height <= 0)
    return false;

  /* The generator reseeds through the core's seam on entry; fixing it here
   * is what a plug-in whose clock reads `seed` gets. */
  quillmoor_fix_seed (seed);
  const Quillmoor_Shapes shapes = shapes_of (settings);
  std::unique_ptr<guint8, GFree> pattern (
    quillmoor_paint_indices (width, height, &shapes, progress));
  if (! pattern)
    return false;
  const Quillmoor_Color palette[4] = { settings.background, settings.colors[0],
                                       settings.colors[1], settings.colors[2] };
  report (progress, 0.33);

  /* The statistics are of the source pixels, before any is shaded. */
  Quillmoor_ImageStats stats;
  quillmoor_get_image_stats (pixels, bpp, width, height, &stats);
  report (progress, 0.66);

  quillmoor_shade_indices (pixels, bpp, pattern.get (), palette, width, height,
                           settings.bright_scale, settings.bright_offset,
                           &stats, progress);
  report (progress, 1.0);
  return true;
}

} // namespace qmr
