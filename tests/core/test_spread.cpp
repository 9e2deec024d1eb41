/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Sprawls and blobs built and painted on several threads: the bytes, the
 * draws left behind and the progress calls of one thread, whatever the
 * number of threads; a cancelled painting (grass too) stops with no
 * thread left. */
#include "threads_running.h"
#include "support.h"
#include "back_to_front.h"
#include "draws.h"
#include "paint.h"
#include "workers.h"

#include <gtest/gtest.h>


#include <atomic>
#include <cstdlib>
#include <new>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

/* A thread sanitizer brings its own new and delete. */
#if defined(__SANITIZE_THREAD__)
#define QUILLMOOR_OWN_NEW 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLMOOR_OWN_NEW 0
#endif
#endif
#ifndef QUILLMOOR_OWN_NEW
#define QUILLMOOR_OWN_NEW 1
#endif

#if QUILLMOOR_OWN_NEW
/* Allocations through new fail, on any thread, once the count armed
 * below runs out; unarmed they are malloc's. */
namespace
{
std::atomic<long> allocations_left { -1 };
}

void *
operator new (std::size_t n)
{
  if (allocations_left.load () >= 0 && allocations_left.fetch_sub (1) <= 0)
    throw std::bad_alloc ();
  if (void *p = std::malloc (n ? n : 1))
    return p;
  throw std::bad_alloc ();
}

void *
operator new[] (std::size_t n)
{
  return operator new (n);
}

/* The library's temporary buffers (stable_sort) come from the nothrow
 * forms: they must be malloc's too, to meet the free below. */
void *
operator new (std::size_t n, const std::nothrow_t &) noexcept
{
  try
    {
      return operator new (n);
    }
  catch (const std::bad_alloc &)
    {
      return nullptr;
    }
}

void *
operator new[] (std::size_t n, const std::nothrow_t &t) noexcept
{
  return operator new (n, t);
}

