/* Luminance statistics, brightness modulation, the filters' shading pass
 * and their shape counts. */
#include "quillmoor.h"
#include "quillmoor_internal.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

/* The three weighted channels of the luminance, each product exactly as the
 * formula forms it, looked up instead of multiplied. */
struct Weights
{
  double red[256], green[256], blue[256];

  Weights ()
  {
    for (int v = 0; v < 256; v++)
      {
        red[v] = 0.3 * v;
        green[v] = 0.7 * v;
        blue[v] = 0.11 * v;
      }
  }
};

const Weights &
weights ()
{
  static const Weights w;
  return w;
}

inline gfloat
brightness (const Weights &w, const guchar *p)
{
  return (gfloat) (((w.red[p[0]] + w.green[p[1]]) + w.blue[p[2]]) / 283.05);
}

/* quillmoor_adjust_brightness3 for one pixel, with what depends on the
 * channel value alone worked out once per render. */
struct Channel
{
  float  value;        /* (float) (offset x 255 + c) */
  double room;         /* 255 - value, in double */
};

inline guchar
clamp_channel (float new_value, const Channel &ch, gint c)
{
  if (G_UNLIKELY (std::isnan (new_value)))
    new_value = std::isnan (ch.value) ? (float) c : ch.value;
  /* 255 above 255, 0 below 0, else truncated: as min and max, so that no
   * branch hangs on the pixel's value. */
  new_value = new_value < 0 ? 0.0f : new_value;
  new_value = new_value > 255 ? 255.0f : new_value;
  return (guchar) (gint) new_value;
}

/* factor > 0: value + (float) (factor x (255 - value) x scale), in double. */
inline guchar
brighten (double factor, double scale, const Channel &ch, gint c)
{
  return clamp_channel (ch.value + (float) (factor * ch.room * scale), ch, c);
}

/* factor <= 0: value + factor x value x scale, in single precision. */
inline guchar
darken (float factor, float scale, const Channel &ch, gint c)
{
  return clamp_channel (ch.value + factor * ch.value * scale, ch, c);
}

#if defined(__SSE2__)
/* The three channels of one cell side by side, for the packed path. */
struct PackedCell
{
  __m128  value;         /* value of red, green, blue, 0 */
  __m128d room_rg;       /* room of red and green */
  __m128d room_b;        /* room of blue, 0 */
};

inline PackedCell
pack_cell (const Channel *channel, const Quillmoor_Color &c)
{
  const Channel &r = channel[c.red], &g = channel[c.green],
                &b = channel[c.blue];
  return { _mm_setr_ps (r.value, g.value, b.value, 0.0f),
           _mm_setr_pd (r.room, g.room), _mm_setr_pd (b.room, 0.0) };
}

/* brighten or darken for the three channels at once: each lane does the
 * scalar steps in the same precision and order, so the results are the
 * same.  False when a lane is NaN: the scalar path then decides. */
inline bool
shade_packed (gfloat factor, __m128d scale_d, __m128 scale_f,
              const PackedCell &cell, guchar out[3])
{
  __m128 new_value;
  if (factor > 0)
    {
      const __m128d f = _mm_set1_pd ((double) factor);
      const __m128 t_rg = _mm_cvtpd_ps (_mm_mul_pd (_mm_mul_pd (f, cell.room_rg),
                                                    scale_d));
      const __m128 t_b = _mm_cvtpd_ps (_mm_mul_pd (_mm_mul_pd (f, cell.room_b),
                                                   scale_d));
      new_value = _mm_add_ps (cell.value, _mm_movelh_ps (t_rg, t_b));
    }
  else
    new_value = _mm_add_ps (cell.value,
                            _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (factor),
                                                    cell.value),
                                        scale_f));
  if (_mm_movemask_ps (_mm_cmpunord_ps (new_value, new_value)) & 7)
    return false;
  new_value = _mm_max_ps (new_value, _mm_setzero_ps ());
  new_value = _mm_min_ps (new_value, _mm_set1_ps (255.0f));
  const __m128i v = _mm_cvttps_epi32 (new_value);
  const __m128i bytes = _mm_packus_epi16 (_mm_packs_epi32 (v, v), v);
  const std::uint32_t word = (std::uint32_t) _mm_cvtsi128_si32 (bytes);
  out[0] = (guchar) word;
  out[1] = (guchar) (word >> 8);
  out[2] = (guchar) (word >> 16);
  return true;
}
#endif

} /* namespace */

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

  const Weights &w = weights ();
  float sum = 0.0f, lo = 1.0f, hi = 0.0f;
  /* Neighbouring pixels are often equal: keep the last luminance. */
  guint last = 0x1000000;  /* no colour */
  float lum = 0.0f;
  const guchar *p = buffer;
  for (std::int64_t i = 0; i < count; i++, p += bpp)
    {
      guint rgb = (guint) p[0] | (guint) p[1] << 8 | (guint) p[2] << 16;
      if (rgb != last)
        {
          lum = brightness (w, p);
          last = rgb;
        }
      sum += lum;
      if (lum < lo)
        lo = lum;
      if (lum > hi)
        hi = lum;
    }

  stats->min = lo;
  stats->max = hi;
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
  quillmoor_shade_cells (buffer, bpp, qm::cells (canvas),
                         (gint) canvas->width, (gint) canvas->height,
                         scale, offset, stats, progress);
}

