/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Luminance statistics, brightness modulation and the filters' shading
 * pass. */
#include "quillmoor/quillmoor.h"
#include "cells.h"
#include "convert.h"
#include "progress.h"
#include "simd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>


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

/* quillmoor_adjust_brightness3 for channel value c, with what depends on c
 * alone worked out once per call: the base value (float) (offset x 255 +
 * c), its room 255 - value in double, and what a NaN result falls back
 * to. */
struct ChannelTable
{
  float  value[256];
  float  fallback[256];
  double room[256];

  explicit ChannelTable (gfloat offset)
  {
    for (gint c = 0; c < 256; c++)
      {
        value[c] = (float) ((double) offset * 255 + (double) c);
        fallback[c] = std::isnan (value[c]) ? (float) c : value[c];
        room[c] = 255 - (double) value[c];
      }
  }
};

/* What every pixel of a pass shares. */
struct Pass
{
  const Weights &w;
  const ChannelTable &t;
  float  mean;
  float  scale;
  double scale_d;
};

/* 255 above 255, 0 below 0, else truncated; v is not NaN. */
inline guchar
clamp_channel (float v)
{
  v = v < 0 ? 0.0f : v;
  v = v > 255 ? 255.0f : v;
  return (guchar) (gint) v;
}

/* One pixel, channel by channel in the scalar steps: factor > 0 brightens
 * by value + (float) (factor x room x scale) in double, otherwise it darkens
 * by value + factor x value x scale in single precision. */
inline void
shade_one (guchar *p, Quillmoor_Color color, const Pass &s)
{
  const ChannelTable &t = s.t;
  const gfloat factor = brightness (s.w, p) - s.mean;
  const guchar c[3] = { color.red, color.green, color.blue };
  for (int k = 0; k < 3; k++)
    {
      const float value = t.value[c[k]];
      float v = factor > 0
                  ? value + (float) ((double) factor * t.room[c[k]]
                                     * s.scale_d)
                  : value + factor * value * s.scale;
      if (G_UNLIKELY (std::isnan (v)))
        v = t.fallback[c[k]];
      p[k] = clamp_channel (v);
    }
}

#if defined(QUILLMOOR_SSE2)
inline std::uint32_t
load32 (const guchar *p)
{
  std::uint32_t v;
  std::memcpy (&v, p, sizeof v);
  return v;
}

inline void
store32 (guchar *p, std::uint32_t v)
{
  std::memcpy (p, &v, sizeof v);
}

/* The first four bytes of four pixels of four or more bytes, a pixel a
 * lane. */
inline __m128i
load4 (const guchar *p, std::size_t bpp)
{
  if (bpp == 4)
    return _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p));
  return _mm_setr_epi32 ((int) load32 (p), (int) load32 (p + bpp),
                         (int) load32 (p + 2 * bpp),
                         (int) load32 (p + 3 * bpp));
}

/* Writes four words load4 read, in pixel order. */
inline void
store4 (guchar *p, std::size_t bpp, __m128i v)
{
  if (bpp == 4)
    {
      _mm_storeu_si128 (reinterpret_cast<__m128i *> (p), v);
      return;
    }
  store32 (p, (std::uint32_t) _mm_cvtsi128_si32 (v));
  store32 (p + bpp, (std::uint32_t) _mm_cvtsi128_si32 (
                      _mm_shuffle_epi32 (v, 1)));
  store32 (p + 2 * bpp, (std::uint32_t) _mm_cvtsi128_si32 (
                          _mm_shuffle_epi32 (v, 2)));
  store32 (p + 3 * bpp, (std::uint32_t) _mm_cvtsi128_si32 (
                          _mm_shuffle_epi32 (v, 3)));
}

/* Writes the low three bytes of each of four words as four three-byte
 * pixels: twelve bytes, nothing read.  Four overlapping word stores would
 * put back each next pixel's red, and the next group's load of it would
 * wait for the store before. */
inline void
store4_rgb (guchar *p, __m128i v)
{
  std::uint64_t lo, hi;
  std::memcpy (&lo, &v, sizeof lo);
  std::memcpy (&hi, reinterpret_cast<const guchar *> (&v) + 8, sizeof hi);
  const std::uint64_t first = (lo & 0xFFFFFFu) | (lo >> 32) << 24
                              | hi << 48;
  const std::uint32_t rest = (std::uint32_t) ((hi & 0xFFFFFFu) >> 16
                                              | (hi >> 32) << 8);
  std::memcpy (p, &first, sizeof first);
  std::memcpy (p + 8, &rest, sizeof rest);
}

