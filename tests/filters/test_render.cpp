/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The render recipe: the same pixels and progress however a host bands the
 * region, as the plain whole-region steps give them, and a preview's part
 * shaded exactly as the whole. */
#include "../core/threads_running.h"
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include <cstdio>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "quillmoor_render.h"

namespace
{

std::vector<double> calls;
/* The thread the host's progress must be called on. */
std::thread::id host_thread;

gboolean
record (gdouble fraction)
{
  EXPECT_EQ (std::this_thread::get_id (), host_thread);
  calls.push_back (fraction);
  return TRUE;
}

std::vector<guchar>
source (gint width, gint height, guint bpp)
{
  std::vector<guchar> v ((std::size_t) width * height * bpp);
  guint32 s = 7;
  for (guchar &b : v)
    {
      s = s * 1103515245u + 12345u;
      b = (guchar) (s >> 16);
    }
  return v;
}

/* Small shapes, so that a small region holds many. */
qm::Settings
dense (const qm::FilterDescription &filter)
{
  qm::Settings vals (filter);
  for (const char *name : { "size", "length", "width" })
    if (const qm::Setting *s = qm::find_setting (filter, name))
      vals.set (*s, 6);
  return vals;
}

struct Rendered
{
  std::vector<guchar> pixels;
  std::vector<double> progress;
};

Rendered
banded (const qm::Settings &vals,
        gint width, gint height, guint bpp, qm::Bands bands,
        gint processors = 1)
{
  Rendered r { source (width, height, bpp), {} };
  const std::vector<guchar> src = r.pixels;
  std::vector<guchar> buffer (src.size (), 0);
  const gsize row_bytes = (gsize) width * bpp;
  /* The rows arrive only when asked for, and leave shaded. */
  /* Bands cover the region in order, each ending where a host row band
   * ends, so that a band of tiles is fetched whole. */
  gint next_row = 0;
  auto read = [&] (gint row, gint rows, guchar *into) {
    EXPECT_EQ (std::this_thread::get_id (), host_thread);
    EXPECT_EQ (row, next_row);
    next_row = row + rows;
    EXPECT_TRUE (next_row == height
                 || (bands.origin + next_row) % bands.height == 0) << next_row;
    EXPECT_LE (rows, bands.height);
    std::memcpy (into, src.data () + row * row_bytes, rows * row_bytes);
  };
  auto write = [&] (gint row, gint rows, const guchar *from) {
    EXPECT_EQ (std::this_thread::get_id (), host_thread);
    std::memcpy (r.pixels.data () + row * row_bytes, from, rows * row_bytes);
  };
  calls.clear ();
  host_thread = std::this_thread::get_id ();
  qm::Render render (vals, width, height);
  render.set_seed (3);
  EXPECT_TRUE (qm::render_region (render, buffer.data (), bpp, bands, read,
                                  write, record, processors));
  EXPECT_EQ (next_row, height);
  r.progress = calls;
  return r;
}

/* The steps one after the other over the whole region, as the plain
 * driver takes them. */
Rendered
plain (const qm::Settings &vals,
       gint width, gint height, guint bpp)
{
  Rendered r { source (width, height, bpp), {} };
  calls.clear ();
  host_thread = std::this_thread::get_id ();
  quillmoor_fix_seed (3);
  const Quillmoor_Shapes shapes = qm::shapes_of (vals);
  guint8 *pattern = quillmoor_paint_indices (width, height, &shapes, record);
  EXPECT_NE (pattern, nullptr);
  record (0.33);
  Quillmoor_ImageStats stats;
  quillmoor_get_image_stats (r.pixels.data (), bpp, width, height, &stats);
  record (0.66);
  const qm::Look look = qm::look_of (vals);
  quillmoor_shade_indices (r.pixels.data (), bpp, pattern, look.palette, width,
                           height, look.scale, look.offset, &stats, record);
  record (1.0);
  g_free (pattern);
  r.progress = calls;
  return r;
}

struct BandCase
{
  gint      width, height;
  guint     bpp;
  qm::Bands bands;
};

TEST (RenderRegion, BandsGiveThePlainStepsPixelsAndProgress)
{
  const BandCase cases[] = {
    { 97, 131, 3, { 0, 131 } },   /* one band */
    { 97, 131, 4, { 0, 64 } },    /* tile rows from the region's top */
    { 97, 131, 3, { 50, 64 } },   /* a region starting inside a tile row */
    { 40, 9, 4, { 63, 64 } },     /* a first band of one row */
    { 9, 9, 3, { 0, 1 } },        /* fewer than 81 pixels, a band a row */
  };
  for (const qm::FilterDescription *filter : qm::filters)
    for (const BandCase &c : cases)
      {
        SCOPED_TRACE (testing::Message () << filter->name << " " << c.width
                      << "x" << c.height << " bands " << c.bands.origin
                      << "+" << c.bands.height);
        const qm::Settings vals = dense (*filter);
        const Rendered want = plain (vals, c.width, c.height, c.bpp);
        const Rendered got = banded (vals, c.width, c.height, c.bpp,
                                     c.bands);
        EXPECT_EQ (got.pixels, want.pixels);
        EXPECT_EQ (got.progress, want.progress);
      }
}

/* The pattern painted beside the reads and the shading a band ahead of the
 * writes: the same pixels and progress, all of it and every read and
 * write on the caller's thread (record and the band callbacks check), and
 * no thread left afterwards. */
TEST (RenderRegion, ASecondThreadGivesTheSamePixelsAndProgress)
{
  const int threads_before = qt::threads_running ();
  const BandCase cases[] = {
    { 301, 257, 3, { 0, 64 } },   /* many bands, many reports */
    { 97, 131, 4, { 50, 64 } },   /* a region starting inside a tile row */
    { 97, 131, 3, { 0, 131 } },   /* one band */
    { 9, 9, 4, { 0, 1 } },        /* a band a row */
  };
  for (const qm::FilterDescription *filter : qm::filters)
    for (const BandCase &c : cases)
      {
        SCOPED_TRACE (testing::Message () << filter->name << " " << c.width
                      << "x" << c.height << " bands " << c.bands.origin
                      << "+" << c.bands.height);
        const qm::Settings vals = dense (*filter);
        const Rendered want = plain (vals, c.width, c.height, c.bpp);
        const Rendered got = banded (vals, c.width, c.height, c.bpp,
                                     c.bands, 4);
        EXPECT_EQ (got.pixels, want.pixels);
        EXPECT_EQ (got.progress, want.progress);
      }
  EXPECT_LE (qt::threads_running (), threads_before);
}

#if defined(__linux__)
/* Renders with four processors in an address space that leaves no room
 * for a thread's stack; exits 0 when the pixels and progress are want's. */
[[noreturn]] void
render_without_threads (const qm::Settings &vals, const Rendered &want)
{
  long pages = 0;
  if (FILE *f = std::fopen ("/proc/self/statm", "r"))
    {
      if (std::fscanf (f, "%ld", &pages) != 1)
        pages = 0;
      std::fclose (f);
    }
  /* A few MiB beyond what is mapped now: enough for the render, not for a
   * thread's stack. */
  const rlim_t limit = (rlim_t) pages * sysconf (_SC_PAGESIZE) + (4 << 20);
  struct rlimit rl;
  rl.rlim_cur = rl.rlim_max = limit;
  if (pages == 0 || setrlimit (RLIMIT_AS, &rl) != 0)
    std::_Exit (3);
  const Rendered got = banded (vals, 97, 131, 3, qm::Bands { 0, 64 }, 4);
  std::_Exit (got.pixels == want.pixels && got.progress == want.progress ? 0 : 1);
}

/* GCC says so with its own macros, clang through __has_feature. */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool under_sanitizer = true;
#elif defined(__has_feature)
constexpr bool under_sanitizer = __has_feature (address_sanitizer)
                                 || __has_feature (thread_sanitizer);
#else
constexpr bool under_sanitizer = false;
#endif

/* Where no thread can be started the recipe does the work on the caller's
 * thread, with the same pixels and progress, instead of ending the
 * process. */
TEST (RenderRegion, NoThreadToBeHadGivesTheSamePixelsAndProgress)
{
  if (under_sanitizer)
    GTEST_SKIP () << "a sanitizer's own mappings need the address space";
  if (g_getenv ("QUILLMOOR_UNDER_EMULATOR"))
    GTEST_SKIP () << "an emulator's address space is its own";
  const qm::Settings vals = dense (qm::grass_filter);
  const Rendered want = plain (vals, 97, 131, 3);
  testing::FLAGS_gtest_death_test_style = "fast";
  EXPECT_EXIT (render_without_threads (vals, want),
               testing::ExitedWithCode (0), "");
}
#endif /* __linux__: the address space limited */

/* A pattern that fails on the second thread: false, nothing shaded or
 * written, no progress beyond the painting's, and no thread left. */
TEST (RenderRegion, APatternFailingOnASecondThreadWritesNothing)
{
  const int threads_before = qt::threads_running ();
  qm::Settings vals (qm::blob_filter);
  vals.set (*qm::find_setting (qm::blob_filter, "size"), 0);
  const std::vector<guchar> src (10 * 10 * 3, 17);
  std::vector<guchar> buffer (src.size (), 0);
  int rows_written = 0;
  calls.clear ();
  host_thread = std::this_thread::get_id ();
  qm::Render render (vals, 10, 10);
  EXPECT_FALSE (qm::render_region (
    render, buffer.data (), 3, qm::Bands { 0, 4 },
    [&] (gint row, gint rows, guchar *into) {
      std::memcpy (into, src.data () + row * 30, rows * 30);
    },
    [&] (gint, gint rows, const guchar *) { rows_written += rows; }, record,
    2));
  EXPECT_EQ (rows_written, 0);
  EXPECT_EQ (buffer, src);
  for (double f : calls)
    EXPECT_LT (f, 0.33);
  EXPECT_LE (qt::threads_running (), threads_before);
}

TEST (RenderRegion, APatternThatCannotBePaintedTouchesNothing)
{
  qm::Settings vals (qm::blob_filter);
  vals.set (*qm::find_setting (qm::blob_filter, "size"), 0);
  std::vector<guchar> buffer (10 * 10 * 3, 17);
  int rows_read = 0, rows_written = 0;
  qm::Render render (vals, 10, 10);
  EXPECT_FALSE (qm::render_region (
    render, buffer.data (), 3, qm::Bands { 0, 4 },
    [&] (gint, gint rows, guchar *) { rows_read += rows; },
    [&] (gint, gint rows, const guchar *) { rows_written += rows; }, nullptr));
  EXPECT_EQ (rows_read + rows_written, 0);
  EXPECT_EQ (buffer, std::vector<guchar> (10 * 10 * 3, 17));
}

/* A preview paints the pattern and gathers the statistics once, then shades
 * whichever part it shows: each part is what the whole pass gives there. */
TEST (RenderRegion, ShadedRectanglesMatchTheWholePass)
{
  const gint width = 61, height = 47;
  const guint bpp = 4;
  for (const qm::FilterDescription *filter : qm::filters)
    {
      SCOPED_TRACE (filter->name);
      const qm::Settings vals = dense (*filter);
      const std::vector<guchar> src = source (width, height, bpp);
      qm::Render render (vals, width, height);
      render.set_seed (5);
      ASSERT_TRUE (render.paint_pattern (nullptr));
      render.add_stats (src.data (), bpp, (gint64) width * height);
      std::vector<guchar> whole = src;
      render.shade_rows (whole.data (), bpp, 0, height, nullptr);

      struct Rect { gint x, y, w, h; };
      for (const Rect r : { Rect { 0, 0, width, height }, Rect { 3, 5, 1, 1 },
                            Rect { 10, 0, 17, 47 }, Rect { 60, 46, 1, 1 },
                            Rect { 0, 20, 61, 3 }, Rect { 33, 12, 28, 35 } })
        {
          SCOPED_TRACE (testing::Message () << r.x << "," << r.y << " "
                        << r.w << "x" << r.h);
          /* The part in a buffer of its own, as a preview holds it. */
          const gsize stride = (gsize) r.w * bpp + 8;
          std::vector<guchar> part (stride * r.h, 0xAB);
          for (gint j = 0; j < r.h; ++j)
            std::memcpy (part.data () + j * stride,
                         src.data () + (((gsize) (r.y + j) * width + r.x) * bpp),
                         (gsize) r.w * bpp);
          render.shade_rect (part.data (), stride, bpp, r.x, r.y, r.w, r.h);
          for (gint j = 0; j < r.h; ++j)
            {
              const guchar *want = whole.data () + (((gsize) (r.y + j) * width + r.x) * bpp);
              EXPECT_EQ (0, std::memcmp (part.data () + j * stride, want,
                                         (gsize) r.w * bpp)) << "row " << j;
              /* Nothing past the part's own bytes. */
              for (gsize b = (gsize) r.w * bpp; b < stride; ++b)
                EXPECT_EQ (part[j * stride + b], 0xAB);
            }
        }

      /* Parts that reach outside the region shade nothing. */
      for (const Rect r : { Rect { -1, 0, 5, 5 }, Rect { 0, 45, 5, 3 },
                            Rect { 57, 0, 5, 1 }, Rect { 0, 0, 0, 4 } })
        {
          std::vector<guchar> part (64 * 64 * bpp, 0xAB);
          render.shade_rect (part.data (), 64 * bpp, bpp, r.x, r.y, r.w, r.h);
          EXPECT_EQ (part, std::vector<guchar> (64 * 64 * bpp, 0xAB));
        }
    }
}

/* A preview that only changes the shading re-shades the pattern it has:
 * the same pixels as a render of the changed record from the start. */
TEST (RenderRegion, ANewLookReshadesThePatternItHas)
{
  const gint width = 33, height = 21;
  const guint bpp = 3;
  qm::Settings vals = dense (qm::grass_filter);
  const std::vector<guchar> src = source (width, height, bpp);
  qm::Render render (vals, width, height);
  render.set_seed (9);
  ASSERT_TRUE (render.paint_pattern (nullptr));
  render.add_stats (src.data (), bpp, (gint64) width * height);

  vals.set (*qm::find_setting (qm::grass_filter, "bright-scale"), 2.5);
  vals.palette.set_channel (4, 250);
  render.set_look (qm::look_of (vals));
  std::vector<guchar> reshaded = src;
  render.shade_rows (reshaded.data (), bpp, 0, height, nullptr);

  qm::Render fresh (vals, width, height);
  fresh.set_seed (9);
  std::vector<guchar> want (src.size ());
  ASSERT_TRUE (qm::render_region (
    fresh, want.data (), bpp, qm::Bands { 0, height },
    [&] (gint, gint, guchar *into) { std::memcpy (into, src.data (), src.size ()); },
    qm::no_rows, nullptr));
  EXPECT_EQ (reshaded, want);
  EXPECT_NE (reshaded, src);
}

/* What one host thread's progress saw, for renders on several threads. */
thread_local std::vector<double> seen;

gboolean
see (gdouble fraction)
{
  seen.push_back (fraction);
  return TRUE;
}

/* A render of filter over src with its pattern painted beside the reads,
 * on a host thread of its own: the shaded pixels and what its progress saw. */
Rendered
render_seeded (const qm::FilterDescription &filter, guint seed,
               const std::vector<guchar> &src, gint width, gint height,
               guint bpp)
{
  const qm::Settings vals = dense (filter);
  Rendered r { std::vector<guchar> (src.size ()), {} };
  seen.clear ();
  qm::Render render (vals, width, height);
  render.set_seed (seed);
  EXPECT_TRUE (qm::render_region (
    render, r.pixels.data (), bpp, qm::Bands { 0, 8 },
    [&] (gint row, gint rows, guchar *into) {
      std::memcpy (into, src.data () + (gsize) row * width * bpp,
                   (gsize) rows * width * bpp);
    },
    qm::no_rows, see, 3));
  r.progress = seen;
  return r;
}

/* A preview painting in the background while OK renders, or two hosts in
 * one process: renders at once, of other seeds and filters, each give the
 * pixels and progress they give alone. */
TEST (RenderRegion, RendersAtOnceEachGiveWhatTheyGiveAlone)
{
  const gint width = 150, height = 90;
  const guint bpp = 3;
  const std::vector<guchar> src = source (width, height, bpp);
  const struct
  {
    const qm::FilterDescription *filter;
    guint seed;
  } jobs[] = { { &qm::sprawl_filter, 1 }, { &qm::sprawl_filter, 2 },
               { &qm::blob_filter, 3 }, { &qm::grass_filter, 4 } };
  std::vector<Rendered> alone;
  for (const auto &j : jobs)
    alone.push_back (render_seeded (*j.filter, j.seed, src, width, height, bpp));
  EXPECT_NE (alone[0].pixels, alone[1].pixels);
  std::vector<Rendered> together (alone.size ());
  std::vector<std::thread> hosts;
  for (std::size_t k = 0; k < alone.size (); k++)
    hosts.emplace_back ([&, k] {
      together[k] = render_seeded (*jobs[k].filter, jobs[k].seed, src, width,
                                   height, bpp);
    });
  for (std::thread &t : hosts)
    t.join ();
  for (std::size_t k = 0; k < alone.size (); k++)
    {
      SCOPED_TRACE (k);
      EXPECT_EQ (together[k].pixels, alone[k].pixels);
      EXPECT_EQ (together[k].progress, alone[k].progress);
    }
}

/* Mapping a buffer's pages ahead of its reads keeps every byte, pages
 * already written among them, and the bytes either side of the block. */
TEST (MapPages, KeepsEveryByte)
{
  std::vector<guchar> block (6 * 4096 + 300);
  for (std::size_t i = 0; i < block.size (); ++i)
    block[i] = (guchar) (i * 7 + 1);
  const std::vector<guchar> before = block;
  quillmoor_map_pages (block.data () + 5, block.size () - 10);
  quillmoor_map_pages (block.data (), 100);
  quillmoor_map_pages (nullptr, 4096);
  EXPECT_EQ (block, before);
}

} // namespace