void
quillmoor_shade_cells (guchar *buffer, guint bpp, const Quillmoor_Color *cell,
                       gint width, gint height, gfloat scale, gfloat offset,
                       const Quillmoor_ImageStats *stats,
                       Quillmoor_Progress progress)
{
  /* Fewer than three bytes per pixel would write into the next pixel. */
  if (cell == NULL || bpp < 3 || width <= 0 || height <= 0
      || (std::int64_t) width * height > G_MAXINT)
    return;

  const gint total = width * height;
  const gint progress_update_mod = total > 80 ? total / 20 : 2;
  const double temp_ratio = 0.33 / ((double) width * height);

  /* quillmoor_adjust_brightness3, inlined: its base value depends on the
   * channel alone, and its factor on the pixel alone. */
  const Weights &w = weights ();
  Channel channel[256];
  for (gint c = 0; c < 256; c++)
    {
      channel[c].value = (float) ((double) offset * 255 + (double) c);
      channel[c].room = 255 - (double) channel[c].value;
    }
  const gfloat mean = stats->mean;
  const double scale_d = scale;

  /* Equal neighbours (flat areas, flat pattern) repeat the last result. */
  guchar last[6] = { 0, 0, 0, 0, 0, 0 };
  bool have_last = false;
  guchar out[3] = { 0, 0, 0 };
#if defined(__SSE2__)
  const __m128d scale_pd = _mm_set1_pd (scale_d);
  const __m128  scale_ps = _mm_set1_ps (scale);
  PackedCell packed {};
  Quillmoor_Color packed_color = { 0, 0, 0 };
  bool have_packed = false;
#endif

  guchar *p = buffer;
  /* Pixels i with i % progress_update_mod == 0 start each block. */
  for (gint start = 0; start < total; start += progress_update_mod)
    {
      if (progress != NULL)
        progress (0.66 + start * temp_ratio);
      const gint end = total - start > progress_update_mod
                         ? start + progress_update_mod : total;
      for (gint i = start; i < end; i++, p += bpp)
        {
          const Quillmoor_Color c = cell[i];
          if (!(have_last && p[0] == last[0] && p[1] == last[1]
                && p[2] == last[2] && c.red == last[3] && c.green == last[4]
                && c.blue == last[5]))
            {
              last[0] = p[0];
              last[1] = p[1];
              last[2] = p[2];
              last[3] = c.red;
              last[4] = c.green;
              last[5] = c.blue;
              have_last = true;
              const gfloat factor = brightness (w, p) - mean;
#if defined(__SSE2__)
              /* A canvas holds few colours, mostly in long stretches:
               * the packed channels of the last one are kept. */
              if (!have_packed || !qm::same (c, packed_color))
                {
                  packed = pack_cell (channel, c);
                  packed_color = c;
                  have_packed = true;
                }
              if (!shade_packed (factor, scale_pd, scale_ps, packed, out))
#endif
                {
                  if (factor > 0)
                    {
                      const double f = factor;
                      out[0] = brighten (f, scale_d, channel[c.red], c.red);
                      out[1] = brighten (f, scale_d, channel[c.green], c.green);
                      out[2] = brighten (f, scale_d, channel[c.blue], c.blue);
                    }
                  else
                    {
                      out[0] = darken (factor, scale, channel[c.red], c.red);
                      out[1] = darken (factor, scale, channel[c.green],
                                       c.green);
                      out[2] = darken (factor, scale, channel[c.blue], c.blue);
                    }
                }
            }
          p[0] = out[0];
          p[1] = out[1];
          p[2] = out[2];
        }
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
