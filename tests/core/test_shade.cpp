/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// A NaN makes ordered comparisons false and passes through arithmetic, so the cases that use it
// show which fallback value comes out instead of a converted NaN.
const float nan_f = std::numeric_limits<float>::quiet_NaN ();
const float inf_f = std::numeric_limits<float>::infinity ();

/* ---- Luminance and statistics ------------------------------------------- */

TEST (Brightness, WeightsAndScale)
{
  // The weights can be read off the pure colours: 30, 70 and 11 parts of 111 for red, green and
  // blue, as 30/111 = 0.27027 and 70/111 = 0.63063. They add up to one, so white gives exactly 1
  // and a grey gives its level over 255.
  EXPECT_EQ (quillmoor_get_brightness (255, 255, 255), 1.0f);
  EXPECT_EQ (quillmoor_get_brightness (0, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ (quillmoor_get_brightness (255, 0, 0), 0.27027026f);
  EXPECT_FLOAT_EQ (quillmoor_get_brightness (0, 255, 0), 0.6306306f);
  EXPECT_FLOAT_EQ (quillmoor_get_brightness (0, 0, 255), 0.0990991f);
  EXPECT_FLOAT_EQ (quillmoor_get_brightness (128, 128, 128), 0.5019608f);
}

// One small picture with the figures expected of it. The bytes lie pixel after pixel, bpp bytes
// each; a width or height of 0 or less stands for a region without pixels, so the byte list may
// then be empty.
struct StatsCase
{
  const char *name;
  std::vector<guchar> bytes;
  guint bpp;
  gint width, height;
  // On the same 0 to 1 scale as the brightness. An empty region keeps the starting values, min 1
  // and max 0, so min above max is the expected result there.
  float min, max, mean;
  gint count;
};

const StatsCase stats_cases[] = {
  { "one black", { 0, 0, 0 }, 3, 1, 1, 0, 0, 0, 1 },
  { "one white", { 255, 255, 255 }, 3, 1, 1, 1, 1, 1, 1 },
  { "black and white", { 0, 0, 0, 255, 255, 255 }, 3, 2, 1, 0, 1, 0.5f, 2 },
  /* The fourth byte is alpha and never read. */
  { "alpha ignored", { 0, 0, 0, 255, 255, 255, 255, 0 }, 4, 1, 2, 0, 1, 0.5f, 2 },
  { "alpha ignored, other alpha", { 0, 0, 0, 7, 255, 255, 255, 99 }, 4, 1, 2,
    0, 1, 0.5f, 2 },
  /* Starts at min 1 and max 0 and only moves on strict comparisons. */
  { "grey", { 128, 128, 128 }, 3, 1, 1, 0.5019608f, 0.5019608f, 0.5019608f, 1 },
  /* No pixels: the mean is defined as 0. */
  { "empty region", {}, 3, 0, 4, 1, 0, 0, 0 },
  { "negative size", {}, 3, -2, 3, 1, 0, 0, 0 },
};

TEST (ImageStats, Cases)
{
  for (const StatsCase &sc : stats_cases)
    {
      SCOPED_TRACE (sc.name);
      Quillmoor_ImageStats s;
      // A value no case expects, put there so that the later check for 0 shows the call wrote the
      // field rather than left it untouched.
      s.stdev = 99;
      quillmoor_get_image_stats (sc.bytes.data (), sc.bpp, sc.width, sc.height,
                                 &s);
      EXPECT_FLOAT_EQ (s.min, sc.min);
      EXPECT_FLOAT_EQ (s.max, sc.max);
      EXPECT_FLOAT_EQ (s.mean, sc.mean);
      EXPECT_EQ (s.stdev, 0.0f);
      EXPECT_EQ (s.count, sc.count);
    }
}

/* Pixels that arrive in pieces -- a band of tile rows, a tile's row --
 * give the whole region's figures bit for bit when added in the region's
 * order, whatever the lengths of the runs. */
TEST (ImageStats, RunsInRegionOrderGiveTheWholeRegionsFigures)
{
  srand (21);
  for (guint bpp : { 3u, 4u })
    for (gint n : { 1, 3, 4, 5, 63, 64, 65, 1000, 4097 })
      {
        SCOPED_TRACE (testing::Message () << n << " pixels, bpp " << bpp);
        std::vector<guchar> pixels ((std::size_t) n * bpp);
        for (guchar &b : pixels)
          b = (guchar) (rand () % 256);
        Quillmoor_ImageStats whole;
        quillmoor_get_image_stats (pixels.data (), bpp, n, 1, &whole);

        // Twenty random ways to cut the same pixels. The sum has to round alike wherever a run
        // ends, so lengths that are not multiples of a group size matter as much as long runs.
        for (int split = 0; split < 20; split++)
          {
            Quillmoor_StatsSum sum;
            quillmoor_stats_sum_init (&sum);
            for (gint at = 0; at < n;)
              {
                // A run is 1 to 70 pixels, cut to what remains, so the loop always moves on and
                // ends exactly at n. With n = 65 and a first draw of 40, for example, at most 25
                // are left for the next run.
                const gint run = std::min (n - at, 1 + rand () % 70);
                quillmoor_stats_sum_add (&sum, pixels.data () + at * bpp, bpp,
                                         run);
                // A run of no pixels between two real ones must leave the sum as it is, including
                // whatever it carries over from one run to the next.
                quillmoor_stats_sum_add (&sum, pixels.data (), bpp, 0);
                at += run;
              }
            Quillmoor_ImageStats pieces;
            quillmoor_stats_sum_result (&sum, &pieces);
            // Comparing the bytes of the structs admits no rounding tolerance and takes in the
            // deviation and the count along with min, max and mean.
            EXPECT_EQ (std::memcmp (&pieces, &whole, sizeof whole), 0)
              << "mean " << pieces.mean << " against " << whole.mean;
          }
      }

  /* Nothing added: the figures of an empty region. */
  Quillmoor_StatsSum none;
  quillmoor_stats_sum_init (&none);
  Quillmoor_ImageStats empty, from_sum;
  // With no pixels the buffer may be null, so the call must reach its result without reading a
  // byte.
  quillmoor_get_image_stats (nullptr, 3, 0, 0, &empty);
  quillmoor_stats_sum_result (&none, &from_sum);
  EXPECT_EQ (std::memcmp (&from_sum, &empty, sizeof empty), 0);
}

/* ---- Modulation --------------------------------------------------------- */

struct ModCase
{
  // The brightness of the source pixel. What shades is its distance from the mean: above the mean
  // brightens, below it darkens. Values outside 0 to 1 are accepted too.
  float ratio;
  gint c;
  // The scale multiplies the distance from the mean. The offset is a share of 255 added to the
  // channel first: 0.5 turns 100 into a base of 227.5.
  float scale, offset;
  // The fraction is cut off, and the base is not clamped before shading. For ratio 0.75, channel
  // 100, offset -0.5: the base is 100 - 127.5 = -27.5, the distance 0.5, and -27.5 + (255 + 27.5)
  // * 0.5 = 113.75 gives 113. Clamping the base to 0 first would give 127. Darkening multiplies
  // the base instead: ratio 0 gives 100 - 100 * 0.25 = 75.
  gint expected;
};

/* With a mean of 0.25: the documented table, then the choices for
 * undefined and infinite settings (NaN falls back to the unshaded value). */
const ModCase mod_cases[] = {
  { 0.25f, 100, 1, 0, 100 },   { 0.75f, 100, 1, 0, 177 },
  { 0.0f, 100, 1, 0, 75 },     { -0.25f, 100, 1, 0, 50 },
  { 1.0f, 0, 1, 0, 191 },      { 0.0f, 255, 1, 0, 191 },
  { 0.25f, 100, 1, 0.5f, 227 }, { 0.25f, 100, 1, 1, 255 },
  { 0.25f, 100, 1, -1, 0 },    { 0.75f, 100, 1, -0.5f, 113 },
  { 0.0f, 100, 1, -0.2f, 36 },
  { 0.75f, 100, 0, 0, 100 },   { 0.75f, 100, 2, 0, 255 },
  /* NaN scale or ratio: the shifted base value, clamped. */
  { 0.75f, 100, nan_f, 0, 100 },   { 0.0f, 100, nan_f, 0.5f, 227 },
  { 0.75f, 100, nan_f, 2, 255 },   { nan_f, 100, 1, 0, 100 },
  /* NaN offset: the channel itself, clamped. */
  { 0.75f, 100, 1, nan_f, 100 },   { 0.75f, 300, 1, nan_f, 255 },
  { 0.75f, -5, 1, nan_f, 0 },
  /* Infinities saturate; infinity times zero is undefined and unshaded. */
  { 0.75f, 100, inf_f, 0, 255 },   { 0.0f, 100, inf_f, 0, 0 },
  { 0.25f, 100, inf_f, 0, 100 },   { 0.75f, 255, inf_f, 0, 255 },
  { 0.75f, 100, 1, inf_f, 255 },   { 0.75f, 100, 1, -inf_f, 0 },
  { 1e30f, 100, 1e30f, 0, 255 },   { -1e30f, 100, 1e30f, 0, 0 },
};

TEST (AdjustBrightness3, Cases)
{
  // The third figure is the mean, 0.25, which the expected values are worked out from; at that
  // ratio the distance is 0 and only the offset shows.
  Quillmoor_ImageStats stats = { 0, 1, 0.25f, 0, 1 };
  for (const ModCase &mc : mod_cases)
    EXPECT_EQ (quillmoor_adjust_brightness3 (mc.ratio, mc.c, mc.scale,
                                             mc.offset, &stats),
               mc.expected)
      << "ratio " << mc.ratio << " c " << mc.c << " scale " << mc.scale
      << " offset " << mc.offset;
}

TEST (AdjustBrightness3, NanMeanLeavesTheBaseValue)
{
  Quillmoor_ImageStats stats = { 0, 1, nan_f, 0, 1 };
  // The distance from a NaN mean is NaN as well, so the shading drops out but the offset stays:
  // 100 + 127.5 = 227.5, cut to 227.
  EXPECT_EQ (quillmoor_adjust_brightness3 (0.75f, 100, 1, 0.5f, &stats), 227);
}

TEST (AdjustBrightness2, EqualsOffsetZero)
{
  // A mean of 0.4 falls between two steps of the ratio, so the grid holds both darkening and
  // brightening cases. The ratio moves by 1/16, which single precision holds exactly, so the last
  // step lands on 1.5 itself. Channels below 0 and above 255 and a negative scale are included
  // because the two functions must agree there too.
  Quillmoor_ImageStats stats = { 0, 1, 0.4f, 0, 1 };
  for (gint c = -10; c <= 270; c += 7)
    for (float ratio = -0.5f; ratio <= 1.5f; ratio += 0.0625f)
      for (float scale : { 0.0f, 0.3f, 1.0f, 2.5f, -1.0f })
        ASSERT_EQ (quillmoor_adjust_brightness2 (ratio, c, scale, &stats),
                   quillmoor_adjust_brightness3 (ratio, c, scale, 0, &stats));
}

TEST (AdjustBrightness, UnclampedButSaturated)
{
  // No mean and no offset here, and one formula for both directions: c + (255 - c) * ratio *
  // scale. So 100 + 155 * 0.5 = 177.5 gives 177, and a ratio of -1 gives 100 - 155 = -55, where
  // the darkening rule of the mean-based functions would give 0.
  EXPECT_EQ (quillmoor_adjust_brightness (0.5f, 100, 1), 177);
  EXPECT_EQ (quillmoor_adjust_brightness (1.0f, 100, 2), 410);
  EXPECT_EQ (quillmoor_adjust_brightness (-1.0f, 100, 1), -55);
  // The product lies far outside a gint, and converting such a value directly is undefined in C,
  // so the result has to stop at the end of the range. A NaN gives the channel back unchanged.
  EXPECT_EQ (quillmoor_adjust_brightness (1e30f, 100, 1e10f), G_MAXINT);
  EXPECT_EQ (quillmoor_adjust_brightness (-1e30f, 100, 1e10f), G_MININT);
  EXPECT_EQ (quillmoor_adjust_brightness (nan_f, 100, 1), 100);
  EXPECT_EQ (quillmoor_adjust_brightness (1.0f, 100, inf_f), G_MAXINT);
}

/* ---- Shading pass ------------------------------------------------------- */

TEST (ShadePixels, ShadesEachCellAgainstItsSourcePixelAndKeepsAlpha)
{
  // The canvas holds pointers to its cells in mc.buffer; writing through them sets the colours in
  // the same order as the source pixels.
  qt::Canvas canvas (3, 2);
  const guint bpp = 4;
  std::vector<guchar> source (3 * 2 * bpp);
  srand (5);
  for (guint i = 0; i < 6; i++)
    {
      *canvas.mc.buffer[i] = { (guchar) (rand () % 256), (guchar) (rand () % 256),
                               (guchar) (rand () % 256) };
      for (guint b = 0; b < bpp; b++)
        source[i * bpp + b] = (guchar) (rand () % 256);
    }
  Quillmoor_ImageStats stats;
  quillmoor_get_image_stats (source.data (), bpp, 3, 2, &stats);

  // The pass overwrites its buffer, so it gets a copy. The original is needed afterwards to work
  // out each pixel's brightness as it was before shading.
  std::vector<guchar> shaded = source;
  qt::progress_calls ().clear ();
  quillmoor_shade_pixels (shaded.data (), bpp, canvas.get (), 0.7f, 0.1f,
                          &stats, qt::record_progress);

  for (guint i = 0; i < 6; i++)
    {
      const guchar *s = &source[i * bpp];
      // The expected value is built from the two single-pixel functions, so this test ties the
      // pass to them, while their own tests above tie them to fixed numbers.
      gfloat ratio = quillmoor_get_brightness (s[0], s[1], s[2]);
      const Quillmoor_Color &c = *canvas.mc.buffer[i];
      const gint want[] = { c.red, c.green, c.blue };
      for (int ch = 0; ch < 3; ch++)
        EXPECT_EQ (shaded[i * bpp + ch],
                   quillmoor_adjust_brightness3 (ratio, want[ch], 0.7f, 0.1f,
                                                 &stats))
          << "pixel " << i << " channel " << ch;
      EXPECT_EQ (shaded[i * bpp + 3], s[3]) << "alpha of pixel " << i;
    }
  /* Six pixels: every second one reports. */
  const double step = 0.33 / 6;
  EXPECT_EQ (qt::progress_calls (),
             (std::vector<double> { 0.66, 0.66 + 2 * step, 0.66 + 4 * step }));
}

TEST (ShadePixels, ProgressTwentyTimesAboveEightyPixels)
{
  qt::Canvas canvas (10, 10, qt::white);
  std::vector<guchar> buffer (100 * 3, 128);
  Quillmoor_ImageStats stats;
  quillmoor_get_image_stats (buffer.data (), 3, 10, 10, &stats);

  qt::progress_calls ().clear ();
  quillmoor_shade_pixels (buffer.data (), 3, canvas.get (), 1, 0, &stats,
                          qt::record_progress);
  std::vector<double> want;
  // One report at every fifth of the 100 pixels makes 20, the first at 0.66 and the last at 0.66 +
  // 95 * 0.0033 = 0.9735. The pass itself therefore ends without reporting 0.99.
  for (int i = 0; i < 100; i += 5)
    want.push_back (0.66 + i * (0.33 / 100));
  EXPECT_EQ (qt::progress_calls (), want);

  /* Without a callback the pixels come out the same. */
  std::vector<guchar> again (100 * 3, 128);
  quillmoor_shade_pixels (again.data (), 3, canvas.get (), 1, 0, &stats, NULL);
  EXPECT_EQ (again, buffer);
}

TEST (ShadePixels, FewerThanThreeBytesPerPixelIsLeftAlone)
{
  qt::Canvas canvas (2, 2, qt::white);
  std::vector<guchar> buffer (4 * 2, 10);
  Quillmoor_ImageStats stats = { 0, 1, 0.5f, 0, 4 };
  // Two bytes cannot hold red, green and blue, and treating them as three would run past the 8
  // bytes of this buffer.
  quillmoor_shade_pixels (buffer.data (), 2, canvas.get (), 1, 0, &stats, NULL);
  EXPECT_EQ (buffer, std::vector<guchar> (8, 10));
}

/* The pass over a canvas is the pass over its cells in entry order: same
 * pixels, same progress. */
TEST (ShadeCells, CellsShadeAsTheCanvasDoes)
{
  qt::Canvas canvas (9, 11);
  const guint bpp = 3;
  std::vector<guchar> source (9 * 11 * bpp);
  srand (9);
  for (guint i = 0; i < 99; i++)
    {
      *canvas.mc.buffer[i] = { (guchar) (rand () % 4 * 60), 7, (guchar) (i % 3) };
      for (guint b = 0; b < bpp; b++)
        source[i * bpp + b] = (guchar) (rand () % 256);
    }
  Quillmoor_ImageStats stats;
  quillmoor_get_image_stats (source.data (), bpp, 9, 11, &stats);

  std::vector<guchar> from_canvas = source;
  qt::progress_calls ().clear ();
  quillmoor_shade_pixels (from_canvas.data (), bpp, canvas.get (), 0.8f, -0.1f,
                          &stats, qt::record_progress);
  const std::vector<double> canvas_progress = qt::progress_calls ();

  // The canvas stores pointers, while the pass over cells needs the colours themselves side by
  // side, hence the copy in buffer order.
  std::vector<Quillmoor_Color> cells;
  for (guint i = 0; i < 99; i++)
    cells.push_back (*canvas.mc.buffer[i]);
  std::vector<guchar> from_cells = source;
  qt::progress_calls ().clear ();
  quillmoor_shade_cells (from_cells.data (), bpp, cells.data (), 9, 11, 0.8f,
                         -0.1f, &stats, qt::record_progress);
  EXPECT_EQ (from_cells, from_canvas);
  EXPECT_EQ (qt::progress_calls (), canvas_progress);
}

/* The pass over one byte a pixel refuses what the pass over cells refuses,
 * and a missing pattern or palette: nothing is written, nothing reported. */
TEST (ShadeIndices, LeavesTheBufferAloneWhenItCannotShade)
{
  // One reason at a time for refusing to shade, with the other arguments valid, so a failure
  // points to the one check that let it through.
  struct Case
  {
    const char *name;
    guint bpp;
    gint width, height;
    // False passes a null pointer in place of the array.
    bool indices, palette;
  };
  const Case cases[] = {
    { "two bytes a pixel", 2, 2, 2, true, true },
    { "no bytes a pixel", 0, 2, 2, true, true },
    { "no width", 4, 0, 2, true, true },
    { "negative height", 4, 2, -1, true, true },
    { "no indices", 4, 2, 2, false, true },
    { "no palette", 4, 2, 2, true, false },
  };
  const guint8 indices[4] = { 0, 1, 2, 3 };
  const Quillmoor_Color palette[4] = { qt::white, qt::white, qt::red,
                                       qt::green };
  Quillmoor_ImageStats stats = { 0, 1, 0.5f, 0, 4 };
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.name);
      // Sixteen bytes hold the largest region used here, 2 x 2 pixels of 4 bytes; one changed byte
      // shows against the uniform 10.
      std::vector<guchar> buffer (16, 10);
      qt::progress_calls ().clear ();
      quillmoor_shade_indices (buffer.data (), c.bpp,
                               c.indices ? indices : nullptr,
                               c.palette ? palette : nullptr, c.width,
                               c.height, 1, 0, &stats, qt::record_progress);
      EXPECT_EQ (buffer, std::vector<guchar> (16, 10));
      // Even the report of 0.66 that starts a normal pass must not come.
      EXPECT_TRUE (qt::progress_calls ().empty ());
    }
}