/* brightness () of four pixels, two a step: the same table entries, sums
 * and division. */
inline __m128
luminance4 (const guchar *p, std::size_t bpp, const Weights &w)
{
  auto two = [&w] (const guchar *a, const guchar *b) {
    const __m128d x = _mm_add_pd (
      _mm_add_pd (_mm_setr_pd (w.red[a[0]], w.red[b[0]]),
                  _mm_setr_pd (w.green[a[1]], w.green[b[1]])),
      _mm_setr_pd (w.blue[a[2]], w.blue[b[2]]));
    return _mm_cvtpd_ps (_mm_div_pd (x, _mm_set1_pd (283.05)));
  };
  return _mm_movelh_ps (two (p, p + bpp), two (p + 2 * bpp, p + 3 * bpp));
}

/* sum + v0 + v1 + v2 + v3, one addition after the other. */
inline float
add_lanes (float sum, __m128 v)
{
  sum += _mm_cvtss_f32 (v);
  sum += _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 1));
  sum += _mm_cvtss_f32 (_mm_movehl_ps (v, v));
  sum += _mm_cvtss_f32 (_mm_shuffle_ps (v, v, 3));
  return sum;
}

inline float
lowest (__m128 v)
{
  v = _mm_min_ps (v, _mm_movehl_ps (v, v));
  v = _mm_min_ss (v, _mm_shuffle_ps (v, v, 1));
  return _mm_cvtss_f32 (v);
}

inline float
highest (__m128 v)
{
  v = _mm_max_ps (v, _mm_movehl_ps (v, v));
  v = _mm_max_ss (v, _mm_shuffle_ps (v, v, 1));
  return _mm_cvtss_f32 (v);
}

struct PackedScale
{
  __m128  scale;
  __m128d scale_d;

  explicit PackedScale (const Pass &s)
    : scale (_mm_set1_ps (s.scale)), scale_d (_mm_set1_pd (s.scale_d))
  {
  }
};

/* shade_one for four pixels from their factors, without a branch on the
 * pixels: each lane brightens in double and darkens in single precision in
 * the scalar order, and the sign of its factor picks the result.  False,
 * with nothing written, when a lane comes out NaN: the scalar steps then
 * decide. */
template <typename Fetch>
inline bool
shade4 (guchar *p, std::size_t bpp, const Fetch &fetch, gint i,
        __m128 factor, const PackedScale &s)
{
  const __m128 up = _mm_cmpgt_ps (factor, _mm_setzero_ps ());
  const __m128d f01 = _mm_cvtps_pd (factor);
  const __m128d f23 = _mm_cvtps_pd (_mm_movehl_ps (factor, factor));

  /* Channel k's terms are fetched just before they are used, so that few
   * lookups are under way at once. */
  auto channel = [&] (auto k) {
    __m128 value;
    __m128d room[2];
    fetch.template lane<decltype (k)::value> (i, value, room);
    const __m128 brighter = _mm_add_ps (
      value,
      _mm_movelh_ps (
        _mm_cvtpd_ps (_mm_mul_pd (_mm_mul_pd (f01, room[0]), s.scale_d)),
        _mm_cvtpd_ps (_mm_mul_pd (_mm_mul_pd (f23, room[1]), s.scale_d))));
    const __m128 darker = _mm_add_ps (
      value, _mm_mul_ps (_mm_mul_ps (factor, value), s.scale));
    return _mm_or_ps (_mm_and_ps (up, brighter), _mm_andnot_ps (up, darker));
  };
  const __m128 vr = channel (std::integral_constant<int, 0> ());
  const __m128 vg = channel (std::integral_constant<int, 1> ());
  const __m128 vb = channel (std::integral_constant<int, 2> ());
  if (G_UNLIKELY (_mm_movemask_ps (_mm_or_ps (_mm_cmpunord_ps (vr, vg),
                                              _mm_cmpunord_ps (vb, vb)))
                  != 0))
    return false;

  auto to_int = [] (__m128 v) {
    return _mm_cvttps_epi32 (_mm_min_ps (_mm_max_ps (v, _mm_setzero_ps ()),
                                         _mm_set1_ps (255.0f)));
  };
  const __m128i rgb = _mm_or_si128 (
    _mm_or_si128 (to_int (vr), _mm_slli_epi32 (to_int (vg), 8)),
    _mm_slli_epi32 (to_int (vb), 16));
  if (bpp == 3)
    {
      store4_rgb (p, rgb);
      return true;
    }
  const __m128i kept = _mm_and_si128 (load4 (p, bpp),
                                      _mm_set1_epi32 ((int) 0xFF000000u));
  store4 (p, bpp, _mm_or_si128 (kept, rgb));
  return true;
}

