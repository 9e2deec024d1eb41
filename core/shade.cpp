/* Luminance statistics, brightness modulation, the filters' shading pass
 * and their shape counts. */
#include "quillmoor.h"
#include "quillmoor_internal.h"

#include <cmath>
#include <cstdint>

extern "C" {

gfloat
quillmoor_get_brightness (guchar red, guchar green, guchar blue)
{
  /* 283.05 is 255 x (0.3 + 0.7 + 0.11), so white maps to exactly 1. */
  return (gfloat) (((0.3 * red + 0.7 * green) + 0.11 * blue) / 283.05);
}

void
quillmoor_get_image_stats (const guchar *buffer, guint bpp, gint width,
                           gint height, Quillmoor_ImageStats *stats)
{
  std::int64_t count = (width > 0 && height > 0)
                         ? (std::int64_t) width * height : 0;

  stats->min   = 1.0f;
  stats->max   = 0.0f;
  stats->count = qm::clamp_to_gint (count);

  float sum = 0.0f;
  const guchar *p = buffer;
  for (std::int64_t i = 0; i < count; i++, p += bpp)
    {
      float lum = quillmoor_get_brightness (p[0], p[1], p[2]);
      sum += lum;
      if (lum < stats->min)
        stats->min = lum;
      if (lum > stats->max)
        stats->max = lum;
    }

  stats->stdev = 0.0f;
  /* An empty region has no mean; 0 keeps later shading free of NaN. */
  stats->mean = count > 0 ? sum / (float) count : 0.0f;
}

gint
quillmoor_adjust_brightness3 (gfloat ratio, gint c, gfloat scale,
                              gfloat offset, const Quillmoor_ImageStats *stats)
{
  float factor = ratio - stats->mean;
  float value  = (float) ((double) offset * 255 + (double) c);

  if (factor > 0)
    factor = (float) ((double) factor * (255 - (double) value)
                      * (double) scale);
  else
    factor = factor * value * scale;

  float new_value = value + factor;

  /* A NaN setting (or an infinite one meeting a zero) leaves no shading to
   * apply: fall back to the unshaded base value, and to the channel itself
   * when the offset is what is undefined. */
  if (std::isnan (new_value))
    new_value = std::isnan (value) ? (float) c : value;

  if (new_value > 255)
    return 255;
  if (new_value < 0)
    return 0;
  return (gint) new_value;
}

gint
quillmoor_adjust_brightness2 (gfloat ratio, gint c, gfloat scale,
                              const Quillmoor_ImageStats *stats)
{
  return quillmoor_adjust_brightness3 (ratio, c, scale, 0.0f, stats);
}

gint
quillmoor_adjust_brightness (gfloat ratio, gint c, gfloat scale)
{
  float v = (float) ((255 - (double) c) * (double) ratio * (double) scale
                     + (double) c);

  /* Not clamped to 0..255, but saturated to the gint range; NaN leaves the
   * channel unchanged. */
  return qm::trunc_to_gint (v, c);
}

void
quillmoor_shade_pixels (guchar *buffer, guint bpp,
                        const Quillmoor_Canvas *canvas, gfloat scale,
                        gfloat offset, const Quillmoor_ImageStats *stats,
                        Quillmoor_Progress progress)
{
  const Quillmoor_Color *cell = qm::cells (canvas);

  /* Fewer than three bytes per pixel would write into the next pixel. */
  if (cell == NULL || bpp < 3)
    return;

  /* The canvas holds at most G_MAXINT cells, so the signed product fits. */
  gint total = (gint) ((std::int64_t) canvas->width * canvas->height);
  gint progress_update_mod = total > 80 ? total / 20 : 2;
  double temp_ratio = 0.33 / ((double) canvas->width * canvas->height);

  guchar *p = buffer;
  for (gint i = 0; i < total; i++, p += bpp)
    {
      if (progress != NULL && i % progress_update_mod == 0)
        progress (0.66 + i * temp_ratio);

      gfloat bright_ratio = quillmoor_get_brightness (p[0], p[1], p[2]);
      const Quillmoor_Color &c = cell[i];
      p[0] = (guchar) quillmoor_adjust_brightness3 (bright_ratio, c.red,
                                                    scale, offset, stats);
      p[1] = (guchar) quillmoor_adjust_brightness3 (bright_ratio, c.green,
                                                    scale, offset, stats);
      p[2] = (guchar) quillmoor_adjust_brightness3 (bright_ratio, c.blue,
                                                    scale, offset, stats);
    }
}

} /* extern "C" */

namespace
{

/* The region's pixel count in single precision.  The rule takes it as an
 * unsigned 32-bit product; the exact 64-bit product converts to the same
 * float whenever it is below 2^32, and above that it does not wrap round
 * to a small count.  A region with no pixels asks for no shapes. */
float
region_pixels (gint width, gint height)
{
  if (width <= 0 || height <= 0)
    return 0.0f;
  return (float) ((std::uint64_t) width * (std::uint64_t) height);
}

/* N truncated towards zero, saturated to the gint range; no count for an
 * undefined N. */
gint
count_from (float n)
{
  return qm::trunc_to_gint ((double) n, 0);
}

} /* namespace */

extern "C" {

gint
quillmoor_grass_count (gint width, gint height, gint length, gint thickness,
                       gint density)
{
  float P = region_pixels (width, height);
  /* 64 bits: the 32-bit sum can only overflow for values it cannot
   * represent anyway. */
  std::int64_t S = (std::int64_t) length + thickness;
  float D = (float) ((double) S * (double) S * 2);

  if (D == 0.0f)
    return 0;
  float Q = P / D;
  float N = Q * (float) density;
  return count_from (N);
}

gint
quillmoor_shape_count (gint width, gint height, gint size, gint density)
{
  float P = region_pixels (width, height);
  float D = (float) ((double) size * (double) size * 4.0);

  if (D == 0.0f)
    return 0;
  float Q = P / D;
  float N = Q * (float) density;
  return count_from (N);
}

} /* extern "C" */