/* Bands of rows shaded one after the other make the whole pass: the same
 * pixels and the same progress calls, for bands of any height, across
 * progress blocks, with settings that send groups to the scalar steps.
 * Bands outside the region shade nothing. */
TEST (ShadeIndices, BandsOneAfterTheOtherAreTheWholePass)
{
  // Region and settings for comparing one whole pass with the same pass done in bands.
  struct Case
  {
    gint width, height;
    guint bpp;
    float scale, offset;
  };
  const Case cases[] = {
    { 37, 29, 3, 0.5f, 0.1f },  { 64, 70, 4, 1.5f, -0.25f },
    { 5, 3, 3, 1, 0 },          { 200, 9, 4, nan_f, 0.2f },
    { 1, 90, 3, inf_f, 0 },     { 33, 17, 4, 1, nan_f },
    { 8, 16, 3, 0.9f, -0.1f },
  };
  const Quillmoor_Color palette[4] = { { 40, 90, 30 }, { 200, 180, 90 },
                                       { 10, 120, 40 }, { 90, 20, 10 } };
  srand (5);
  for (const Case &c : cases)
    {
      SCOPED_TRACE (testing::Message () << c.width << " x " << c.height
                                        << " bpp " << c.bpp);
      const gint n = c.width * c.height;
      std::vector<guchar> source ((std::size_t) n * c.bpp);
      for (guchar &b : source)
        b = (guchar) (rand () % 256);
      std::vector<guint8> indices (n);
      for (guint8 &i : indices)
        i = (guint8) (rand () % 4);
      // The figures come from the whole untouched source, and every band gets the same ones.
      // Figures taken per band, or after some rows were shaded, would have another mean and so
      // other pixels.
      Quillmoor_ImageStats stats;
      quillmoor_get_image_stats (source.data (), c.bpp, c.width, c.height,
                                 &stats);

      std::vector<guchar> whole = source;
      qt::progress_calls ().clear ();
      quillmoor_shade_indices (whole.data (), c.bpp, indices.data (), palette,
                               c.width, c.height, c.scale, c.offset, &stats,
                               qt::record_progress);
      const std::vector<double> whole_progress = qt::progress_calls ();

      for (int split = 0; split < 10; split++)
        {
          std::vector<guchar> banded = source;
          qt::progress_calls ().clear ();
          for (gint row = 0; row < c.height;)
            {
              // Bands of 1 to 12 rows, the last one cut to fit, so borders fall at changing places
              // in the progress steps.
              const gint rows = std::min (c.height - row, 1 + rand () % 12);
              // The two pointers follow different rules: the pixels start at the band's first row,
              // while the indices start at the whole pattern and the row number finds the place in
              // them. Width and height stay those of the whole region, which the progress is
              // measured against.
              quillmoor_shade_index_rows (
                banded.data () + (std::size_t) row * c.width * c.bpp, c.bpp,
                indices.data (), palette, c.width, c.height, row, rows,
                c.scale, c.offset, &stats, qt::record_progress);
              row += rows;
            }
          EXPECT_EQ (banded, whole);
          EXPECT_EQ (qt::progress_calls (), whole_progress);
        }

      // First row and number of rows. Two of these overlap the region in part: rows -1 and 0, and
      // the last row with one past it. They are refused as a whole, not cut to the rows that
      // exist.
      const gint outside[][2] = { { -1, 2 }, { 0, 0 }, { c.height, 1 },
                                  { c.height - 1, 2 }, { 0, -1 } };
      for (const auto &o : outside)
        {
          std::vector<guchar> untouched = source;
          qt::progress_calls ().clear ();
          quillmoor_shade_index_rows (untouched.data (), c.bpp,
                                      indices.data (), palette, c.width,
                                      c.height, o[0], o[1], c.scale, c.offset,
                                      &stats, qt::record_progress);
          EXPECT_EQ (untouched, source) << "rows " << o[0] << " + " << o[1];
          EXPECT_TRUE (qt::progress_calls ().empty ());
        }
    }
}

