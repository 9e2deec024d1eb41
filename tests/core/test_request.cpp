/* SPDX-License-Identifier: GPL-3.0-or-later */
/* One request paints a pattern with nothing shared: the bytes and progress
 * of the C entry points after the same seed, its statuses, and requests
 * painting at once on several threads each giving what it gives alone. */
#include "support.h"
#include "quillmoor/quillmoor_request.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

namespace
{

struct Result
{
  Quillmoor_Status status;
  std::vector<guint8> bytes;
  std::vector<double> progress;
};

void
keep_report (gdouble fraction, gpointer data)
{
  static_cast<std::vector<double> *> (data)->push_back (fraction);
}

Result
run (Quillmoor_Request r)
{
  Result out;
  r.progress = keep_report;
  r.progress_data = &out.progress;
  guint8 *indices = reinterpret_cast<guint8 *> (&out);   /* overwritten */
  out.status = quillmoor_paint (&r, &indices);
  if (indices != nullptr)
    {
      out.bytes.assign (indices, indices + (std::size_t) r.width * r.height);
      g_free (indices);
    }
  return out;
}

Quillmoor_Request
request (const Quillmoor_Shapes &shapes, gint width, gint height, guint seed,
         gboolean tile = FALSE, gint threads = 1)
{
  Quillmoor_Request r;
  quillmoor_request_init (&r);
  r.shapes = shapes;
  r.width = width;
  r.height = height;
  r.seed = seed;
  r.tile = tile;
  r.threads = threads;
  return r;
}

/* What the C entry point paints and reports after quillmoor_fix_seed. */
Result
legacy (const Quillmoor_Shapes &shapes, gint width, gint height, guint seed,
        gboolean tile)
{
  Result out;
  quillmoor_fix_seed (seed);
  qt::progress_calls ().clear ();
  guint8 *cells = quillmoor_paint_indices_spread (width, height, &shapes, tile,
                                                  1, nullptr,
                                                  qt::record_progress);
  quillmoor_use_clock_seed ();
  out.status = cells ? QUILLMOOR_PAINTED : QUILLMOOR_INVALID;
  if (cells != nullptr)
    out.bytes.assign (cells, cells + (std::size_t) width * height);
  g_free (cells);
  out.progress = qt::progress_calls ();
  return out;
}

const Quillmoor_Shapes grass = { QUILLMOOR_GRASS, 60, 0, 12, 2 };
const Quillmoor_Shapes sprawls = { QUILLMOOR_SPRAWL, 900, 30, 0, 0 };
const Quillmoor_Shapes deep_sprawls = { QUILLMOOR_SPRAWL, 500, 5, 0, 0 };
const Quillmoor_Shapes blobs = { QUILLMOOR_BLOB, 1000, 40, 0, 0 };

/* Each kind, tiled or not, seeds at both ends of the range, on one thread,
 * several and every processor (0): the bytes and progress of the C entry
 * point after quillmoor_fix_seed. */
TEST (Request, PaintsWhatTheCEntryPointsPaint)
{
  const struct
  {
    const char *name;
    Quillmoor_Shapes shapes;
    gint width, height;
    guint seed;
    gboolean tile;
    gint threads;
  } cases[] = {
    { "grass", grass, 120, 90, 0, FALSE, 1 },
    { "grass tile", grass, 64, 48, 0xFFFFFFFFu, TRUE, 3 },
    { "sprawls on threads", sprawls, 301, 203, 11, FALSE, 4 },
    { "sprawls on every processor", sprawls, 301, 203, 0x80000000u, TRUE, 0 },
    { "deep sprawls", deep_sprawls, 97, 61, 7, FALSE, 3 },
    { "blobs", blobs, 300, 160, 9, FALSE, 1 },
    { "blobs tile on threads", blobs, 300, 160, 9, TRUE, 5 },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      const Result want = legacy (c.shapes, c.width, c.height, c.seed, c.tile);
      ASSERT_EQ (want.status, QUILLMOOR_PAINTED);
      const Result got
        = run (request (c.shapes, c.width, c.height, c.seed, c.tile, c.threads));
      EXPECT_EQ (got.status, QUILLMOOR_PAINTED);
      EXPECT_TRUE (got.bytes == want.bytes);
      EXPECT_EQ (got.progress, want.progress);
    }
}

/* The tuning changes how the work is done, never the bytes: deep sprawls
 * built on the threads rather than back to front, every shape looked at
 * back to front, walks of the draws split short. */
TEST (Request, TuningChangesNoByte)
{
  const Result plain = run (request (deep_sprawls, 97, 61, 7, FALSE, 4));
  ASSERT_EQ (plain.status, QUILLMOOR_PAINTED);
  for (int k = 0; k < 3; k++)
    {
      SCOPED_TRACE (k);
      Quillmoor_Request r = request (deep_sprawls, 97, 61, 7, FALSE, 4);
      if (k == 0)
        r.deep_shapes = HUGE_VAL;
      else if (k == 1)
        r.deep_shapes = 0;
      else
        {
          r.deep_shapes = HUGE_VAL;
          r.walk_segment_shapes = 64;
          r.walk_bound = 1;
        }
      const Result tuned = run (r);
      EXPECT_EQ (tuned.status, QUILLMOOR_PAINTED);
      EXPECT_TRUE (tuned.bytes == plain.bytes);
      EXPECT_EQ (tuned.progress, plain.progress);
    }
}

/* The legacy stream draws on as though no request had painted. */
TEST (Request, LeavesTheLegacyStreamAlone)
{
  qt::seed_draws (42);
  qt::next_draw ();
  const int want = qt::next_draw ();
  qt::seed_draws (42);
  qt::next_draw ();
  quillmoor_fix_seed (5);
  ASSERT_EQ (run (request (blobs, 300, 160, 9, FALSE, 3)).status,
             QUILLMOOR_PAINTED);
  ASSERT_EQ (run (request (grass, 50, 50, 9)).status, QUILLMOOR_PAINTED);
  EXPECT_EQ (qt::next_draw (), want);
  quillmoor_use_clock_seed ();
}

/* From the clock: the seed of the second it paints in. */
TEST (Request, SeedFromTheClockIsTheSecondsSeed)
{
  bool matched = false;
  for (int attempt = 0; attempt < 3 && !matched; attempt++)
    {
      Quillmoor_Request r = request (sprawls, 120, 80, 1);
      r.seed_from_clock = TRUE;
      const time_t before = time (NULL);
      const Result got = run (r);
      if (time (NULL) != before)
        continue;
      EXPECT_TRUE (got.bytes
                   == run (request (sprawls, 120, 80, (guint) before)).bytes);
      matched = true;
    }
  EXPECT_TRUE (matched);
}

/* Nothing to paint, a cancel, tuning out of range: a status that says
 * which, and no block. */
TEST (Request, FailuresSayWhyAndGiveNoPattern)
{
  gint set = 1;
  const struct
  {
    const char *name;
    Quillmoor_Request r;
    Quillmoor_Status want;
  } cases[] = {
    { "no width", request (grass, 0, 10, 1), QUILLMOOR_INVALID },
    { "negative height", request (grass, 10, -3, 1), QUILLMOOR_INVALID },
    { "more than G_MAXINT pixels", request (grass, 65536, 32768, 1),
      QUILLMOOR_INVALID },
    { "blob size 0", request ({ QUILLMOOR_BLOB, 10, 0, 0, 0 }, 10, 10, 1),
      QUILLMOOR_INVALID },
    { "unknown kind", request ({ (Quillmoor_Pattern) 7, 10, 10, 10, 10 }, 10,
                               10, 1),
      QUILLMOOR_INVALID },
    { "cancelled before", [&set] {
        Quillmoor_Request r = request (blobs, 200, 100, 1, FALSE, 3);
        r.cancel = &set;
        return r;
      }(), QUILLMOOR_CANCELLED },
    { "negative depth", [] {
        Quillmoor_Request r = request (sprawls, 10, 10, 1);
        r.deep_shapes = -1;
        return r;
      }(), QUILLMOOR_INVALID },
    { "depth not a number", [] {
        Quillmoor_Request r = request (sprawls, 10, 10, 1);
        r.deep_shapes = NAN;
        return r;
      }(), QUILLMOOR_INVALID },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      Result got = run (c.r);
      EXPECT_EQ (got.status, c.want);
      EXPECT_TRUE (got.bytes.empty ());
    }
}

/* Requests painting at once on threads of their own, each of a different
 * seed and kind and some on threads of their own too: each gives the bytes
 * and progress it gives alone. */
TEST (Request, SeveralAtOnceEachPaintWhatTheyPaintAlone)
{
  const Quillmoor_Request requests[] = {
    request (sprawls, 301, 203, 11, FALSE, 3),
    request (sprawls, 301, 203, 12, FALSE, 1),
    request (blobs, 300, 160, 9, TRUE, 2),
    request (grass, 200, 150, 4),
    request (deep_sprawls, 97, 61, 7, FALSE, 2),
  };
  constexpr std::size_t n = sizeof requests / sizeof requests[0];
  std::vector<Result> alone;
  for (const Quillmoor_Request &r : requests)
    {
      alone.push_back (run (r));
      ASSERT_EQ (alone.back ().status, QUILLMOOR_PAINTED);
    }
  EXPECT_FALSE (alone[0].bytes == alone[1].bytes);
  for (int round = 0; round < 3; round++)
    {
      std::vector<Result> together (n);
      std::vector<std::thread> threads;
      for (std::size_t k = 0; k < n; k++)
        threads.emplace_back ([&, k] { together[k] = run (requests[k]); });
      for (std::thread &t : threads)
        t.join ();
      for (std::size_t k = 0; k < n; k++)
        {
          SCOPED_TRACE (testing::Message () << "round " << round << " request "
                                            << k);
          EXPECT_EQ (together[k].status, QUILLMOOR_PAINTED);
          EXPECT_TRUE (together[k].bytes == alone[k].bytes);
          EXPECT_EQ (together[k].progress, alone[k].progress);
        }
    }
}

} /* namespace */