/* luminance - mean of the n pixels from p, n a multiple of 4. */
inline void
chunk_factors (const guchar *p, std::size_t stride, gint n, const Weights &w,
               float mean, float *factor)
{
  const __m128 m = _mm_set1_ps (mean);
  for (gint j = 0; j < n; j += 4, p += 4 * stride)
    _mm_store_ps (factor + j, _mm_sub_ps (luminance4 (p, stride, w), m));
}
#endif

/* Pixel i's colour from a canvas's cells. */
struct CellFetch
{
  const Quillmoor_Color *cell;
  const ChannelTable &t;

  Quillmoor_Color color (gint i) const { return cell[i]; }

#if defined(QUILLMOOR_SSE2)
  /* Channel k of pixels i to i + 3: base values, and rooms in double for
   * the first two and the last two. */
  template <int k>
  void
  lane (gint i, __m128 &value, __m128d room[2]) const
  {
    static constexpr guchar Quillmoor_Color::*channel[3] = {
      &Quillmoor_Color::red, &Quillmoor_Color::green, &Quillmoor_Color::blue
    };
    const Quillmoor_Color *q = cell + i;
    const guchar a = q[0].*channel[k], b = q[1].*channel[k],
                 c = q[2].*channel[k], d = q[3].*channel[k];
    value = _mm_setr_ps (t.value[a], t.value[b], t.value[c], t.value[d]);
    room[0] = _mm_setr_pd (t.room[a], t.room[b]);
    room[1] = _mm_setr_pd (t.room[c], t.room[d]);
  }
#endif
};

/* Pixel i's colour from one byte a pixel over a palette of four.  All that
 * depends on the colour is laid out once per call for every combination of
 * the indices of a group, so a group looks its terms up in one step each. */
struct IndexFetch
{
  const guint8 *index;
  Quillmoor_Color palette[4];
#if defined(QUILLMOOR_SSE2)
  /* Base values of channel k for the indices a, b, c, d of four pixels,
   * at a | b << 2 | c << 4 | d << 6. */
  alignas (16) float value[3][256][4];
  /* Rooms of channel k for the indices a, b of two pixels, at a | b << 2. */
  alignas (16) double room[3][16][2];
#endif

  IndexFetch (const guint8 *indices, const Quillmoor_Color colors[4],
              const ChannelTable &t)
    : index (indices)
  {
    for (int e = 0; e < 4; e++)
      palette[e] = colors[e];
#if defined(QUILLMOOR_SSE2)
    for (int k = 0; k < 3; k++)
      {
        auto channel = [&] (guint e) {
          const Quillmoor_Color &c = palette[e & 3];
          return k == 0 ? c.red : k == 1 ? c.green : c.blue;
        };
        for (guint q = 0; q < 256; q++)
          for (guint j = 0; j < 4; j++)
            value[k][q][j] = t.value[channel (q >> (2 * j))];
        for (guint q = 0; q < 16; q++)
          for (guint j = 0; j < 2; j++)
            room[k][q][j] = t.room[channel (q >> (2 * j))];
      }
#else
    (void) t;
#endif
  }

  Quillmoor_Color color (gint i) const { return palette[index[i] & 3]; }

#if defined(QUILLMOOR_SSE2)
  template <int k>
  void
  lane (gint i, __m128 &v, __m128d r[2]) const
  {
    std::uint32_t w = load32 (index + i) & 0x03030303u;
    w |= w >> 6;   /* byte 0: a | b << 2, byte 2: c | d << 2 */
    const guint ab = w & 15, cd = (w >> 16) & 15;
    v = _mm_load_ps (value[k][ab | cd << 4]);
    r[0] = _mm_load_pd (room[k][ab]);
    r[1] = _mm_load_pd (room[k][cd]);
  }
#endif
};