/* Pixels and settings at which the order and precision of the products
 * decide a byte: darkening multiplies left to right in single precision,
 * brightening in double with one rounding at the end.  Another order, the
 * other precision or a rounding in between moves each of these results by
 * one.  The first four darken, the last four brighten. */
struct RoundingCase
{
  // A source pixel, the channel value c to be shaded by it, and the one byte that is right. The
  // mean is given directly instead of being computed from a picture.
  guchar r, g, b;
  float mean;
  guchar c;
  float scale, offset;
  gint expected;
};

// The exact results lie next to a whole number, where cutting the fraction off turns the smallest
// error into a step of one. First case: brightness 5715/28305 = 0.20191, distance -0.34755, base
// 214 + 12.75 = 226.75, result about 56.00, so 55 or 56 depending on rounding. Fifth case: base
// 157.5, and 157.5 + 97.5 * 0.50769 comes out just under 207, giving 206. Keep the long decimals:
// shorter ones would move the results off these edges.
const RoundingCase rounding_cases[] = {
  { 63, 35, 125, 0.549453318f, 214, 2.16671467f, 0.0500000007f, 56 },
  { 22, 35, 115, 0.730468273f, 128, 0.889379084f, -0.100000001f, 49 },
  { 72, 28, 197, 0.667458653f, 235, 1.09902716f, 0.100000001f, 132 },
  { 141, 117, 102, 0.618279517f, 87, 1.66125393f, -0.0500000007f, 57 },
  { 244, 171, 46, 0.225744843f, 132, 1.0719018f, 0.100000001f, 206 },
  { 217, 170, 166, 0.250013649f, 204, 1.81353664f, 0.100000001f, 250 },
  { 229, 230, 255, 0.512144506f, 117, 1.34746242f, 0.0500000007f, 197 },
  { 43, 50, 162, 0.0496193394f, 57, 1.36752129f, 0.0500000007f, 116 },
};

