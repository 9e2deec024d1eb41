/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Luminance statistics, brightness modulation, the shading pass and the
 * shape counts with arbitrary bytes, integers and floats (NaN, infinities,
 * huge and tiny values).  Results are compared with the plain single- and
 * double-precision steps they are defined by; where a setting is undefined
 * (NaN) the unshaded base value stands in, and nothing may leave 0..255. */
#include "fuzz_support.h"

#include <cmath>

namespace
{

// Moves a channel value towards 255 or 0 according to how far ratio lies from mean. Above the mean
// the shift is a share of the room left up to 255, otherwise a share of the value itself. With c
// 100, scale 1, offset 0 and mean 0.5, ratio 0.75 gives 100 + 0.25 * 155 = 138.75, so 138, and
// ratio 0.25 gives 100 - 25 = 75.
gint
adjust_plain (gfloat ratio, gint c, gfloat scale, gfloat offset, gfloat mean)
{
  float factor = ratio - mean;
  // Where the casts to double and back to float stand matters: callers compare the result for
  // equality, and rounding at another step could change the truncated byte.
  float value = (float) ((double) offset * 255 + (double) c);
  if (factor > 0)
    factor = (float) ((double) factor * (255 - (double) value) * (double) scale);
  else
    factor = factor * value * scale;
  float v = value + factor;
  // An infinite offset can end here too: with a positive factor and scale, infinity plus minus
  // infinity is NaN, so value, still infinite, is taken and clamped to 255.
  if (std::isnan (v))
    v = std::isnan (value) ? (float) c : value;
  // Both clamps come before the cast, since converting a float outside gint's range is undefined.
  if (v > 255)
    return 255;
  if (v < 0)
    return 0;
  return (gint) v;
}

// Global because the progress callback receives only the fraction, with no pointer for caller
// data.
std::vector<double> progress_seen;

gboolean
record_progress (gdouble v)
{
  progress_seen.push_back (v);
  return TRUE;
}

void
check_stats (FuzzedDataProvider &in)
{
  const gint w = in.ConsumeIntegralInRange<gint> (-2, 40);
  const gint h = in.ConsumeIntegralInRange<gint> (-2, 40);
  const guint bpp = in.ConsumeIntegralInRange<guint> (3, 8);
  // A zero or negative side counts as an empty image, and the sides are passed on to the library
  // unchanged.
  const std::size_t n = (w > 0 && h > 0) ? (std::size_t) w * h : 0;
  // The extra byte keeps the vector non-empty when n is 0, so buf[0] exists.
  std::vector<guchar> buf (n * bpp + 1);
  for (auto &b : buf)
    b = in.ConsumeIntegral<guchar> ();

  Quillmoor_ImageStats st;
  quillmoor_get_image_stats (buf.data (), bpp, w, h, &st);

  // These starting values are also what an empty image must report: min 1 and max 0. The sum stays
  // in float and in pixel order because the mean is compared exactly.
  float sum = 0.0f, lo = 1.0f, hi = 0.0f;
  for (std::size_t i = 0; i < n; i++)
    {
      const guchar *p = &buf[i * bpp];
      float lum = quillmoor_get_brightness (p[0], p[1], p[2]);
      FUZZ_CHECK (lum >= 0.0f && lum <= 1.0f);
      sum += lum;
      lo = lum < lo ? lum : lo;
      hi = lum > hi ? lum : hi;
    }
  FUZZ_CHECK (st.count == (gint) n);
  FUZZ_CHECK (st.min == lo && st.max == hi && st.stdev == 0.0f);
  if (n > 0)
    FUZZ_CHECK (st.mean == sum / (float) n);
  else
    FUZZ_CHECK (std::isfinite (st.mean));
}

void
check_modulation (FuzzedDataProvider &in)
{
  const gfloat ratio = fz::edgy_float (in);
  const gint c = in.ConsumeBool () ? in.ConsumeIntegralInRange<gint> (0, 255)
                                   : fz::edgy_int (in);
  const gfloat scale = fz::edgy_float (in);
  const gfloat offset = fz::edgy_float (in);
  Quillmoor_ImageStats st = { 0.0f, 1.0f, fz::edgy_float (in), 0.0f, 1 };

  const gint r3 = quillmoor_adjust_brightness3 (ratio, c, scale, offset, &st);
  FUZZ_CHECK (r3 >= 0 && r3 <= 255);
  FUZZ_CHECK (r3 == adjust_plain (ratio, c, scale, offset, st.mean));
  FUZZ_CHECK (quillmoor_adjust_brightness2 (ratio, c, scale, &st)
              == quillmoor_adjust_brightness3 (ratio, c, scale, 0.0f, &st));

  /* Unclamped: only defined where the value is a number within gint. */
  const gint r1 = quillmoor_adjust_brightness (ratio, c, scale);
  const float v = (float) ((255 - (double) c) * (double) ratio * (double) scale
                           + (double) c);
  // NaN fails both comparisons, so it is skipped along with values too large to cast.
  if (v > -2147483648.0f && v < 2147483648.0f)
    FUZZ_CHECK (r1 == (gint) v);
}

void
check_shading (FuzzedDataProvider &in)
{
  const gint w = in.ConsumeIntegralInRange<gint> (1, 24);
  const gint h = in.ConsumeIntegralInRange<gint> (1, 24);
  const guint bpp = in.ConsumeIntegralInRange<guint> (3, 6);
  fz::Canvas canvas (w, h);
  FUZZ_CHECK (canvas.ok);
  for (std::size_t i = 0; i < canvas.cells (); i++)
    canvas.at (i) = fz::color (in);
  std::vector<guchar> buf (canvas.cells () * bpp);
  for (auto &b : buf)
    b = in.ConsumeIntegral<guchar> ();
  // Shading overwrites buf in place, so the ratios and the extra channels are checked against this
  // copy.
  const std::vector<guchar> src = buf;
  const gfloat scale = fz::edgy_float (in);
  const gfloat offset = fz::edgy_float (in);

  Quillmoor_ImageStats st;
  quillmoor_get_image_stats (src.data (), bpp, w, h, &st);
  // The mean need not belong to these pixels; replacing it also brings in NaN and infinities.
  if (in.ConsumeBool ())
    st.mean = fz::edgy_float (in);

  // The vector outlives a single input, so old entries would break the increasing order checked
  // below.
  progress_seen.clear ();
  quillmoor_shade_pixels (buf.data (), bpp, canvas.get (), scale, offset,
                          &st, record_progress);

  for (std::size_t i = 0; i < canvas.cells (); i++)
    {
      const guchar *s = &src[i * bpp];
      const guchar *p = &buf[i * bpp];
      const gfloat ratio = quillmoor_get_brightness (s[0], s[1], s[2]);
      const Quillmoor_Color &c = canvas.at (i);
      FUZZ_CHECK (p[0] == adjust_plain (ratio, c.red, scale, offset, st.mean));
      FUZZ_CHECK (p[1] == adjust_plain (ratio, c.green, scale, offset, st.mean));
      FUZZ_CHECK (p[2] == adjust_plain (ratio, c.blue, scale, offset, st.mean));
      for (guint k = 3; k < bpp; k++)
        FUZZ_CHECK (p[k] == s[k]);
    }
  FUZZ_CHECK (!progress_seen.empty ());
  for (std::size_t i = 0; i < progress_seen.size (); i++)
    {
      FUZZ_CHECK (progress_seen[i] >= 0.66 && progress_seen[i] < 0.99);
      if (i > 0)
        FUZZ_CHECK (progress_seen[i] > progress_seen[i - 1]);
    }
}

/* N truncated towards zero where it is a number within gint. */
bool
plain_count (float n, gint *out)
{
  // Written as a negated range test so that NaN is refused as well; out is then left untouched.
  if (!(n > -2147483648.0f && n < 2147483648.0f))
    return false;
  *out = (gint) n;
  return true;
}

void
check_counts (FuzzedDataProvider &in)
{
  const gint w = fz::edgy_int (in), h = fz::edgy_int (in);
  const gint length = fz::edgy_int (in), thickness = fz::edgy_int (in);
  const gint size = fz::edgy_int (in), density = fz::edgy_int (in);

  const gint grass = quillmoor_grass_count (w, h, length, thickness, density);
  const gint shapes = quillmoor_shape_count (w, h, size, density);
  if (w <= 0 || h <= 0 || density == 0)
    {
      FUZZ_CHECK (grass == 0 && shapes == 0);
      return;
    }
  // The sign must follow density even for sizes whose exact count is not compared below.
  if (density > 0)
    FUZZ_CHECK (grass >= 0 && shapes >= 0);
  else
    FUZZ_CHECK (grass <= 0 && shapes <= 0);

  const guint64 area = (guint64) w * (guint64) h;
  if (area > G_MAXUINT32)
    return;
  const float P = (float) (guint32) area;
  // Summed in 64 bits, as two large gints would overflow.
  const gint64 S = (gint64) length + thickness;
  gint want;
  if (S >= G_MININT && S <= G_MAXINT)
    {
      // For a 100 x 100 area, length and thickness 10 and density 3, D is 800 and 10000 / 800 * 3
      // = 37.5, so 37 is expected.
      const float D = (float) ((double) S * (double) S * 2);
      if (D == 0.0f)
        FUZZ_CHECK (grass == 0);
      else if (plain_count (P / D * (float) density, &want))
        FUZZ_CHECK (grass == want);
    }
  const float D = (float) ((double) size * (double) size * 4.0);
  if (D == 0.0f)
    FUZZ_CHECK (shapes == 0);
  else if (plain_count (P / D * (float) density, &want))
    FUZZ_CHECK (shapes == want);
}

} /* namespace */

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  FuzzedDataProvider in (data, size);
  switch (in.ConsumeIntegralInRange<int> (0, 3))
    {
    case 0:
      check_stats (in);
      break;
    case 1:
      check_modulation (in);
      break;
    case 2:
      check_shading (in);
      break;
    default:
      check_counts (in);
      break;
    }
  return 0;
}