/* Pixels i to i + n in the scalar steps. */
template <typename Fetch>
inline void
shade_scalar (guchar *p, std::size_t stride, const Fetch &fetch, gint i,
              gint n, const Pass &pass)
{
  for (gint j = 0; j < n; j++, p += stride)
    shade_one (p, fetch.color (i + j), pass);
}

#if defined(QUILLMOOR_SSE2)
constexpr gint chunk = 256;

/* A group with a NaN lane, in the scalar steps.  Kept out of line: the hot
 * loop then holds nothing for it in registers. */
template <typename Fetch>
G_GNUC_NO_INLINE void
shade_group_scalar (guchar *p, std::size_t stride, const Fetch &fetch, gint i,
                    const Pass &pass)
{
  shade_scalar (p, stride, fetch, i, 4, pass);
}

/* Pixels i to i + n, n a multiple of 4 up to chunk: the chunk's factors
 * first, then its channels.  Two short chains a group instead of one long
 * one keep many groups under way at once. */
template <typename Fetch>
void
shade_chunk (guchar *p, std::size_t stride, const Fetch &fetch, gint i,
             gint n, const Pass &pass)
{
  alignas (16) float factor[chunk];
  chunk_factors (p, stride, n, pass.w, pass.mean, factor);
  const PackedScale packed (pass);
  for (gint j = 0; j < n; j += 4)
    {
      guchar *q = p + (std::size_t) j * stride;
      if (!shade4 (q, stride, fetch, i + j, _mm_load_ps (factor + j), packed))
        shade_group_scalar (q, stride, fetch, i + j, pass);
    }
}
#endif

/* Pixels begin to end of the shading pass over a width x height region of
 * quillmoor_shade_cells and quillmoor_shade_indices, whatever holds pixel
 * i's colour; p holds pixel begin.  Chunks of four-pixel groups, the scalar
 * steps for the rest, and a progress call before each block of
 * progress_update_mod pixels that starts in the range, as the render
 * drivers make it: ranges one after the other make the whole pass. */
template <typename Fetch>
void
shade_range (guchar *p, guint bpp, const Fetch &fetch, const ChannelTable &t,
             gint width, gint height, gint begin, gint end, gfloat scale,
             const Quillmoor_ImageStats *stats, Quillmoor_Progress progress)
{
  const gint total = width * height;
  const gint progress_update_mod = qm::progress_interval (total);
  const double temp_ratio = 0.33 / ((double) width * height);
  const std::size_t stride = bpp;
  const Pass pass = { weights (), t, stats->mean, scale, (double) scale };

  /* 64 bits, so that the step past the last block cannot overflow. */
  for (std::int64_t from = begin; from < end;)
    {
      if (progress != NULL && from % progress_update_mod == 0)
        progress (0.66 + (double) from * temp_ratio);
      const gint block_end = (gint) std::min<std::int64_t> (
        end, (from / progress_update_mod + 1) * progress_update_mod);
      gint i = (gint) from;
#if defined(QUILLMOOR_SSE2)
      while (block_end - i >= 4)
        {
          const gint n = std::min (chunk, (block_end - i) & ~3);
          shade_chunk (p, stride, fetch, i, n, pass);
          i += n;
          p += (std::size_t) n * stride;
        }
#endif
      shade_scalar (p, stride, fetch, i, block_end - i, pass);
      p += (std::size_t) (block_end - i) * stride;
      from = block_end;
    }
}

/* What both shading entry points refuse: fewer than three bytes a pixel
 * would write into the next pixel. */
bool
shading_applies (guint bpp, gint width, gint height)
{
  return bpp >= 3 && width > 0 && height > 0
         && (std::int64_t) width * height <= G_MAXINT;
}

} /* namespace */