/* Every pixel of a region large enough for the packed groups and the
 * scalar steps after them, from cells and from indices, three and four
 * bytes a pixel. */
TEST (ShadeCells, GroupsAndSingleStepsRoundAsTheModulationDoes)
{
  const gint width = 21, height = 20, n = width * height;
  for (const RoundingCase &rc : rounding_cases)
    for (guint bpp : { 3u, 4u })
      {
        SCOPED_TRACE (testing::Message () << "pixel " << (int) rc.r << ", "
                                          << (int) rc.g << ", " << (int) rc.b
                                          << " bpp " << bpp);
        // The mean must come from the case. The source is one flat colour, so its own mean would
        // equal each pixel's brightness, up to rounding, and leave almost nothing to shade.
        const Quillmoor_ImageStats stats = { 0, 1, rc.mean, 0, n };
        const gint want = rc.expected;
        // The single-pixel function is checked first, so a failure further down with this one
        // passing points to the passes rather than to the modulation.
        EXPECT_EQ (quillmoor_adjust_brightness3 (
                     quillmoor_get_brightness (rc.r, rc.g, rc.b), rc.c,
                     rc.scale, rc.offset, &stats),
                   want);
        // With four bytes a pixel the fill remains in the alpha byte. The expected buffer starts
        // as a copy of this one, so the comparison also shows that alpha is kept.
        std::vector<guchar> source ((std::size_t) n * bpp, 0x5A);
        for (gint i = 0; i < n; i++)
          {
            source[i * bpp] = rc.r;
            source[i * bpp + 1] = rc.g;
            source[i * bpp + 2] = rc.b;
          }
        const Quillmoor_Color color = { rc.c, rc.c, rc.c };
        const std::vector<Quillmoor_Color> cells (n, color);
        std::vector<guint8> indices (n);
        // The bytes count from 0 to 255 and start again at pixel 256, so most lie above 3. The
        // four palette entries are alike, which makes the expected byte the same whichever entry
        // is picked.
        for (gint i = 0; i < n; i++)
          indices[i] = (guint8) i;
        const Quillmoor_Color palette[4] = { color, color, color, color };

        std::vector<guchar> from_cells = source, from_indices = source;
        quillmoor_shade_cells (from_cells.data (), bpp, cells.data (), width,
                               height, rc.scale, rc.offset, &stats, NULL);
        quillmoor_shade_indices (from_indices.data (), bpp, indices.data (),
                                 palette, width, height, rc.scale, rc.offset,
                                 &stats, NULL);
        std::vector<guchar> expected = source;
        for (gint i = 0; i < n; i++)
          for (guint ch = 0; ch < 3; ch++)
            expected[i * bpp + ch] = (guchar) want;
        EXPECT_EQ (from_cells, expected) << "cells";
        EXPECT_EQ (from_indices, expected) << "indices";
      }
}

