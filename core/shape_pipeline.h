/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The stamp generators on several threads, with the bytes, draws and
 * progress calls of one.  The draws are first walked shape by shape
 * without building the shapes, to know where each run of shapes (a chunk)
 * starts in them: jumped over on the calling thread when every shape
 * takes as many, else walked on the pool a stretch of the draws a thread.
 * The chunks' shapes are then built on the pool, each chunk's in order
 * from its own copy of the draws, and their inside cells kept (rows of
 * bits, or runs); then painted band by band of rows, each band always on
 * the same thread and in shape order, so every cell ends with the last
 * shape over it as one thread leaves it.  Only a few lots of chunks are
 * held at a time. */
#ifndef QUILLMOOR_SHAPE_PIPELINE_H
#define QUILLMOOR_SHAPE_PIPELINE_H

#include "draws.h"
#include "progress.h"
#include "stamp.h"
#include "targets.h"
#include "workers.h"
#include "quillmoor/quillmoor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace qm
{

/* How a generator is to spread its work, and when to stop. */
struct Spread
{
  gint threads = 1;                 /* 1 or less: all on the caller's */
  const gint *cancel = nullptr;     /* stop once non-zero */
  /* Tuning, which changes how the work is done and never the bytes: how
   * deep shapes must lie to be painted back to front (see
   * shapes_lie_deep), and how walks of the draws are split. */
  double deep_shapes = 256;
  /* How deep blades must lie, on average over each cell, to be painted
   * back to front. */
  double deep_blades = 8;
  WalkSplit walk;

  bool
  cancelled () const
  {
    return cancel != nullptr && g_atomic_int_get (cancel) != 0;
  }
};

/* One run of a stamp's inside cells: row j, columns a to a + n - 1. */
struct StampRun
{
  guint16 j, a, n;
};

/* A target of a stamp's size that keeps the runs stamp () paints on it. */
struct RunRecorder
{
  using Value = guint8;
  guint8 *cell;   /* never written; only tells stamp () there are cells */
  std::size_t width, height;
  std::vector<StampRun> *runs;

  void
  run (std::size_t x, std::size_t y, std::size_t n, Value) const
  {
    runs->push_back ({ (guint16) y, (guint16) x, (guint16) n });
  }
};

/* A built shape: its centre, and where its cells are kept: rows first to
 * first + count - 1 of the bits of a stamp of words, from stamp row j_lo
 * on, or runs first to first + count - 1 of a stamp of bytes, rows j_lo
 * to j_hi. */
struct BuiltShape
{
  gint x, y;
  std::uint32_t first, count;
  gint j_lo, j_hi;
};

/* The cells of a run of built shapes. */
struct Prints
{
  std::vector<StampRun> runs;
  std::vector<BitStamp::Row> rows;
};

/* The inside of a filled stamp, as stamp () would paint it. */
inline void
record (const StampMask &mask, gint size, Prints &p, BuiltShape &s)
{
  s.first = (std::uint32_t) p.runs.size ();
  guint8 cell = 0;
  stamp (mask, RunRecorder { &cell, (std::size_t) size, (std::size_t) size,
                             &p.runs },
         size / 2, size / 2, 0);
  s.count = (std::uint32_t) p.runs.size () - s.first;
  if (s.count > 0)
    {
      s.j_lo = p.runs[s.first].j;
      s.j_hi = p.runs.back ().j;
    }
}

inline void
record (const BitStamp &mask, gint, Prints &p, BuiltShape &s)
{
  s.first = (std::uint32_t) p.rows.size ();
  s.count = mask.in_hi >= mask.in_lo ? (std::uint32_t) (mask.in_hi - mask.in_lo + 1)
                                     : 0;
  s.j_lo = mask.in_lo;
  s.j_hi = mask.in_hi;
  p.rows.insert (p.rows.end (), mask.inside + mask.in_lo,
                 mask.inside + mask.in_lo + s.count);
}

namespace pipeline
{

constexpr gint no_band = -1;

struct Chunk
{
  gint first = 0, count = 0;
  Draws start {}, end {};   /* the draws before and after its shapes */
  std::vector<BuiltShape> shapes;
  Prints prints;
  /* The shapes (their numbers within the chunk) of band k:
   * listed[band_first[k]] to listed[band_first[k + 1] - 1]. */
  std::vector<std::uint32_t> band_first, listed;
};

struct Lot
{
  std::vector<std::unique_ptr<Chunk>> chunks;
  Workers::Batch built, painted;
  gint first = 0, end = 0;
};

/* The shifts at which a shape whose stamp has its top left corner at
 * (left, top) lands on t, as place () finds them. */
template <typename Target, typename F>
inline void
placements (const Target &t, gint side, std::int64_t left, std::int64_t top,
            F f)
{
  place (t, left, top, left + side - 1, top + side - 1,
         [&] (const auto &on, std::int64_t dx, std::int64_t dy) {
           f (on, left + dx, top + dy);
         });
}

/* The stamp's top left corner, where stamp () puts it. */
inline std::int64_t
shape_left (const BuiltShape &s, gint side)
{
  return (std::int64_t) s.x - side / 2;
}

inline std::int64_t
shape_top (const BuiltShape &s, gint side)
{
  return (std::int64_t) s.y - side / 2;
}

/* Lists each shape of the chunk under the bands its runs reach. */
template <typename Target>
void
list_bands (Chunk &c, const Target &t, gint side, gint bands,
            std::int64_t band_rows)
{
  const std::int64_t height = (std::int64_t) t.height;
  std::vector<std::uint32_t> &first = c.band_first;
  first.assign ((std::size_t) bands + 2, 0);
  /* Twice over the shapes: count, then list. */
  for (int pass = 0; pass < 2; pass++)
    {
      for (std::size_t k = 0; k < c.shapes.size (); k++)
        {
          const BuiltShape &s = c.shapes[k];
          if (s.count == 0)
            continue;
          const std::int64_t j_lo = s.j_lo, j_hi = s.j_hi;
          gint last = no_band;
          placements (t, side, shape_left (s, side),
                      shape_top (s, side),
                      [&] (const auto &, std::int64_t, std::int64_t top) {
                        const std::int64_t lo = std::max<std::int64_t> (top + j_lo, 0);
                        const std::int64_t hi = std::min (top + j_hi, height - 1);
                        if (lo > hi)
                          return;
                        for (gint b = std::max ((gint) (lo / band_rows), last + 1);
                             b <= (gint) (hi / band_rows); b++)
                          {
                            if (pass == 0)
                              first[(std::size_t) b + 2]++;
                            else
                              c.listed[first[(std::size_t) b + 1]++] = (std::uint32_t) k;
                            last = b;
                          }
                      });
        }
      if (pass == 0)
        {
          for (gint b = 0; b < bands; b++)
            first[(std::size_t) b + 2] += first[(std::size_t) b + 1];
          c.listed.resize (first[(std::size_t) bands + 1]);
        }
    }
  first.pop_back ();
}

/* The chunk's shapes of band b, in order, where they fall in rows lo to
 * hi - 1; kept as rows of bits when bits, else as runs. */
template <bool bits, typename Target>
void
paint_band (const Chunk &c, const Target &t, gint side, gint b,
            std::int64_t lo, std::int64_t hi)
{
  const std::int64_t width = (std::int64_t) t.width;
  for (std::uint32_t e = c.band_first[b]; e < c.band_first[b + 1]; e++)
    {
      const BuiltShape &s = c.shapes[c.listed[e]];
      const typename Target::Value v = t.value (c.first + (gint) c.listed[e]);
      placements (t, side, shape_left (s, side), shape_top (s, side),
                  [&] (const auto &on, std::int64_t left, std::int64_t top) {
                    if (bits)
                      {
                        const BitStamp::Row *rows = c.prints.rows.data () + s.first;
                        const std::int64_t j0 = std::max<std::int64_t> (lo - top, s.j_lo);
                        const std::int64_t j1 = std::min<std::int64_t> (hi - top, s.j_hi + 1);
                        for (std::int64_t j = j0; j < j1; j++)
                          print_row (on, rows[j - s.j_lo], left,
                                     (std::size_t) (top + j), side, v);
                        return;
                      }
                    const StampRun *runs = c.prints.runs.data () + s.first;
                    for (std::uint32_t r = 0; r < s.count; r++)
                      {
                        const std::int64_t y = top + runs[r].j;
                        if (y < lo || y >= hi)
                          continue;
                        const std::int64_t from
                          = std::max<std::int64_t> (left + runs[r].a, 0);
                        const std::int64_t to
                          = std::min (left + runs[r].a + runs[r].n, width);
                        if (from < to)
                          on.run ((std::size_t) from, (std::size_t) y,
                                  (std::size_t) (to - from), v);
                      }
                  });
    }
}

/* What a feed of chunks is told of the painting. */
struct Plan
{
  gint number;         /* the shapes in all */
  gint chunk_shapes;   /* the most a chunk takes */
  gint threads;
  const Spread *spread;
  Draws start;         /* the draws at the first shape */
};

/* Chunks of chunk_shapes shapes, each one's draws reached from the one
 * before's by skip (d, n), which moves draws d past n shapes' draws. */
template <typename Skip>
class Skipped
{
public:
  Skipped (const Plan &plan, Skip &skip) : plan_ (plan), skip_ (skip) {}

  /* The next chunk's shapes and draws into c; false after the last. */
  bool
  next (Workers &, Chunk &c)
  {
    if (next_ >= plan_.number)
      return false;
    c.first = next_;
    c.count = std::min (plan_.chunk_shapes, plan_.number - next_);
    c.start = d_;
    skip_ (d_, c.count);
    next_ += c.count;
    return true;
  }

  /* Until nothing of it runs on the pool. */
  void end (Workers &) {}

private:
  Plan plan_;
  Skip &skip_;
  Draws d_ = plan_.start;
  gint next_ = 0;
};

/* Shape number shape starts at draws: numbered from the first of all in a
 * walk's ready marks, from a segment's first word in a segment. */
struct WalkMark
{
  std::int64_t shape;
  Draws draws;
};

/* A segment of a round of Walked, and what its walk found. */
struct WalkSegment
{
  Draws start;
  std::uint64_t words;
  bool last;
  /* The walk: the marks of every chunk_shapes-th shape before its end;
   * the next segment's number of the end shape when they met there,
   * else -1. */
  std::vector<WalkMark> marks;
  WalkMark end;
  std::int64_t joined;
  bool failed, stopped;
};

/* How Walked walks a round's segments: side_by_side of them a task,
 * tasks_a_thread tasks a thread in a round (so that threads that finish
 * first take more), segments of at most most_chunks chunks.  Here one
 * at a time, a shape at a time; a kind of steps walked otherwise
 * specialises it. */
template <typename Steps>
class SegmentWalks
{
public:
  static constexpr gint side_by_side = 1;
  static constexpr gint tasks_a_thread = 1;
  static constexpr gint most_chunks = 256;

  explicit SegmentWalks (const Steps &steps) : steps_ (steps) {}

  /* The m segments from g on, marking every every-th shape; a segment
   * met by none within bound shapes of the next stops there.  Throws
   * std::bad_alloc. */
  void
  walk (WalkSegment *g, gint m, std::int64_t every, std::int64_t bound,
        const Spread &spread) const
  {
    for (gint s = 0; s < m; s++)
      walk_one (g[s], every, bound, spread);
  }

private:
  /* A segment's walk, from its first word to its end and on until it
   * meets the next one's. */
  void
  walk_one (WalkSegment &g, std::int64_t every, std::int64_t bound,
            const Spread &spread) const
  {
    DrawsTape tape (g.start);
    const std::size_t most = steps_.most ();
    std::uint64_t a = 0;
    std::int64_t j = 0;
    /* One shape on from a, whose words are w; false once cancelled. */
    auto step = [&] (const std::uint32_t *w) {
      a += steps_ (w);
      if (++j % every != 0)
        return true;
      if (spread.cancelled ())
        return false;
      g.marks.push_back ({ j, tape.at (a) });
      return true;
    };
    while (a < g.words)
      if (!step (tape.words (a, most)))
        {
          g.stopped = true;
          return;
        }
    if (!g.last)
      {
        /* The next segment's walk beside this one's, a shape at a time
         * for the one behind. */
        std::uint64_t b = g.words;
        std::int64_t k = 0;
        while (a != b && k <= bound)
          {
            const std::uint32_t *w = tape.words (std::min (a, b), most);
            if (b < a)
              {
                b += steps_ (w);
                k++;
              }
            else if (!step (w))
              {
                g.stopped = true;
                return;
              }
          }
        if (a == b)
          g.joined = k;
      }
    if (!g.marks.empty () && g.marks.back ().shape == j)
      g.marks.pop_back ();
    g.end = { j, tape.at (a) };
  }

  const Steps &steps_;
};

/* Chunks of shapes whose number of draws depends on the draws: steps (w)
 * is the number of words a shape takes from its first, w (as DrawsTape
 * gives them), and steps.most () the most any takes.  The draws are
 * walked on the pool a round ahead of the chunks being built, in
 * stretches of words (segments), each walked as though a shape began at
 * its first word, as SegmentWalks<Steps> walks them.  Two walks from
 * different words, sooner or later, come to a word where a shape starts
 * on both, and from there on go the same way.  So each segment's walk
 * goes on past its end until it meets the walk of the next segment; the
 * first segment starts where a shape truly starts, and the truth passes
 * from meeting to meeting.  A walk that has not met the next one within
 * a bound ends its round there, and the next round starts from that true
 * start.  Each segment keeps the draws of every chunk_shapes-th shape of
 * its walk: those are the chunks. */
template <typename Steps>
class Walked
{
  using Walks = SegmentWalks<typename std::remove_const<Steps>::type>;

public:
  Walked (const Plan &plan, Steps &steps)
    : plan_ (plan), steps_ (steps), walks_ (steps), split_ (plan.spread->walk),
      most_segments_ (std::max (plan.threads, 1) * Walks::tasks_a_thread
                      * Walks::side_by_side),
      segments_ (most_segments_)
  {
  }

  /* As Skipped's. */
  bool
  next (Workers &pool, Chunk &c)
  {
    if (ready_.empty ())
      ready_.push_back ({ 0, plan_.start });
    /* A chunk runs from one mark to the next. */
    while (ready_.size () < 2 && ready_.front ().shape < plan_.number)
      {
        if (plan_.spread->cancelled ())
          return false;
        if (!walking_now_)
          start_round (pool);
        end (pool);
        take_round ();
      }
    const WalkMark &from = ready_[0];
    if (from.shape >= plan_.number)
      return false;
    c.first = (gint) from.shape;
    c.count = (gint) (std::min<std::int64_t> (ready_[1].shape, plan_.number)
                      - from.shape);
    c.start = from.draws;
    ready_.pop_front ();
    /* The next round is walked while this one's chunks are built. */
    if (!walking_now_ && ready_.back ().shape < plan_.number
        && !plan_.spread->cancelled ())
      start_round (pool);
    return true;
  }

  /* Until no walk of it runs on the pool. */
  void
  end (Workers &pool)
  {
    pool.wait (walking_);
    walking_now_ = false;
  }

private:
  /* The words a shape takes, roughly, from a few from d on. */
  double
  sample (const Draws &d) const
  {
    constexpr int shapes = 64;
    DrawsTape tape (d);
    std::uint64_t a = 0;
    for (int k = 0; k < shapes; k++)
      a += steps_ (tape.words (a, steps_.most ()));
    return std::max (1.0, (double) a / shapes);
  }

  void
  start_round (Workers &pool)
  {
    const WalkMark &origin = ready_.back ();
    if (per_shape_ == 0)
      per_shape_ = sample (origin.draws);
    /* Short segments first, so that the painting starts soon; then
     * longer ones, over which the walks past their ends count for less.
     * A round's shapes are the same however many segments a thread
     * takes, so that the chunks handed out before a cancel is seen are
     * as many. */
    std::int64_t shapes = split_.segment_shapes;
    if (shapes <= 0)
      {
        shapes = std::max<std::int64_t> (
                   4096, (std::int64_t) chunks_ * plan_.chunk_shapes)
                 / (Walks::tasks_a_thread * Walks::side_by_side);
        chunks_ = std::min (2 * chunks_, Walks::most_chunks);
      }
    /* No more segments than the shapes left need. */
    const double each = (double) shapes * per_shape_;
    const double need
      = (double) (plan_.number - origin.shape) * per_shape_ * 1.01
        + (double) steps_.most ();
    const gint n = (gint) std::max (1.0, std::min ((double) segments_,
                                                   std::ceil (need / each)));
    const std::uint64_t words
      = (std::uint64_t) std::max (1.0, std::ceil (std::min (each, need / n)));
    if (!jump_ || jump_words_ != words)
      {
        jump_ = std::make_unique<DrawsJump> (words);
        jump_words_ = words;
      }
    round_.resize ((std::size_t) n);
    for (gint s = 0; s < n; s++)
      {
        WalkSegment &g = round_[(std::size_t) s];
        g.start = s == 0 ? origin.draws
                         : jump_->after (round_[(std::size_t) s - 1].start);
        g.words = words;
        g.last = s == n - 1;
        g.marks.clear ();
        g.end.shape = -1;
        g.joined = -1;
        g.failed = g.stopped = false;
      }
    walking_now_ = true;
    for (gint s = 0; s < n; s += Walks::side_by_side)
      {
        const gint m = std::min (Walks::side_by_side, n - s);
        WalkSegment *g = &round_[(std::size_t) s];
        pool.post (walking_, [this, g, m] (gint) {
          try
            {
              walks_.walk (g, m, plan_.chunk_shapes, split_.bound,
                           *plan_.spread);
            }
          catch (const std::bad_alloc &)
            {
              for (gint l = 0; l < m; l++)
                g[l].failed = true;
            }
        });
      }
  }

  /* The round's marks into ready_ as far as its walks are known true. */
  void
  take_round ()
  {
    /* base is the true number of the segment's shape from. */
    std::int64_t base = ready_.back ().shape, from = 0;
    std::size_t used = 0;
    for (std::size_t s = 0; s < round_.size (); s++)
      {
        const WalkSegment &g = round_[s];
        if (g.failed)
          throw std::bad_alloc ();
        if (g.stopped)
          return;
        for (const WalkMark &m : g.marks)
          if (m.shape > from)
            ready_.push_back ({ base + m.shape - from, m.draws });
        if (g.end.shape > from)
          ready_.push_back ({ base + g.end.shape - from, g.end.draws });
        used++;
        /* The next segment's walk is true from the meeting on, unless it
         * ended before that. */
        if (g.joined < 0 || g.last || g.joined > round_[s + 1].end.shape)
          break;
        base += g.end.shape - from;
        from = g.joined;
      }
    /* Walks that do not meet, at least not soon: fewer segments, until a
     * round's all meet again. */
    segments_ = used == round_.size ()
                  ? std::min (2 * segments_, most_segments_)
                  : (gint) used;
  }

  Plan plan_;
  const Steps &steps_;
  Walks walks_;
  WalkSplit split_;
  gint most_segments_;
  gint segments_;         /* the most the next round takes */
  gint chunks_ = 16;      /* of chunk_shapes in a segment of the next round */
  double per_shape_ = 0;  /* words */
  std::deque<WalkMark> ready_;
  std::vector<WalkSegment> round_;
  Workers::Batch walking_;
  bool walking_now_ = false;
  std::unique_ptr<DrawsJump> jump_;
  std::uint64_t jump_words_ = 0;
};

/* paint_shapes with the chunks from Feed<How> (Skipped or Walked). */
template <typename Stamp, template <typename> class Feed, typename How,
          typename Target, typename Make>
gint
paint (Draws &from, const Target &t, gint number, gint side,
       const Spread &spread, const Progress &progress, How &how, Make make)
{
  const gint mod = progress_interval (number);
  const std::int64_t height = (std::int64_t) t.height;

  /* GIMP offers at most 64 threads; more would only wait. */
  Workers pool (std::min (spread.threads, 64));
  const gint threads = pool.size ();
  /* Lots of two chunks a thread, of about 2 MiB of cells (a stamp row
   * keeps about 12 bytes) whatever the number of threads: at most three
   * lots are held at a time. */
  const gint lot_chunks = 2 * threads;
  const std::int64_t row_bytes = 12;
  const gint chunk_shapes = (gint) std::max<std::int64_t> (
    16, std::min<std::int64_t> (2048, (std::int64_t) (2 << 20)
                                        / (lot_chunks * row_bytes
                                           * std::max (side, 1))));
  /* A band for each thread beside the caller's, always painted there: its
   * cells stay in that thread's cache from lot to lot, and a band's shapes
   * are most of each chunk's, read in order. */
  const gint painters = std::max (threads - 1, 1);
  const std::int64_t band_rows
    = std::max<std::int64_t> (16, (height + painters - 1) / painters);
  const gint bands = (gint) ((height + band_rows - 1) / band_rows);

  std::vector<decltype (make (0))> builders;
  std::deque<std::unique_ptr<Lot>> lots;
  std::atomic<bool> failed { false };
  gint next = 0;
  /* The draws after the last shape, as its chunk's builder leaves them. */
  Draws after = from;
  Feed<How> feed (Plan { number, chunk_shapes, threads, &spread, from }, how);

  try
    {
      for (gint k = 0; k < threads; k++)
        builders.push_back (make (k));

      /* False when no chunk is left, or the painting is cancelled. */
      auto start_lot = [&] {
        auto lot = std::make_unique<Lot> ();
        lot->first = next;
        for (gint c = 0; c < lot_chunks && next < number; c++)
          {
            auto chunk = std::make_unique<Chunk> ();
            if (!feed.next (pool, *chunk))
              break;
            next = chunk->first + chunk->count;
            lot->chunks.push_back (std::move (chunk));
          }
        lot->end = next;
        if (lot->chunks.empty ())
          return false;
        /* Held before any task can reach it. */
        lots.push_back (std::move (lot));
        for (auto &chunk : lots.back ()->chunks)
          {
            Chunk *c = chunk.get ();
            pool.post (lots.back ()->built, [&, c] (gint worker) {
              try
                {
                  Draws own = c->start;
                  auto &builder = builders[(std::size_t) worker];
                  c->shapes.resize ((std::size_t) c->count);
                  for (BuiltShape &s : c->shapes)
                    if (!builder->shape (own, c->prints, s))
                      throw std::bad_alloc ();
                  c->end = own;
                  list_bands (*c, t, side, bands, band_rows);
                }
              catch (const std::bad_alloc &)
                {
                  failed = true;
                }
            });
          }
        return true;
      };

      /* Two lots ahead: one being built while the one before is painted. */
      while (lots.size () < 2 && next < number && !spread.cancelled ()
             && start_lot ())
        ;
      while (!lots.empty ())
        {
          Lot &lot = *lots.front ();
          pool.wait (lot.built);
          if (failed || spread.cancelled ())
            break;
          for (gint b = 0; b < bands; b++)
            pool.post_to (1 + b % painters, lot.painted,
                          [&lot, &t, side, b, band_rows, height] (gint) {
              const std::int64_t lo = (std::int64_t) b * band_rows;
              const std::int64_t hi = std::min (lo + band_rows, height);
              for (const auto &c : lot.chunks)
                paint_band<std::is_same<Stamp, BitStamp>::value> (
                  *c, t, side, b, lo, hi);
            });
          if (next < number && !spread.cancelled ())
            start_lot ();
          /* The lots after it are being built meanwhile: a hand there. */
          pool.wait (lot.painted, true);
          if (progress)
            /* 64 bits: the last step may pass G_MAXINT. */
            for (gint64 i = lot.first + (mod - lot.first % mod) % mod;
                 i < lot.end; i += mod)
              progress (i * 0.33 / number);
          if (lot.end == number)
            after = lot.chunks.back ()->end;
          lots.pop_front ();
        }
    }
  catch (const std::bad_alloc &)
    {
      failed = true;
    }
  /* What is still running ends before its lots go. */
  for (auto &lot : lots)
    {
      pool.wait (lot->built);
      pool.wait (lot->painted);
    }
  feed.end (pool);
  if (failed || spread.cancelled () || next < number)
    return 0;
  from = after;
  return 1;
}

} /* namespace pipeline */

/* Paints number shapes of a side x side stamp onto t as the plain loop
 * does, shape i in t.value (i), on the threads spread asks for, with the
 * progress calls i x 0.33 / number for every i that is a multiple of the
 * progress interval, made here.  skip (d, n) moves draws d past n shapes'
 * draws without building them.  make (worker) gives the builder for a
 * thread, whose shape (d, prints, s) builds the next shape from d on a
 * Stamp, records it (record ()) into prints and s with its centre, and is
 * false when its memory cannot be had.  0 on that, or once spread is
 * cancelled, with every thread ended; else 1, with the draws from where
 * the plain loop leaves them. */
template <typename Stamp, typename Target, typename Skip, typename Make>
gint
paint_shapes (Draws &from, const Target &t, gint number, gint side,
              const Spread &spread, const Progress &progress, Skip skip,
              Make make)
{
  return pipeline::paint<Stamp, pipeline::Skipped> (from, t, number, side,
                                                    spread, progress, skip,
                                                    make);
}

/* The same for shapes whose number of draws depends on their draws:
 * steps (w) is the number of words a shape takes from its first word w
 * on, steps.most () the most any takes (see pipeline::Walked). */
template <typename Stamp, typename Target, typename Steps, typename Make>
gint
paint_walked_shapes (Draws &from, const Target &t, gint number, gint side,
                     const Spread &spread, const Progress &progress,
                     const Steps &steps, Make make)
{
  return pipeline::paint<Stamp, pipeline::Walked> (from, t, number, side,
                                                   spread, progress, steps,
                                                   make);
}

/* Whether paint_shapes is worth its threads for number shapes. */
inline bool
spread_shapes (const Spread &spread, gint number)
{
  return spread.threads > 1 && number >= 4096;
}

} /* namespace qm */

#endif /* QUILLMOOR_SHAPE_PIPELINE_H */