extern "C" {

gfloat
quillmoor_get_brightness (guchar red, guchar green, guchar blue)
{
  /* 283.05 is 255 x (0.3 + 0.7 + 0.11), so white maps to exactly 1. */
  return (gfloat) (((0.3 * red + 0.7 * green) + 0.11 * blue) / 283.05);
}

void
quillmoor_stats_sum_init (Quillmoor_StatsSum *sum)
{
  sum->sum   = 0.0f;
  sum->min   = 1.0f;
  sum->max   = 0.0f;
  sum->count = 0;
}

void
quillmoor_stats_sum_add (Quillmoor_StatsSum *sum, const guchar *pixels,
                         guint bpp, gint64 count)
{
  if (count <= 0)
    return;
  const Weights &w = weights ();
  const std::size_t stride = bpp;
  /* The sum stays one single-precision chain in pixel order.  The
   * luminances feeding it go four pixels a step, a step ahead of the sum,
   * so that the chain of additions never waits on a division. */
  float total = sum->sum, lo = sum->min, hi = sum->max;
  const guchar *p = pixels;
  std::int64_t i = 0;
#if defined(QUILLMOOR_SSE2)
  if (count >= 4)
    {
      __m128 lo4 = _mm_set1_ps (lo), hi4 = _mm_set1_ps (hi);
      __m128 before = luminance4 (p, stride, w);
      for (i = 4, p += 4 * stride; count - i >= 4; i += 4, p += 4 * stride)
        {
          const __m128 l = luminance4 (p, stride, w);
          total = add_lanes (total, before);
          /* No luminance is NaN, so the minimum and maximum in any order
           * are what the strict comparisons keep. */
          lo4 = _mm_min_ps (lo4, before);
          hi4 = _mm_max_ps (hi4, before);
          before = l;
        }
      total = add_lanes (total, before);
      lo = lowest (_mm_min_ps (lo4, before));
      hi = highest (_mm_max_ps (hi4, before));
    }
#endif
  for (; i < count; i++, p += stride)
    {
      const float lum = brightness (w, p);
      total += lum;
      if (lum < lo)
        lo = lum;
      if (lum > hi)
        hi = lum;
    }
  sum->sum = total;
  sum->min = lo;
  sum->max = hi;
  sum->count += count;
}

void
quillmoor_stats_sum_result (const Quillmoor_StatsSum *sum,
                            Quillmoor_ImageStats *stats)
{
  stats->min   = sum->min;
  stats->max   = sum->max;
  stats->count = qm::clamp_to_gint (sum->count);
  stats->stdev = 0.0f;
  /* An empty region has no mean; 0 keeps later shading free of NaN. */
  stats->mean = sum->count > 0 ? sum->sum / (float) sum->count : 0.0f;
}

void
quillmoor_get_image_stats (const guchar *buffer, guint bpp, gint width,
                           gint height, Quillmoor_ImageStats *stats)
{
  Quillmoor_StatsSum sum;
  quillmoor_stats_sum_init (&sum);
  if (width > 0 && height > 0)
    quillmoor_stats_sum_add (&sum, buffer, bpp, (gint64) width * height);
  quillmoor_stats_sum_result (&sum, stats);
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
  if (cell == NULL || !shading_applies (bpp, width, height))
    return;
  const ChannelTable t (offset);
  shade_range (buffer, bpp, CellFetch { cell, t }, t, width, height, 0,
               width * height, scale, stats, progress);
}

void
quillmoor_shade_indices (guchar *buffer, guint bpp, const guint8 *indices,
                         const Quillmoor_Color palette[4], gint width,
                         gint height, gfloat scale, gfloat offset,
                         const Quillmoor_ImageStats *stats,
                         Quillmoor_Progress progress)
{
  quillmoor_shade_index_rows (buffer, bpp, indices, palette, width, height,
                              0, height, scale, offset, stats, progress);
}

void
quillmoor_shade_index_rows (guchar *rows, guint bpp, const guint8 *indices,
                            const Quillmoor_Color palette[4], gint width,
                            gint height, gint first_row, gint row_count,
                            gfloat scale, gfloat offset,
                            const Quillmoor_ImageStats *stats,
                            Quillmoor_Progress progress)
{
  if (indices == NULL || palette == NULL
      || !shading_applies (bpp, width, height) || first_row < 0
      || row_count <= 0 || row_count > height - first_row)
    return;
  const ChannelTable t (offset);
  const IndexFetch fetch (indices, palette, t);
  shade_range (rows, bpp, fetch, t, width, height, first_row * width,
               (first_row + row_count) * width, scale, stats, progress);
}

} /* extern "C" */