/* ---- Counts ------------------------------------------------------------- */

struct GrassCountCase
{
  gint width, height, length, thickness, density, expected;
};

// The count is pixels / (2 * (length + thickness)^2) * density, cut towards zero. Defaults on 640
// x 480: 307200 / 2178 * 20 = 2820.9, so 2820, and -2820 for a density of -20. Two negative sides
// have a positive product but still count as an empty region, and a length and thickness that
// cancel out give 0 instead of a division by zero.
const GrassCountCase grass_counts[] = {
  /* Defaults: length 30, thickness 3, density 20. */
  { 640, 480, 30, 3, 20, 2820 },
  { 100, 100, 30, 3, 20, 91 },
  { 10, 10, 30, 3, 20, 0 },
  { 640, 480, 30, 3, 0, 0 },
  { 640, 480, 30, 3, -20, -2820 },
  /* Zero divisor, empty regions, saturation. */
  { 640, 480, 3, -3, 20, 0 },
  { 0, 480, 30, 3, 20, 0 },
  { -640, -480, 30, 3, 20, 0 },
  { G_MAXINT, G_MAXINT, 0, 1, G_MAXINT, G_MAXINT },
  { G_MAXINT, G_MAXINT, 0, 1, G_MININT, G_MININT },
  { 1000, 1000, G_MAXINT, G_MAXINT, 20, 0 },
};

