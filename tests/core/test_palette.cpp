/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The palette taken from pixels: known colours recovered, most common first,
 * pattern colours lightest first, transparent pixels ignored. */
#include "quillmoor/quillmoor_palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

struct Lab
{
  double l, a, b;
};

/* sRGB (D65) to CIELAB, written out here rather than shared with the core
 * so that a fault in one does not hide in the other. */
Lab
lab_of (const Quillmoor_Color &c)
{
  auto lin = [] (int v) {
    const double x = v / 255.0;
    return x <= 0.04045 ? x / 12.92 : std::pow ((x + 0.055) / 1.055, 2.4);
  };
  const double r = lin (c.red), g = lin (c.green), b = lin (c.blue);
  const double xyz[3] = {
    (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047,
    0.2126729 * r + 0.7151522 * g + 0.0721750 * b,
    (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883,
  };
  double f[3];
  for (int i = 0; i < 3; i++)
    f[i] = xyz[i] > 216.0 / 24389.0 ? std::cbrt (xyz[i])
                                    : (24389.0 / 27.0 * xyz[i] + 16.0) / 116.0;
  return { 116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2]) };
}

/* CIEDE2000 (Sharma, Wu and Dalal's formulation). */
double
delta_e2000 (const Lab &p, const Lab &q)
{
  const double pi = 3.14159265358979323846;
  auto deg = [pi] (double r) { return r * 180.0 / pi; };
  auto rad = [pi] (double d) { return d * pi / 180.0; };

  const double c1 = std::hypot (p.a, p.b), c2 = std::hypot (q.a, q.b);
  const double cm = (c1 + c2) / 2;
  const double g = 0.5 * (1 - std::sqrt (std::pow (cm, 7)
                                         / (std::pow (cm, 7) + std::pow (25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot (a1, p.b), c2p = std::hypot (a2, q.b);
  auto hue = [&] (double b, double a) {
    if (a == 0 && b == 0)
      return 0.0;
    double h = deg (std::atan2 (b, a));
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue (p.b, a1), h2 = hue (q.b, a2);

  const double dl = q.l - p.l, dc = c2p - c1p;
  double dh = 0;
  if (c1p * c2p != 0)
    {
      dh = h2 - h1;
      if (dh > 180)
        dh -= 360;
      else if (dh < -180)
        dh += 360;
    }
  const double dhh = 2 * std::sqrt (c1p * c2p) * std::sin (rad (dh / 2));

  const double lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  double hm = h1 + h2;
  if (c1p * c2p != 0)
    {
      if (std::fabs (h1 - h2) <= 180)
        hm = (h1 + h2) / 2;
      else
        hm = h1 + h2 < 360 ? (h1 + h2 + 360) / 2 : (h1 + h2 - 360) / 2;
    }
  const double t = 1 - 0.17 * std::cos (rad (hm - 30)) + 0.24 * std::cos (rad (2 * hm))
                   + 0.32 * std::cos (rad (3 * hm + 6)) - 0.20 * std::cos (rad (4 * hm - 63));
  const double dtheta = 30 * std::exp (-std::pow ((hm - 275) / 25, 2));
  const double rc = 2 * std::sqrt (std::pow (cmp, 7) / (std::pow (cmp, 7) + std::pow (25.0, 7)));
  const double sl = 1 + 0.015 * std::pow (lm - 50, 2) / std::sqrt (20 + std::pow (lm - 50, 2));
  const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
  const double rt = -std::sin (rad (2 * dtheta)) * rc;
  return std::sqrt (std::pow (dl / sl, 2) + std::pow (dc / sc, 2) + std::pow (dhh / sh, 2)
                    + rt * (dc / sc) * (dhh / sh));
}

double
delta_e (const Quillmoor_Color &p, const Quillmoor_Color &q)
{
  return delta_e2000 (lab_of (p), lab_of (q));
}

TEST (DeltaE2000, MatchesPublishedPairs)
{
  /* Pairs 1, 7 and 17 of Sharma, Wu and Dalal's test data. */
  EXPECT_NEAR (delta_e2000 ({ 50, 2.6772, -79.7751 }, { 50, 0, -82.7485 }), 2.0425, 1e-4);
  EXPECT_NEAR (delta_e2000 ({ 50, 0, 0 }, { 50, -1, 2 }), 2.3669, 1e-4);
  EXPECT_NEAR (delta_e2000 ({ 50, 2.5, 0 }, { 73, 25, -18 }), 27.1492, 1e-4);
}

std::string
hex (const Quillmoor_Color &c)
{
  char s[8];
  g_snprintf (s, sizeof s, "#%02x%02x%02x", c.red, c.green, c.blue);
  return s;
}

/* A width x height picture of horizontal bands, band k covering share[k]
 * of the rows in colors[k], each pixel moved by up to +-spread per channel
 * by a fixed hash so that the bands are not single colours. */
std::vector<guchar>
bands (gint width, gint height, guint bpp,
       const std::vector<Quillmoor_Color> &colors,
       const std::vector<double> &share, int spread)
{
  std::vector<guchar> pixels ((std::size_t) width * height * bpp, 255);
  gint row = 0;
  for (std::size_t k = 0; k < colors.size (); k++)
    {
      const gint end = k + 1 == colors.size () ? height
                                               : row + (gint) std::lround (share[k] * height);
      for (; row < end; row++)
        for (gint x = 0; x < width; x++)
          {
            guchar *p = &pixels[((std::size_t) row * width + x) * bpp];
            const guchar base[3] = { colors[k].red, colors[k].green, colors[k].blue };
            for (int c = 0; c < 3; c++)
              {
                std::uint32_t h = (std::uint32_t) (x * 73856093u) ^ (std::uint32_t) (row * 19349663u)
                                  ^ (std::uint32_t) (c * 83492791u);
                h = (h ^ (h >> 13)) * 0x5bd1e995u;
                h ^= h >> 15;
                const int v = base[c] + (spread == 0 ? 0 : (int) (h % (2 * spread + 1)) - spread);
                p[c] = (guchar) std::clamp (v, 0, 255);
              }
          }
    }
  return pixels;
}

struct Known
{
  const char *name;
  std::vector<Quillmoor_Color> colors; /* most common first */
  std::vector<double> share;
  int spread;
};

class Recovered : public ::testing::TestWithParam<Known>
{
};

/* Four colours in known shares: each comes back within Delta E 2000 < 2, the
 * most common as the background, the others lightest first. */
TEST_P (Recovered, FourColoursInKnownShares)
{
  const Known &k = GetParam ();
  /* Over a million pixels, so that only a sample of them is read. */
  const gint width = 1200, height = 1000;
  for (guint bpp : { 3u, 4u })
    {
      SCOPED_TRACE (bpp);
      const std::vector<guchar> pixels = bands (width, height, bpp, k.colors, k.share, k.spread);
      Quillmoor_Color got[4];
      ASSERT_EQ (quillmoor_palette_from_pixels (pixels.data (), bpp, width, height, got), 1);

      EXPECT_LT (delta_e (got[0], k.colors[0]), 2) << hex (got[0]) << " for " << hex (k.colors[0]);
      std::vector<Quillmoor_Color> pattern (k.colors.begin () + 1, k.colors.end ());
      std::sort (pattern.begin (), pattern.end (),
                 [] (const Quillmoor_Color &p, const Quillmoor_Color &q) {
                   return lab_of (p).l > lab_of (q).l;
                 });
      for (int i = 0; i < 3; i++)
        EXPECT_LT (delta_e (got[i + 1], pattern[i]), 2)
          << "pattern colour " << i + 1 << ": " << hex (got[i + 1]) << " for " << hex (pattern[i]);
    }
}

/* The default palette itself; an arid one whose colours lie close together;
 * shares as uneven as a background of 70 %; and near-greys, where only
 * lightness tells the colours apart. */
INSTANTIATE_TEST_SUITE_P (
  Palettes, Recovered,
  ::testing::Values (
    Known { "woodland", { { 102, 51, 0 }, { 153, 153, 102 }, { 51, 102, 0 }, { 0, 0, 0 } },
            { 0.4, 0.25, 0.2, 0.15 }, 6 },
    Known { "desert", { { 201, 174, 131 }, { 168, 131, 94 }, { 230, 214, 182 }, { 120, 98, 70 } },
            { 0.35, 0.3, 0.2, 0.15 }, 4 },
    Known { "uneven", { { 40, 60, 90 }, { 200, 40, 40 }, { 250, 250, 240 }, { 20, 20, 20 } },
            { 0.7, 0.1, 0.1, 0.1 }, 10 },
    Known { "greys", { { 128, 128, 128 }, { 96, 96, 96 }, { 160, 160, 160 }, { 64, 64, 64 } },
            { 0.3, 0.25, 0.25, 0.2 }, 3 },
    Known { "exact", { { 10, 200, 30 }, { 255, 255, 0 }, { 0, 0, 255 }, { 255, 0, 255 } },
            { 0.4, 0.3, 0.2, 0.1 }, 0 }),
  [] (const ::testing::TestParamInfo<Known> &p) { return std::string (p.param.name); });

TEST (Palette, SamePixelsSamePalette)
{
  /* A picture with no clear four clusters, where a start that drifts with
   * anything but the pixels would show. */
  const gint width = 640, height = 480;
  std::vector<guchar> pixels ((std::size_t) width * height * 3);
  for (gint y = 0; y < height; y++)
    for (gint x = 0; x < width; x++)
      {
        guchar *p = &pixels[((std::size_t) y * width + x) * 3];
        p[0] = (guchar) (x * 255 / width);
        p[1] = (guchar) (y * 255 / height);
        p[2] = (guchar) ((x * y) % 251);
      }
  Quillmoor_Color first[4], again[4];
  ASSERT_EQ (quillmoor_palette_from_pixels (pixels.data (), 3, width, height, first), 1);
  quillmoor_fix_seed (12345);
  quillmoor_reseed ();
  ASSERT_EQ (quillmoor_palette_from_pixels (pixels.data (), 3, width, height, again), 1);
  for (int k = 0; k < 4; k++)
    EXPECT_EQ (hex (first[k]), hex (again[k])) << k;
}

TEST (Palette, TransparentPixelsAreIgnored)
{
  /* Most of the picture is transparent red: it must not become the
   * background, nor appear at all. */
  const gint width = 400, height = 300;
  std::vector<guchar> pixels
    = bands (width, height, 4, { { 60, 90, 30 }, { 200, 190, 150 }, { 120, 80, 40 }, { 20, 30, 10 } },
             { 0.4, 0.3, 0.2, 0.1 }, 0);
  for (std::size_t i = 0; i < pixels.size () / 4; i++)
    if (i % 5 != 0)
      {
        guchar *p = &pixels[i * 4];
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 0;
      }
  Quillmoor_Color got[4];
  ASSERT_EQ (quillmoor_palette_from_pixels (pixels.data (), 4, width, height, got), 1);
  EXPECT_EQ (hex (got[0]), "#3c5a1e");
  EXPECT_EQ (hex (got[1]), "#c8be96");
  EXPECT_EQ (hex (got[2]), "#785028");
  EXPECT_EQ (hex (got[3]), "#141e0a");
}

/* Every two of the four colours at least 10 apart in CIEDE2000, and the
 * pattern colours lightest first. */
void
expect_kept_apart (const Quillmoor_Color got[4])
{
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++)
      EXPECT_GE (delta_e (got[i], got[j]), 10.0 - 1e-6) << hex (got[i]) << " " << hex (got[j]);
  for (int k = 1; k < 3; k++)
    EXPECT_GE (lab_of (got[k]).l, lab_of (got[k + 1]).l) << k;
}

TEST (Palette, OneOpaquePixelAmongManyTransparent)
{
  /* A picture large enough to be sampled whose only opaque pixel falls
   * between the samples still has a palette. */
  const gint width = 1000, height = 1000;
  std::vector<guchar> pixels ((std::size_t) width * height * 4, 0);
  guchar *p = &pixels[((std::size_t) 500 * width + 501) * 4];
  p[0] = 10, p[1] = 20, p[2] = 30, p[3] = 255;
  Quillmoor_Color got[4];
  ASSERT_EQ (quillmoor_palette_from_pixels (pixels.data (), 4, width, height, got), 1);
  EXPECT_EQ (hex (got[0]), "#0a141e");
  expect_kept_apart (got);
}

struct Few
{
  const char *name;
  std::vector<Quillmoor_Color> colors; /* most common first */
  std::vector<double> share;
  std::vector<std::string> expected;
};

class FewColours : public ::testing::TestWithParam<Few>
{
};

/* Fewer than four colours, or four too near to tell apart: the
 * background is the most common, the others the picture has (far enough
 * from it) are kept as they are, and the slots left get colours of the
 * picture lightened or darkened, all kept apart. */
TEST_P (FewColours, KeepTheColoursThereAreAndFillTheRestApart)
{
  const Few &f = GetParam ();
  const std::vector<guchar> pixels = bands (50, 40, 3, f.colors, f.share, 0);
  Quillmoor_Color got[4];
  ASSERT_EQ (quillmoor_palette_from_pixels (pixels.data (), 3, 50, 40, got), 1);
  EXPECT_EQ (hex (got[0]), f.expected[0]);
  for (std::size_t k = 1; k < f.expected.size (); k++)
    EXPECT_TRUE (hex (got[1]) == f.expected[k] || hex (got[2]) == f.expected[k]
                 || hex (got[3]) == f.expected[k])
      << f.expected[k] << " is not among " << hex (got[1]) << " " << hex (got[2]) << " "
      << hex (got[3]);
  expect_kept_apart (got);
}

INSTANTIATE_TEST_SUITE_P (
  Palettes, FewColours,
  ::testing::Values (
    Few { "one", { { 70, 80, 90 } }, { 1.0 }, { "#46505a" } },
    Few { "two", { { 200, 200, 200 }, { 10, 10, 10 } }, { 0.6, 0.4 }, { "#c8c8c8", "#0a0a0a" } },
    Few { "three", { { 100, 0, 0 }, { 20, 20, 20 }, { 240, 240, 240 } }, { 0.5, 0.3, 0.2 },
          { "#640000", "#f0f0f0", "#141414" } },
    /* A nearly uniform meadow: its two greens are 4 apart, so only the
     * more common is kept. */
    Few { "meadow", { { 132, 198, 55 }, { 133, 192, 85 } }, { 0.6, 0.4 }, { "#84c637" } },
    /* Three greens too near to tell apart and a little brown: the brown,
     * the picture's own, is taken before any colour made up. */
    Few { "greens_and_brown",
          { { 132, 198, 55 }, { 133, 192, 85 }, { 125, 190, 60 }, { 110, 70, 30 } },
          { 0.4, 0.3, 0.25, 0.05 }, { "#84c637", "#6e461e" } }),
  [] (const ::testing::TestParamInfo<Few> &p) { return std::string (p.param.name); });

TEST (Palette, NothingOpaqueIsAnError)
{
  const Quillmoor_Color untouched = { 1, 2, 3 };
  std::vector<guchar> clear (64 * 4, 0);
  for (std::size_t i = 0; i < clear.size (); i += 4)
    clear[i] = 200;
  const guchar rgb[3] = { 9, 9, 9 };
  struct Case
  {
    const char *what;
    const guchar *buffer;
    guint bpp;
    gint width, height;
  } cases[] = {
    { "all transparent", clear.data (), 4, 8, 8 },
    { "no pixels", rgb, 3, 0, 1 },
    { "negative height", rgb, 3, 1, -1 },
    { "no buffer", nullptr, 3, 1, 1 },
    { "grey bytes", rgb, 1, 3, 1 },
  };
  for (const Case &c : cases)
    {
      Quillmoor_Color got[4] = { untouched, untouched, untouched, untouched };
      EXPECT_EQ (quillmoor_palette_from_pixels (c.buffer, c.bpp, c.width, c.height, got), 0) << c.what;
      for (int k = 0; k < 4; k++)
        EXPECT_EQ (hex (got[k]), hex (untouched)) << c.what;
    }
}

} // namespace