/* What the new above gave is malloc's, which GCC cannot see. */
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete (void *p) noexcept { std::free (p); }
void operator delete[] (void *p) noexcept { std::free (p); }
void operator delete (void *p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void *p, std::size_t) noexcept { std::free (p); }
void operator delete (void *p, const std::nothrow_t &) noexcept { std::free (p); }
void operator delete[] (void *p, const std::nothrow_t &) noexcept { std::free (p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif /* QUILLMOOR_OWN_NEW */

namespace
{

/* The threads running once those ended have left: a thread joined may
 * still be listed for a moment while it is taken down. */
int
threads_left (int expected)
{
  int n = qt::threads_running ();
  for (int k = 0; k < 100 && n > expected; k++)
    {
      g_usleep (10000);
      n = qt::threads_running ();
    }
  return n;
}

struct Painted
{
  std::vector<guint8> bytes;
  std::vector<double> progress;
  int next_draw = -1;
};

/* How the work is split, as a test sets it for a scope: never the bytes. */
qm::Spread tuning;

/* quillmoor_paint_indices_spread, or with the tuning changed the same
 * painting from the legacy stream with it. */
guint8 *
paint_tuned (gint width, gint height, const Quillmoor_Shapes &s,
             gboolean tile, gint threads, const gint *cancel,
             Quillmoor_Progress progress)
{
  const qm::Spread plain;
  if (tuning.deep_shapes == plain.deep_shapes
      && tuning.deep_blades == plain.deep_blades
      && tuning.walk.segment_shapes == plain.walk.segment_shapes
      && tuning.walk.bound == plain.walk.bound)
    return quillmoor_paint_indices_spread (width, height, &s, tile, threads,
                                           cancel, progress);
  qm::Spread spread = tuning;
  spread.threads = threads;
  spread.cancel = cancel;
  guint8 *cells;
  qm::paint_indices (s, width, height, tile, spread, progress,
                     qm::legacy_draws (), qm::legacy_seeded (), &cells);
  return cells;
}

Painted
paint (const Quillmoor_Shapes &s, gint width, gint height, gboolean tile,
       guint seed, gint threads)
{
  Painted p;
  quillmoor_fix_seed (seed);
  qt::progress_calls ().clear ();
  guint8 *cells = paint_tuned (width, height, s, tile, threads, nullptr,
                               qt::record_progress);
  if (cells != nullptr)
    {
      p.bytes.assign (cells, cells + (std::size_t) width * height);
      g_free (cells);
    }
  p.progress = qt::progress_calls ();
  p.next_draw = qt::next_draw ();
  quillmoor_use_clock_seed ();
  return p;
}

struct SpreadCase
{
  const char      *name;
  Quillmoor_Shapes shapes;
  gint             width, height;
  guint            seed;
};

/* Enough shapes for the threads to take them; stamps of words and of
 * bytes, shapes over every edge, tiles. */
const SpreadCase cases[] = {
  { "sprawl smallest", { QUILLMOOR_SPRAWL, 500, 5, 0, 0 }, 97, 61, 7 },
  { "sprawl word stamp", { QUILLMOOR_SPRAWL, 900, 30, 0, 0 }, 301, 203, 11 },
  { "sprawl byte stamp", { QUILLMOOR_SPRAWL, 2000, 90, 0, 0 }, 330, 250, 3 },
  { "sprawl narrow", { QUILLMOOR_SPRAWL, 1000, 5, 0, 0 }, 13, 500, 1 },
  /* The fewest sprawls that go to the threads; a long length list. */
  { "sprawl fewest", { QUILLMOOR_SPRAWL, 100, 5, 0, 0 }, 64, 64, 12 },
  { "sprawl long list", { QUILLMOOR_SPRAWL, 1000, 100, 0, 0 }, 410, 400, 6 },
  { "blob smallest", { QUILLMOOR_BLOB, 100, 1, 0, 0 }, 130, 70, 5 },
  { "blob small", { QUILLMOOR_BLOB, 100, 6, 0, 0 }, 141, 93, 2 },
  { "blob word stamp", { QUILLMOOR_BLOB, 1000, 40, 0, 0 }, 300, 160, 9 },
  { "blob byte stamp", { QUILLMOOR_BLOB, 5000, 100, 0, 0 }, 190, 150, 4 },
  { "blob without memo", { QUILLMOOR_BLOB, 9000, 140, 0, 0 }, 140, 140, 8 },
  /* Deep enough to be painted back to front. */
  { "blob deep", { QUILLMOOR_BLOB, 1000, 3, 0, 0 }, 120, 80, 5 },
};

/* Sprawls built and painted on the threads even where they lie deep
 * enough to be painted back to front, for a scope. */
struct OnThreads
{
  OnThreads () { tuning.deep_shapes = HUGE_VAL; }
  ~OnThreads () { tuning.deep_shapes = qm::Spread ().deep_shapes; }
};

/* c painted on 2 and 7 threads, back to front where the shapes lie deep
 * and then built on the threads all the same: the bytes, progress calls
 * and draws of one, which painted one. */
void
expect_as_one (const SpreadCase &c, gboolean tile, const Painted &one)
{
  for (gint threads : { 2, 7, -2, -7 })
    {
      SCOPED_TRACE (threads);
      std::unique_ptr<OnThreads> on_threads;
      if (threads < 0)
        on_threads = std::make_unique<OnThreads> ();
      const Painted many = paint (c.shapes, c.width, c.height, tile, c.seed,
                                  std::abs (threads));
      EXPECT_TRUE (many.bytes == one.bytes);
      EXPECT_EQ (many.progress, one.progress);
      EXPECT_EQ (many.next_draw, one.next_draw);
    }
}

TEST (Spread, SameBytesDrawsAndProgressOnAnyNumberOfThreads)
{
  const int threads_before = qt::threads_running ();
  for (const SpreadCase &c : cases)
    for (gboolean tile : { (gboolean) FALSE, (gboolean) TRUE })
      {
        SCOPED_TRACE (testing::Message () << c.name << (tile ? " tile" : ""));
        const Painted one = paint (c.shapes, c.width, c.height, tile, c.seed, 1);
        ASSERT_FALSE (one.bytes.empty ());
        /* Shapes over shapes in more than one colour (none at all on a
         * stamp of one cell). */
        if (c.shapes.size > 1)
          {
            EXPECT_GT (std::count (one.bytes.begin (), one.bytes.end (), 1)
                         * std::count (one.bytes.begin (), one.bytes.end (), 2),
                       0);
          }
        expect_as_one (c, tile, one);
      }
  EXPECT_LE (threads_left (threads_before), threads_before);
}

/* A deep painting's case: the shapes' size and density, the canvas, and
 * how many seeds from 1 on. */
struct DeepCase
{
  gint size, density, width, height, seeds;
};

/* Each case of pattern painted on each of threads, back to front where
 * the shapes lie deep, against the plain loop painting them one after
 * another: its bytes, progress calls and draws. */
void
expect_deep_as_plain (Quillmoor_Pattern pattern, const std::vector<DeepCase> &table,
                      std::initializer_list<gint> threads)
{
  const int threads_before = qt::threads_running ();
  for (const DeepCase &c : table)
    for (gint seed = 1; seed <= c.seeds; seed++)
      {
        const Quillmoor_Shapes s = { pattern, c.density, c.size, 0, 0 };
        SCOPED_TRACE (testing::Message () << "size " << c.size << " / " << c.density
                                          << " on " << c.width << " x " << c.height
                                          << " seed " << seed);
        Painted plain;
        {
          OnThreads in_order;
          plain = paint (s, c.width, c.height, FALSE, (guint) seed, 1);
        }
        ASSERT_FALSE (plain.bytes.empty ());
        for (gint n : threads)
          {
            SCOPED_TRACE (n);
            const Painted deep = paint (s, c.width, c.height, FALSE, (guint) seed, n);
            EXPECT_TRUE (deep.bytes == plain.bytes);
            EXPECT_EQ (deep.progress, plain.progress);
            EXPECT_EQ (deep.next_draw, plain.next_draw);
          }
      }
  EXPECT_LE (threads_left (threads_before), threads_before);
}

/* Blobs deep enough to be painted back to front in bands of rows against
 * the plain loop painting them one after another: stamps whose insides
 * are built once for each set of radii (up to 8 a side) and larger ones
 * dropped by how far they reach; heights that end bands and tiles of
 * eight rows part way, widths on and off whole words, a canvas narrower
 * than the stamp, and 2, 3 and 8 threads with their bands. */
TEST (Spread, DeepBlobsInBandsPaintWhatThePlainLoopPaints)
{
  expect_deep_as_plain (QUILLMOOR_BLOB,
                        {
                          { 3, 1000, 97, 61, 3 },    { 4, 1000, 64, 45, 2 },
                          { 5, 1000, 128, 37, 3 },   { 6, 1000, 70, 83, 2 },
                          { 8, 1000, 65, 40, 2 },    { 9, 1000, 50, 71, 2 },
                          { 10, 1000, 97, 61, 3 },   { 10, 1000, 12, 300, 2 },
                          { 11, 1000, 130, 44, 2 },  { 16, 4000, 90, 70, 2 },
                          { 20, 9000, 16, 120, 2 },  { 40, 20000, 100, 160, 1 },
                          { 64, 40000, 150, 256, 1 },
                        },
                        { 2, 3, 8 });
}

/* Sprawls deep enough to be painted back to front in bands of rows,
 * their segments found by walking the draws: the smallest stamp (sizes 1
 * to 40) and a larger one, heights at least four stamps (as the bands
 * ask) that end bands and tiles of eight rows part way, widths on and off
 * whole words, a canvas narrower than the stamp, and 1, 2, 3 and 8
 * threads with their bands. */
TEST (Spread, DeepSprawlsInBandsPaintWhatThePlainLoopPaints)
{
  expect_deep_as_plain (QUILLMOOR_SPRAWL,
                        {
                          { 1, 30, 97, 161, 2 },    { 1, 30, 64, 200, 2 },
                          { 1, 1000, 13, 170, 1 },  { 1, 30, 13, 500, 2 },
                          { 5, 1000, 128, 167, 2 },
                          { 5, 1000, 30, 170, 1 },  { 40, 6000, 150, 163, 1 },
                          { 60, 16000, 65, 250, 1 },
                        },
                        { 1, 2, 3, 8 });
}

/* The walk of the sprawls' draws split as a test asks, for a scope. */
struct SplitWalks
{
  explicit SplitWalks (qm::WalkSplit split) { tuning.walk = split; }
  ~SplitWalks () { tuning.walk = qm::WalkSplit (); }
};

/* Segments of the draws walked on threads whose walks meet the next
 * one's only past its end, never within the bound, or now and then:
 * still the bytes, draws and progress of one thread. */
TEST (Spread, SprawlWalksThatMeetLateOrNeverChangeNothing)
{
  const int threads_before = qt::threads_running ();
  const struct
  {
    const char *name;
    qm::WalkSplit split;
  } splits[] = {
    { "meeting past the next end", { 64, 1 << 16 } },
    { "never meeting", { 300, 0 } },
    { "meeting now and then", { 2000, 300 } },
    { "one shape a segment", { 1, 1 << 16 } },
  };
  const SpreadCase sprawls[] = {
    { "smallest", { QUILLMOOR_SPRAWL, 500, 5, 0, 0 }, 97, 61, 7 },
    { "fewest", { QUILLMOOR_SPRAWL, 100, 5, 0, 0 }, 64, 64, 12 },
    { "long list", { QUILLMOOR_SPRAWL, 1000, 100, 0, 0 }, 410, 400, 6 },
  };
  for (const SpreadCase &c : sprawls)
    {
      const Painted one = paint (c.shapes, c.width, c.height, FALSE, c.seed, 1);
      ASSERT_FALSE (one.bytes.empty ());
      for (const auto &s : splits)
        {
          SCOPED_TRACE (testing::Message () << c.name << ", " << s.name);
          SplitWalks split (s.split);
          expect_as_one (c, FALSE, one);
        }
    }
  EXPECT_LE (threads_left (threads_before), threads_before);
}

/* The entry point with one thread is the plain painting. */
TEST (Spread, OneThreadIsThePlainPainting)
{
  const Quillmoor_Shapes s = { QUILLMOOR_SPRAWL, 500, 5, 0, 0 };
  const Painted spread = paint (s, 97, 61, FALSE, 7, 1);
  quillmoor_fix_seed (7);
  guint8 *cells = quillmoor_paint_indices (97, 61, &s, nullptr);
  ASSERT_NE (cells, nullptr);
  EXPECT_TRUE (std::vector<guint8> (cells, cells + 97 * 61) == spread.bytes);
  g_free (cells);
  quillmoor_use_clock_seed ();
}

gint cancel_flag = 0;

gboolean
cancel_at_a_quarter (gdouble fraction)
{
  qt::progress_calls ().push_back (fraction);
  if (fraction >= 0.33 / 4)
    g_atomic_int_set (&cancel_flag, 1);
  return TRUE;
}

/* Cancelled while it paints: no pattern, no thread left, and no progress
 * after the cancel but what was under way. */
TEST (Spread, CancelStopsThePaintingAndEveryThread)
{
  const int threads_before = qt::threads_running ();
  auto cancelled = [threads_before] (const Quillmoor_Shapes &s, gint threads) {
    SCOPED_TRACE (testing::Message () << s.pattern << " " << threads);
    g_atomic_int_set (&cancel_flag, 0);
    qt::progress_calls ().clear ();
    quillmoor_fix_seed (3);
    guint8 *cells = paint_tuned (400, 300, s, FALSE, threads, &cancel_flag,
                                 cancel_at_a_quarter);
    EXPECT_EQ (cells, nullptr);
    g_free (cells);
    ASSERT_FALSE (qt::progress_calls ().empty ());
    EXPECT_LT (qt::progress_calls ().back (), 0.33 / 2);
    EXPECT_LE (threads_left (threads_before), threads_before);
  };
  const Quillmoor_Shapes sprawls = { QUILLMOOR_SPRAWL, 500, 5, 0, 0 };
  /* The last blobs deep enough to be painted back to front, where the
   * progress calls come as the painting goes. */
  for (Quillmoor_Shapes s : { sprawls,
                              Quillmoor_Shapes { QUILLMOOR_BLOB, 100, 2, 0, 0 },
                              Quillmoor_Shapes { QUILLMOOR_BLOB, 100, 3, 0, 0 },
                              Quillmoor_Shapes { QUILLMOOR_BLOB, 1000, 3, 0, 0 } })
    for (gint threads : { 1, 4 })
      cancelled (s, threads);
  {
    /* The deep sprawls on the threads, their draws also walked in short
     * rounds: one is under way. */
    OnThreads on_threads;
    cancelled (sprawls, 4);
    SplitWalks split ({ 64, 1 << 16 });
    cancelled (sprawls, 4);
  }
  quillmoor_use_clock_seed ();
}

/* A cancel already set paints nothing; one never set changes nothing. */
TEST (Spread, CancelSetBeforeHandPaintsNothing)
{
  const Quillmoor_Shapes s = { QUILLMOOR_BLOB, 100, 6, 0, 0 };
  gint set = 1;
  for (gint threads : { 1, 3 })
    EXPECT_EQ (quillmoor_paint_indices_spread (200, 100, &s, FALSE, threads,
                                               &set, nullptr),
               nullptr);
}

/* A cancel set from another thread while a photo-sized painting of the
 * slowest corners is under way, each of which takes seconds to paint to
 * its end: the painting gives up, with no thread left.  How soon it
 * returns is measured by the benchmarks. */
TEST (Spread, CancelFromAnotherThreadStopsAHugePainting)
{
  const int threads_before = qt::threads_running ();
  const struct
  {
    const char *name;
    Quillmoor_Shapes s;
    bool in_order;   /* not painted back to front even where deep */
  } paintings[] = {
    { "grass 1 / 1", { QUILLMOOR_GRASS, 1000, 0, 1, 1 }, false },
    { "grass 5 / 1 in order", { QUILLMOOR_GRASS, 1000, 0, 5, 1 }, true },
    { "grass 1000 / 1000 in order", { QUILLMOOR_GRASS, 100000, 0, 1000, 1000 }, true },
    { "sprawl 1", { QUILLMOOR_SPRAWL, 1000, 1, 0, 0 }, false },
    { "blob 3", { QUILLMOOR_BLOB, 1000, 3, 0, 0 }, false },
  };
  for (const auto &p : paintings)
    for (gint threads : { 1, 4 })
      {
        SCOPED_TRACE (testing::Message () << p.name << " on " << threads);
        if (p.in_order)
          {
            tuning.deep_shapes = HUGE_VAL;
            tuning.deep_blades = HUGE_VAL;
          }
        gint cancel = 0;
        quillmoor_fix_seed (1);
        std::thread canceller ([&cancel] {
          g_usleep (100000);
          g_atomic_int_set (&cancel, 1);
        });
        guint8 *cells = paint_tuned (4000, 3000, p.s, FALSE, threads, &cancel,
                                     nullptr);
        tuning = qm::Spread ();
        canceller.join ();
        EXPECT_EQ (cells, nullptr);
        g_free (cells);
        EXPECT_LE (threads_left (threads_before), threads_before);
      }
  quillmoor_use_clock_seed ();
}

#if QUILLMOOR_OWN_NEW
/* Memory that runs out at any point of a painting on threads: no
 * pattern, or the whole pattern, and no thread left either way. */
TEST (Spread, AllocationFailingAnywhereGivesNoPatternAndNoThread)
{
  const int threads_before = qt::threads_running ();
  const struct
  {
    Quillmoor_Shapes s;
    bool short_walks;   /* the sprawls' draws walked in many rounds */
    bool on_threads;    /* deep sprawls too built on the threads */
    gint height = 150;
  } paintings[] = {
    { { QUILLMOOR_SPRAWL, 500, 5, 0, 0 }, false, false },
    { { QUILLMOOR_SPRAWL, 500, 5, 0, 0 }, false, true },
    { { QUILLMOOR_SPRAWL, 500, 5, 0, 0 }, true, true },
    { { QUILLMOOR_SPRAWL, 2000, 90, 0, 0 }, false, false },
    { { QUILLMOOR_BLOB, 1000, 40, 0, 0 }, false, false },
    /* Deep blobs in bands: a small stamp's insides built once, a larger
     * one's bounded by its radii. */
    { { QUILLMOOR_BLOB, 1000, 5, 0, 0 }, false, false },
    { { QUILLMOOR_BLOB, 1000, 10, 0, 0 }, false, false },
    /* Deep sprawls in bands, walked first: tall enough for bands. */
    { { QUILLMOOR_SPRAWL, 1000, 1, 0, 0 }, false, false, 170 },
  };
  for (const auto &c : paintings)
    {
      const Quillmoor_Shapes &s = c.s;
      SCOPED_TRACE (testing::Message () << s.pattern << " " << c.short_walks
                                        << (c.on_threads ? " on threads" : ""));
      std::unique_ptr<OnThreads> threads_only;
      if (c.on_threads)
        threads_only = std::make_unique<OnThreads> ();
      SplitWalks split (c.short_walks ? qm::WalkSplit { 64, 1 << 16 }
                                      : qm::WalkSplit ());
      const Painted whole = paint (s, 200, c.height, FALSE, 5, 1);
      int failed = 0;
      for (long left : { 0l, 1l, 2l, 3l, 5l, 8l, 13l, 20l, 40l, 100l, 300l, 1000l })
        {
          SCOPED_TRACE (left);
          quillmoor_fix_seed (5);
          allocations_left = left;
          guint8 *cells = paint_tuned (200, c.height, s, FALSE, 4, nullptr,
                                       nullptr);
          allocations_left = -1;
          quillmoor_use_clock_seed ();
          if (cells == nullptr)
            failed++;
          else
            EXPECT_TRUE (std::vector<guint8> (cells, cells + 200 * c.height)
                         == whole.bytes);
          g_free (cells);
          EXPECT_LE (threads_left (threads_before), threads_before);
        }
      EXPECT_GT (failed, 0);
    }
}
#endif

/* A pool that could start no thread beside the caller's: a wait for one
 * batch runs what was queued before it too, or it would wait for ever. */
TEST (Workers, WithoutThreadsAWaitRunsWhatCameFirst)
{
  qm::Workers pool (1);
  ASSERT_EQ (pool.size (), 1);
  qm::Workers::Batch first, second;
  std::vector<int> ran;
  pool.post (first, [&ran] (gint) { ran.push_back (1); });
  pool.post (second, [&ran] (gint) { ran.push_back (2); });
  pool.wait (second);
  EXPECT_EQ (ran, (std::vector<int> { 1, 2 }));
  pool.wait (first);
}

/* A tape's words are the generator's, read a little further on at a
 * time, far ahead, or many at once; its state at a word draws on from
 * there. */
TEST (DrawsTape, WordsAndStatesAreTheGenerators)
{
  qm::Draws d = qm::Draws::seeded (777);
  d.next ();   /* off the seeding's own alignment */
  qm::DrawsTape tape (d);
  std::vector<std::uint32_t> word;
  for (int k = 0; k < 400000; k++)
    {
      d.next ();
      word.push_back (
        d.word[(d.front + qm::Draws::degree - 1) % qm::Draws::degree]);
    }
  std::uint64_t p = 0;
  const struct
  {
    std::uint64_t step;
    std::size_t n;
  } reads[] = { { 0, 1 }, { 1, 3 }, { 2, 235 }, { 77, 235 }, { 5000, 10 },
                { 3, 9000 }, { 8999, 1 }, { 31, 40 }, { 100000, 4 } };
  for (int round = 0; round < 3; round++)
    for (const auto &r : reads)
      {
        p += r.step;
        SCOPED_TRACE (testing::Message () << p << " " << r.n);
        const std::uint32_t *w = tape.words (p, r.n);
        ASSERT_TRUE (std::equal (w, w + r.n, word.begin () + (std::ptrdiff_t) p));
        qm::Draws there = tape.at (p);
        for (std::uint64_t k = p; k < p + 40; k++)
          ASSERT_EQ (there.next (), word[k] >> 1) << k;
      }
}

/* A jump over n draws lands where n draws do. */
TEST (DrawsJump, LandsWhereTheDrawsDo)
{
  for (std::uint64_t n : { 0ull, 1ull, 3ull, 30ull, 31ull, 32ull, 1000ull,
                           123457ull })
    {
      SCOPED_TRACE (n);
      qm::Draws walked = qm::Draws::seeded (12345);
      walked.next ();   /* off the seeding's own alignment */
      qm::Draws from = walked;
      for (std::uint64_t k = 0; k < n; k++)
        walked.next ();
      qm::Draws jumped = qm::DrawsJump (n).after (from);
      for (int k = 0; k < 100; k++)
        ASSERT_EQ (jumped.next (), walked.next ()) << k;
    }
}

} /* namespace */

#if defined(__linux__)
#include <sched.h>

/* Held to fewer processors (taskset, a container's cpuset), the pools count
 * those, not the machine's. */
TEST (Processors, TheOnesThisProcessMayRunOn)
{
  cpu_set_t all;
  ASSERT_EQ (sched_getaffinity (0, sizeof all, &all), 0);
  EXPECT_EQ (qm::processors_here (), CPU_COUNT (&all));
  int first = 0;
  while (! CPU_ISSET (first, &all))
    ++first;
  cpu_set_t one;
  CPU_ZERO (&one);
  CPU_SET (first, &one);
  ASSERT_EQ (sched_setaffinity (0, sizeof one, &one), 0);
  const gint held = qm::processors_here ();
  /* A host's preference of more is held to them too. */
  const gint preferred = qm::processors_up_to (8);
  ASSERT_EQ (sched_setaffinity (0, sizeof all, &all), 0);
  EXPECT_EQ (held, 1);
  EXPECT_EQ (preferred, 1);
  EXPECT_EQ (qm::processors_up_to (0), 1);
}
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

/* Held to fewer processors (start /affinity, a job object), the pools
 * count those, not the machine's. */
TEST (Processors, TheOnesThisProcessMayRunOn)
{
  DWORD_PTR mine = 0, all = 0;
  ASSERT_TRUE (GetProcessAffinityMask (GetCurrentProcess (), &mine, &all));
  if ((mine & (mine - 1)) == 0)
    GTEST_SKIP () << "this process runs on one processor already";
  const DWORD_PTR first = mine & (~mine + 1);
  ASSERT_TRUE (SetProcessAffinityMask (GetCurrentProcess (), first));
  const gint held = qm::processors_here ();
  const gint preferred = qm::processors_up_to (8);
  ASSERT_TRUE (SetProcessAffinityMask (GetCurrentProcess (), mine));
  EXPECT_EQ (held, 1);
  EXPECT_EQ (preferred, 1);
  EXPECT_GE (qm::processors_here (), 2);
}
#endif