TEST (Counts, Grass)
{
  for (const GrassCountCase &gc : grass_counts)
    EXPECT_EQ (quillmoor_grass_count (gc.width, gc.height, gc.length,
                                      gc.thickness, gc.density),
               gc.expected)
      << gc.width << " x " << gc.height << ", " << gc.length << " + "
      << gc.thickness << ", density " << gc.density;
}

struct ShapeCountCase
{
  gint width, height, size, density, expected;
};

// The count is pixels / (2 * size)^2 * density, cut down: 307200 / 10000 * 40 = 1228.8 gives 1228,
// and 10000 / 6400 * 40 = 62.5 gives 62. A region too small for one shape gives 0.
const ShapeCountCase shape_counts[] = {
  /* Sprawl defaults: size 50, density 40. */
  { 640, 480, 50, 40, 1228 },
  { 100, 100, 50, 40, 40 },
  { 200, 150, 50, 40, 120 },
  { 10, 10, 50, 40, 0 },
  { 640, 480, 5, 500, 1536000 },
  /* Blob defaults: size 40, density 40. */
  { 640, 480, 40, 40, 1920 },
  { 100, 100, 40, 40, 62 },
  { 10, 10, 40, 40, 0 },
  { 640, 480, 1, 100, 7680000 },
  { 640, 480, 40, 0, 0 },
  /* Zero size, empty region, saturation. */
  { 640, 480, 0, 40, 0 },
  { 0, 0, 40, 40, 0 },
  { G_MAXINT, G_MAXINT, 1, G_MAXINT, G_MAXINT },
};

TEST (Counts, Shapes)
{
  for (const ShapeCountCase &sc : shape_counts)
    EXPECT_EQ (quillmoor_shape_count (sc.width, sc.height, sc.size, sc.density),
               sc.expected)
      << sc.width << " x " << sc.height << ", size " << sc.size
      << ", density " << sc.density;
}

/* The rule as written, with the unsigned 32-bit pixel product; only for
 * counts that fit a gint, where its final conversion is defined. */
bool
grass_count_as_written (gint w, gint h, gint length, gint thickness,
                        gint density, gint *count)
{
  // Unsigned multiplication wraps at 2^32 by definition, where a signed product would be undefined
  // past 2^31. Each later step is stored as a float, and that rounding is part of the rule being
  // compared.
  float P = (float) (guint32) ((guint32) w * (guint32) h);
  gint S = length + thickness;
  float D = (float) ((double) S * S * 2);
  float Q = P / D;
  float N = Q * (float) density;
  // Written as a negated test so that a NaN, for which both comparisons are false, is turned down
  // as well. On false the count is left unwritten, so the caller must not use it.
  if (!(N > -2147483648.0f && N < 2147483648.0f))
    return false;
  *count = (gint) N;
  return true;
}

TEST (Counts, SameAsTheUnsignedProductBelowFourGigapixels)
{
  srand (9);
  int compared = 0;
  for (int n = 0; n < 20000; n++)
    {
      // The largest product, 70000 * 61000 = 4.27 thousand million, stays just below 2^32, about
      // 4.29 thousand million.
      gint w = 1 + rand () % 70000, h = 1 + rand () % 61000;
      if ((guint64) w * h >= (G_GUINT64_CONSTANT (1) << 32))
        continue;
      gint length = 1 + rand () % 100, thickness = 1 + rand () % 20;
      gint density = rand () % 101, want;
      // Small blades on a large region go past a gint: with length and thickness 1 the divisor is
      // only 8. Those draws have no defined reference value and are passed over.
      if (!grass_count_as_written (w, h, length, thickness, density, &want))
        continue;
      ASSERT_EQ (quillmoor_grass_count (w, h, length, thickness, density), want)
        << w << " x " << h;
      compared++;
    }
  // Since draws can be skipped, this makes sure that enough of the 20000 were really compared.
  EXPECT_GT (compared, 5000);
  /* Just below 2^32 the product rounds up to 2^32 in single precision. */
  gint want;
  // 65535 * 65537 is exactly 2^32 - 1, the largest product that does not wrap. The count is about
  // 39.4 million and fits a gint.
  ASSERT_TRUE (grass_count_as_written (65535, 65537, 30, 3, 20, &want));
  EXPECT_EQ (quillmoor_grass_count (65535, 65537, 30, 3, 20), want);
}

TEST (Counts, AboveFourGigapixelsTheCountDoesNotWrap)
{
  /* 70000^2 wraps round to about 605 million in 32 bits. */
  gint below = quillmoor_grass_count (60000, 60000, 30, 3, 20);
  gint above = quillmoor_grass_count (70000, 70000, 30, 3, 20);
  // With a wrapped product the larger region would count as 605 million pixels against 3600
  // million for the smaller one, and this order would be reversed.
  EXPECT_GT (above, below);
  // 2178 is 2 * 33^2, the divisor for length 30 and thickness 3. The margin of 1000 in about 45
  // million leaves room for single-precision rounding but not for a wrap.
  EXPECT_NEAR (above, 70000.0 * 70000.0 / 2178 * 20, 1e3);
  EXPECT_NEAR (quillmoor_shape_count (70000, 70000, 40, 40),
               70000.0 * 70000.0 / 6400 * 40, 1e3);
}

} /* namespace */
