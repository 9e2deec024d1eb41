/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Stamp generators painted from the last shape back to the first.  A cell
 * ends in the colour of the last shape over it, so a shape painted where
 * no later one lies gives the bytes of painting them all in order; and a
 * shape whose whole square later ones cover need not be built at all.
 * Where the shapes lie many deep, as small sprawls on a large stamp do,
 * all but the last few in a hundred are hidden so.  Their draws are still
 * walked, first to last, to know where each shape's start. */
#ifndef QUILLMOOR_BACK_TO_FRONT_H
#define QUILLMOOR_BACK_TO_FRONT_H

#include "draws.h"
#include "progress.h"
#include "shape_pipeline.h"
#include "stamp.h"
#include "targets.h"
#include "workers.h"
#include "quillmoor/quillmoor.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace qm
{

/* What a kind of shape asks of the depth. */
struct ShapeDepth
{
  /* Times Spread::deep_shapes: a thin shape fills less of its square, so more of
   * them lie over a cell before it is hidden. */
  double squares;
  /* About how many cells of t a shape left to build back to front stands
   * for, times what building and painting it costs over walking its
   * draws. */
  double built;
};
/* Sprawls fill about a fifth of their square, and cost about 15 times
 * their walk, one left for every 30 cells; blobs about half, but their
 * walk is cheap beside their building and far more of them are left to
 * build: measured, Blob 5 / 1000 breaks even at about 5 threads. */
constexpr ShapeDepth sprawl_depth = { 1, 30 };
constexpr ShapeDepth blob_depth = { 0.25, 0.5 };

/* Cells of a stamp from (x0, y0) to (x1, y1). */
struct StampBox
{
  gint x0, y0, x1, y1;
};

/* Whether number shapes of a side x side stamp lie deep enough on t for
 * painting them back to front to pay against building and painting them
 * all on spread's threads: on average each cell under more than
 * spread.deep_shapes x depth squares of stamps, and more than threads x
 * cells / built of them, built being about how many
 * cells a shape left to build back to front stands for.  Both paintings
 * walk the draws on the threads.  What is painted is kept as a bit a cell
 * and two words a row: not on canvases so narrow that this passes two
 * bytes a cell. */
template <typename Target>
inline bool
shapes_lie_deep (const Target &t, gint number, gint side,
                 const Spread &spread, const ShapeDepth &depth)
{
  const gint threads = spread.threads;
  const double cells = (double) t.width * (double) t.height;
  return t.cell != nullptr && side <= BitStamp::max_side && number > 0
         && (double) ((t.width + 63) / 64 + 2) * 8 <= 2.0 * (double) t.width
         && (double) number * side * side > spread.deep_shapes * depth.squares * cells
         && (double) number * depth.built > cells * std::max (threads, 1);
}

namespace back_to_front
{

/* Which cells of t a later shape has painted: a bit a cell, rows of words
 * with a word of set bits before and after each row, so that a stamp's
 * row read or marked at any column from -64 to the width stays in the
 * row's words and finds the columns off t already painted. */
class Painted
{
public:
  Painted (std::size_t width, std::size_t height)
    : stride_ ((width + 63) / 64 + 2),
      bits_ (stride_ * height, 0), left_ (width * height)
  {
    for (std::size_t y = 0; y < height; y++)
      {
        std::uint64_t *row = bits_.data () + y * stride_;
        row[0] = ~std::uint64_t (0);
        /* The columns past the width in the last word of the row. */
        const std::size_t end = width + 64;
        for (std::size_t c = end; c < 64 * stride_; c++)
          row[c / 64] |= std::uint64_t (1) << (c % 64);
      }
  }

  /* Bit k: cell (x + k, y) painted or off t, for x from -64 to below the
   * width. */
  std::uint64_t
  at (std::int64_t x, std::size_t y) const
  {
    const std::uint64_t *w = word (x, y);
    const unsigned off = (unsigned) (x + 64) % 64;
    return off == 0 ? w[0] : (w[0] >> off) | (w[1] << (64 - off));
  }

  /* Marks the cells of bits (bit k: cell (x + k, y)), those newly so
   * among them. */
  void
  mark (std::int64_t x, std::size_t y, std::uint64_t bits)
  {
    left_ -= (std::size_t) __builtin_popcountll (bits & ~at (x, y));
    std::uint64_t *w = word (x, y);
    const unsigned off = (unsigned) (x + 64) % 64;
    w[0] |= bits << off;
    if (off != 0)
      w[1] |= bits >> (64 - off);
  }

  /* Cells of t no shape has painted yet. */
  std::size_t left () const { return left_; }

private:
  const std::uint64_t *
  word (std::int64_t x, std::size_t y) const
  {
    return bits_.data () + y * stride_ + (std::size_t) (x + 64) / 64;
  }
  std::uint64_t *
  word (std::int64_t x, std::size_t y)
  {
    return bits_.data () + y * stride_ + (std::size_t) (x + 64) / 64;
  }

  std::size_t stride_;
  std::vector<std::uint64_t> bits_;
  std::size_t left_;
};

/* Whether every cell of t that a side x side square with its top left
 * corner at (left, top) covers is painted. */
template <typename On>
inline bool
covered (const Painted &p, const On &on, gint side, std::int64_t left,
         std::int64_t top)
{
  const std::uint64_t all = side >= 64 ? ~std::uint64_t (0)
                                       : (std::uint64_t (1) << side) - 1;
  const std::int64_t y0 = std::max<std::int64_t> (top, 0);
  const std::int64_t y1 = std::min<std::int64_t> (top + side,
                                                  (std::int64_t) on.height);
  for (std::int64_t y = y0; y < y1; y++)
    if ((p.at (left, (std::size_t) y) & all) != all)
      return false;
  return true;
}

/* The inside cells of the filled stamp s with its top left corner at
 * (left, top) that no later shape has painted, in v; marked painted. */
template <typename On>
inline void
paint_unpainted (Painted &p, const On &on, const BitStamp &s,
                 std::int64_t left, std::int64_t top,
                 typename On::Value v)
{
  const std::int64_t j0 = std::max<std::int64_t> (s.in_lo, -top);
  const std::int64_t j1 = std::min<std::int64_t> (s.in_hi + 1,
                                                  (std::int64_t) on.height - top);
  for (std::int64_t j = j0; j < j1; j++)
    {
      const std::size_t y = (std::size_t) (top + j);
      const std::uint64_t inside = s.inside[j];
      std::uint64_t bits = inside & ~p.at (left, y);
      p.mark (left, y, inside);
      while (bits != 0)
        {
          /* One run of set bits: from a, n long. */
          const gint a = __builtin_ctzll (bits);
          const std::uint64_t rest = ~(bits >> a);
          const gint n = rest == 0 ? 64 - a : __builtin_ctzll (rest);
          on.run ((std::size_t) (left + a), y, (std::size_t) n, v);
          bits = a + n >= 64 ? 0 : bits & (~std::uint64_t (0) << (a + n));
        }
    }
}

} /* namespace back_to_front */

/* Whether every shape of Steps takes Steps::each draws. */
template <typename Steps, typename = void>
struct fixed_steps : std::false_type
{
};

template <typename Steps>
struct fixed_steps<Steps, decltype ((void) Steps::each)> : std::true_type
{
};

namespace back_to_front
{

/* A run of shapes, first to first + count - 1, with the draws at its
 * first. */
struct Segment
{
  gint first, count;
  Draws start;
};

/* The segments of segment shapes each (the last fewer) of number from
 * the draws from: jumps where every shape takes Steps::each, else walked
 * on spread's threads, report (n) called as the first n are found.
 * False when memory cannot be had or once spread is cancelled. */
template <typename Steps, typename Report>
bool
list_segments (const Draws &from, gint number, gint segment,
               const Spread &spread, Steps &steps,
               std::vector<Segment> &segments, Report report)
{
  try
    {
      if constexpr (fixed_steps<Steps>::value)
        {
          /* Shapes of as many draws each: the segments' starts are jumps. */
          const DrawsJump jump (Steps::each * (std::uint64_t) segment);
          Draws d = from;
          for (gint first = 0; first < number; first += segment)
            {
              if (spread.cancelled ())
                return false;
              const gint count = std::min (segment, number - first);
              segments.push_back ({ first, count, d });
              if (number - first > segment)
                d = jump.after (d);
            }
        }
      else
        {
          /* GIMP offers at most 64 threads; more would only wait. */
          Workers pool (std::min (spread.threads, 64));
          pipeline::Walked<Steps> walk (
            pipeline::Plan { number, segment, pool.size (), &spread, from }, steps);
          bool failed = false;
          try
            {
              pipeline::Chunk c;
              while (walk.next (pool, c))
                {
                  segments.push_back ({ c.first, c.count, c.start });
                  report (segments.size ());
                }
            }
          catch (const std::bad_alloc &)
            {
              failed = true;
            }
          walk.end (pool);
          if (failed)
            return false;
        }
    }
  catch (const std::bad_alloc &)
    {
      return false;
    }
  return !spread.cancelled () && !segments.empty ()
         && segments.back ().first + segments.back ().count >= number;
}

/* The words of the count shapes from tape's first word on, and into
 * first the word each starts at, first[count] the one after the last. */
template <typename Steps>
const std::uint32_t *
shape_words (DrawsTape &tape, const Steps &steps, gint count,
             std::vector<std::uint32_t> &first)
{
  const std::size_t most = steps.most ();
  std::size_t made = (std::size_t) count * most / 2 + most;
  const std::uint32_t *w = tape.words (0, made);
  first.resize ((std::size_t) count + 1);
  std::size_t o = 0;
  for (gint k = 0; k < count; k++)
    {
      if (o + most > made)
        {
          made *= 2;
          w = tape.words (0, made);
        }
      first[(std::size_t) k] = (std::uint32_t) o;
      o += steps (w + o);
    }
  first[(std::size_t) count] = (std::uint32_t) o;
  return w;
}

} /* namespace back_to_front */

/* Paints number shapes of a side x side stamp (side at most 64) onto t as
 * the plain loop does, shape i in t.value (i), with the plain loop's
 * progress calls.  steps (w) is the number of words a shape takes from
 * its first word w on, steps.most () the most any takes, the last two of
 * them its centre, x then y; build (d, mask) builds the shape from draws
 * d into mask, filled, and is false when its memory cannot be had.  The
 * draws are walked first to last on the threads spread asks for, as the
 * threads' painting walks them, or jumped over where every shape takes
 * Steps::each; the rest is done here.  0 when memory cannot be had or
 * once spread is cancelled, with every thread ended; else 1, with the
 * draws where the plain loop leaves them. */
template <typename Target, typename Steps, typename Build>
gint
paint_back_to_front (Draws &from, const Target &t, gint number, gint side,
                     const Spread &spread, const Progress &progress,
                     Steps &steps, Build build)
{
  using namespace back_to_front;
  /* The segments of shapes, each with the draws at its first shape. */
  std::vector<Segment> segments;
  const gint mod = progress_interval (number);
  /* The progress calls of the segments up to segments[upto - 1], in
   * order: as the walk finds them, or where the draws are jumped over,
   * one segment's as each is painted. */
  std::size_t reported = 0;
  auto report = [&] (std::size_t upto) {
    for (; reported < upto; reported++)
      {
        const gint first = segments[reported].first;
        const gint end = first + segments[reported].count;
        if (progress)
          /* 64 bits: the last step may pass G_MAXINT. */
          for (gint64 i = first + (mod - first % mod) % mod; i < end; i += mod)
            progress (i * 0.33 / number);
      }
  };
  constexpr gint segment = 4096;
  if (!list_segments (from, number, segment, spread, steps, segments, report))
    return 0;

  Painted painted (t.width, t.height);
  BitStamp mask (side, side);
  std::vector<std::uint32_t> shape_word;
  Draws after {};
  for (std::size_t g = segments.size (); g-- > 0;)
    {
      const bool last = g + 1 == segments.size ();
      /* Past the last segment only its end is still wanted. */
      if (!last && painted.left () == 0)
        break;
      if (spread.cancelled ())
        return 0;
      report (std::min (reported + 1, segments.size ()));
      /* The segment's words, and where each of its shapes starts. */
      const Segment &seg = segments[g];
      DrawsTape tape (seg.start);
      const std::uint32_t *w = shape_words (tape, steps, seg.count, shape_word);
      if (last)
        after = tape.at (shape_word[(std::size_t) seg.count]);

      for (gint k = seg.count; k-- > 0 && painted.left () > 0;)
        {
          const std::uint32_t end = shape_word[(std::size_t) k + 1];
          const gint x = between (0, (gint) t.width, DrawsTape::draw (w[end - 2]));
          const gint y = between (0, (gint) t.height, DrawsTape::draw (w[end - 1]));
          const std::int64_t left = (std::int64_t) x - side / 2;
          const std::int64_t top = (std::int64_t) y - side / 2;
          bool hidden = true;
          place (t, left, top, left + side - 1, top + side - 1,
                 [&] (const auto &on, std::int64_t dx, std::int64_t dy) {
                   hidden = hidden
                            && covered (painted, on, side, left + dx, top + dy);
                 });
          if (hidden)
            continue;

          Draws d = tape.at (shape_word[(std::size_t) k]);
          if (!build (d, mask))
            return 0;
          const typename Target::Value v = t.value (seg.first + k);
          place (t, left, top, left + side - 1, top + side - 1,
                 [&] (const auto &on, std::int64_t dx, std::int64_t dy) {
                   paint_unpainted (painted, on, mask, left + dx, top + dy, v);
                 });
        }
    }
  report (segments.size ());
  from = after;
  return 1;
}

namespace back_to_front
{

/* Posts task in batch; a queue that cannot take it marks the painting
 * failed, and the caller, once the batch is done, gives up. */
template <typename Task>
inline void
post_or_fail (Workers &pool, Workers::Batch &batch, Task &&task, std::atomic<bool> &failed)
{
  try
    {
      pool.post (batch, std::forward<Task> (task));
    }
  catch (const std::bad_alloc &)
    {
      failed = true;
    }
}

/* Which cells of a canvas are painted, as Painted keeps them, for bands of
 * rows each marking only its own; and a byte for each eight rows of a
 * word, set once all their cells are painted, so that a test on a canvas
 * painted nearly all over mostly reads those (a few KiB, where the bits
 * of a photo pass the cache). */
class Coverage
{
public:
  static constexpr std::size_t tile_rows = 8;

  Coverage (std::size_t width, std::size_t height)
    : stride_ ((width + 63) / 64 + 2), height_ (height),
      bits_ (stride_ * height, 0),
      full_words_ (stride_ * ((height + tile_rows - 1) / tile_rows), 0),
      full_ (full_words_.size (), 0)
  {
    for (std::size_t y = 0; y < height; y++)
      {
        std::uint64_t *row = bits_.data () + y * stride_;
        row[0] = ~std::uint64_t (0);
        const std::size_t end = width + 64;
        for (std::size_t c = end; c < 64 * stride_; c++)
          row[c / 64] |= std::uint64_t (1) << (c % 64);
        for (std::size_t i = 0; i < stride_; i++)
          if (row[i] == ~std::uint64_t (0))
            count_full (y, i);
      }
  }

  /* Bit k: cell (x + k, y) painted or off the canvas, for x from -64 to
   * below the width. */
  std::uint64_t
  at (std::int64_t x, std::size_t y) const
  {
    const std::uint64_t *w = word (x, y);
    const unsigned off = (unsigned) (x + 64) % 64;
    return off == 0 ? w[0] : (w[0] >> off) | (w[1] << (64 - off));
  }

  /* Marks the cells of bits (bit k: cell (x + k, y)); how many of them
   * were not painted. */
  std::size_t
  mark (std::int64_t x, std::size_t y, std::uint64_t bits)
  {
    const std::size_t newly = (std::size_t) __builtin_popcountll (bits & ~at (x, y));
    const std::size_t i = (std::size_t) (x + 64) / 64;
    const unsigned off = (unsigned) (x + 64) % 64;
    set (y, i, bits << off);
    if (off != 0)
      set (y, i + 1, bits >> (64 - off));
    return newly;
  }

  /* Whether the n cells (1 to 64) from column x on, x from -64 to below
   * the width, are painted in every row from y0 to below y1. */
  bool
  covered (std::int64_t x, gint n, std::size_t y0, std::size_t y1) const
  {
    if (y0 >= y1)
      return true;
    const std::size_t a = (std::size_t) (x + 64) / 64;
    const std::size_t b = (std::size_t) (x + n - 1 + 64) / 64;
    bool tiles = true;
    for (std::size_t ty = y0 / tile_rows; ty <= (y1 - 1) / tile_rows && tiles; ty++)
      tiles = full_[ty * stride_ + a] != 0 && full_[ty * stride_ + b] != 0;
    if (tiles)
      return true;
    const std::uint64_t all = n >= 64 ? ~std::uint64_t (0)
                                      : (std::uint64_t (1) << n) - 1;
    for (std::size_t y = y0; y < y1; y++)
      if ((at (x, y) & all) != all)
        return false;
    return true;
  }

private:
  const std::uint64_t *
  word (std::int64_t x, std::size_t y) const
  {
    return bits_.data () + y * stride_ + (std::size_t) (x + 64) / 64;
  }

  void
  set (std::size_t y, std::size_t i, std::uint64_t bits)
  {
    std::uint64_t &w = bits_[y * stride_ + i];
    const bool was = w == ~std::uint64_t (0);
    w |= bits;
    if (!was && w == ~std::uint64_t (0))
      count_full (y, i);
  }

  void
  count_full (std::size_t y, std::size_t i)
  {
    const std::size_t ty = y / tile_rows;
    const std::size_t rows = std::min (tile_rows, height_ - ty * tile_rows);
    if (++full_words_[ty * stride_ + i] == rows)
      full_[ty * stride_ + i] = 1;
  }

  std::size_t stride_, height_;
  std::vector<std::uint64_t> bits_;
  std::vector<guint8> full_words_;   /* a tile's rows whose word is full */
  std::vector<guint8> full_;
};

/* The rows, or the columns, of a side x side stamp filled from its
 * corner that can hold inside cells when its outline lies within lo to
 * hi of them, lo at least 1 and hi at most side - 1 along both axes: the
 * fill reaches every cell off the outline's box, and from there every
 * cell of the box's first row and column not on the outline, and of its
 * last unless that is the stamp's.  None where lo passes hi. */
struct Inside
{
  gint lo, hi;
};

inline Inside
inside_within (gint lo, gint hi, gint side)
{
  return { lo + 1, hi < side - 1 ? hi - 1 : hi };
}

} /* namespace back_to_front */

/* paint_back_to_front on a plain target of bytes, shared among spread's
 * threads in rounds of segments of shapes from the last back.  The
 * segments' starts are jumps where every shape takes Steps::each draws,
 * else found by walking the draws on the threads first (steps as
 * paint_back_to_front's).  Each round the segments' draws are made
 * once, on the threads, and each shape looked at against what earlier
 * rounds have painted: one whose square, or whose reach, is all painted
 * already, or which has no inside, is dropped.  Then the shapes left are
 * painted band of rows by band of rows (a few bands a thread, whole tiles
 * of rows each, so that the threads' shares even out), each band only
 * where nothing later has painted; bands all painted stop, and with them
 * all the rounds.  make_shaper () gives each thread its own shaper s:
 * s.reach (w, box, kept), for the shape whose first words are w (the
 * generator's 31 words before them there too), is
 * false when it has no inside, else true with box holding all of its
 * inside and kept (a Shaper::Kept) what its building needs of w; and
 * s.build (kept, mask, hidden) builds it into mask, filled, false when
 * its memory cannot be had, and may leave mask empty where hidden (box)
 * says a box of the stamp holding all of its inside is painted in the
 * band already.  The progress calls come between rounds on the caller's
 * thread, the draws are left where the plain loop leaves them.  0 when memory cannot be had or once spread is cancelled,
 * with every thread ended; else 1. */
template <typename Steps, typename MakeShaper>
gint
paint_back_to_front_in_bands (Draws &from, const IndexTarget &t, gint number,
                              gint side, const Spread &spread, Progress progress,
                              Steps &steps, MakeShaper make_shaper)
{
  using namespace back_to_front;
  constexpr bool fixed = fixed_steps<typename std::remove_const<Steps>::type>::value;
  using Shaper = decltype (make_shaper ());
  using Kept = typename Shaper::Kept;
  constexpr gint segment = 4096;
  const gint mod = progress_interval (number);
  std::vector<Segment> starts;
  /* The progress calls of the first upto segments, in order: as a walk
   * finds them, else as the rounds paint them. */
  std::size_t reported = 0;
  auto report = [&] (std::size_t upto) {
    for (; reported < upto; reported++)
      if (progress)
        {
          const gint first = starts[reported].first;
          const gint end = first + starts[reported].count;
          for (gint64 i = first + (mod - first % mod) % mod; i < end; i += mod)
            progress (i * 0.33 / number);
        }
  };
  if (!list_segments (from, number, segment, spread, steps, starts, report))
    return 0;
  const std::size_t segments = starts.size ();

  Workers pool (std::min (std::max (spread.threads, 1), 64));
  const std::size_t threads = (std::size_t) pool.size ();
  const std::int64_t H = (std::int64_t) t.height, W = (std::int64_t) t.width;
  const std::int64_t tile = (std::int64_t) Coverage::tile_rows;
  const std::int64_t rows
    = std::max<std::int64_t> (tile, (H / (4 * (std::int64_t) threads) + tile - 1)
                                      / tile * tile);
  const gint middle = side / 2;

  /* A shape left to paint: its square's top left corner, the box of
   * the square its inside can reach, and what building it needs. */
  struct Shape
  {
    gint index;
    std::int32_t left, top;
    StampBox box;
    Kept kept;
  };
  /* A segment's shapes left to paint, band by band, each band's last
   * first: those that reach the rows of band b from shapes[first[b]] to
   * below shapes[first[b + 1]], read in turn as the band paints.  A shape
   * that reaches two bands is in both. */
  struct Found
  {
    std::vector<Shape> shapes;
    std::vector<std::uint32_t> first;
  };
  struct Band
  {
    std::int64_t lo, hi;
    std::size_t left;
  };
  std::vector<Band> bands;
  std::vector<Shaper> shapers;
  std::vector<BitStamp> masks;
  /* Each thread's shapes of a segment as its walk finds them, and where
   * each starts in the segment's words. */
  std::vector<std::vector<Shape>> scratch;
  std::vector<std::vector<std::uint32_t>> shape_first;
  std::unique_ptr<Coverage> painted;
  /* The draws after the last shape. */
  Draws after {};
  try
    {
      scratch.resize (threads);
      shape_first.resize (threads);
      for (std::int64_t lo = 0; lo < H; lo += rows)
        {
          const std::int64_t hi = std::min (lo + rows, H);
          bands.push_back (Band { lo, hi, (std::size_t) ((hi - lo) * W) });
        }
      for (std::size_t k = 0; k < threads; k++)
        {
          shapers.push_back (make_shaper ());
          masks.emplace_back (side, side);
        }
      painted = std::make_unique<Coverage> (t.width, t.height);
    }
  catch (const std::bad_alloc &)
    {
      return 0;
    }

  std::atomic<bool> failed { false };
  /* Segments a round: one a thread to begin with, more (so that the
   * threads' shares of a round even out and it waits less often) while
   * the shapes a round leaves stay within 16 MiB, up to most. */
  const std::size_t most = std::max<std::size_t> (32, 8 * threads);
  std::size_t per_round = threads;
  std::vector<Found> left;
  std::size_t end = segments;   /* segments from end on walked */
  std::size_t bands_left = bands.size ();
  while (end > 0 && bands_left > 0)
    {
      if (spread.cancelled ())
        return 0;
      const std::size_t lo = end > per_round ? end - per_round : 0;
      try
        {
          left.resize (end - lo);
        }
      catch (const std::bad_alloc &)
        {
          return 0;
        }
      /* The round's shapes left to paint, on the threads: what is painted
       * is only read. */
      {
        Workers::Batch walk;
        for (std::size_t g = lo; g < end && !failed; g++)
          {
            auto task = [&, g] (gint thread) {
              if (spread.cancelled () || failed)
                return;
              try
                {
                  Shaper &shaper = shapers[(std::size_t) thread];
                  Found &found = left[g - lo];
                  std::vector<Shape> &out = scratch[(std::size_t) thread];
                  out.clear ();
                  const gint first = starts[g].first;
                  const gint n = starts[g].count;
                  DrawsTape tape (starts[g].start);
                  const std::uint32_t *w;
                  std::vector<std::uint32_t> &at_word = shape_first[(std::size_t) thread];
                  if constexpr (fixed)
                    w = tape.words (0, (std::size_t) n * Steps::each);
                  else
                    {
                      w = shape_words (tape, steps, n, at_word);
                      if (g + 1 == segments)
                        after = tape.at (at_word[(std::size_t) n]);
                    }
                  /* Where shape k starts in w. */
                  auto word_of = [&] (gint k) -> std::size_t {
                    if constexpr (fixed)
                      return (std::size_t) k * Steps::each;
                    else
                      return at_word[(std::size_t) k];
                  };
                  for (gint k = n; k-- > 0;)
                    {
                      const std::uint32_t *s = w + word_of (k);
                      /* The centre, x then y, in the shape's last two words. */
                      const std::uint32_t *e = w + word_of (k + 1);
                      const std::int64_t y = between (0, (gint) H, DrawsTape::draw (e[-1]));
                      const std::int64_t x = between (0, (gint) W, DrawsTape::draw (e[-2]));
                      const std::int64_t top = y - middle, l = x - middle;
                      if (painted->covered (l, side, (std::size_t) std::max<std::int64_t> (top, 0),
                                            (std::size_t) std::min (top + side, H)))
                        continue;
                      StampBox box;
                      Kept kept;
                      if (!shaper.reach (s, box, kept))
                        continue;
                      if ((box.x0 > 0 || box.y0 > 0 || box.x1 < side - 1 || box.y1 < side - 1)
                          && painted->covered (
                               l + box.x0, box.x1 - box.x0 + 1,
                               (std::size_t) std::max<std::int64_t> (top + box.y0, 0),
                               (std::size_t) std::min<std::int64_t> (top + box.y1 + 1, H)))
                        continue;
                      Shape shape;
                      shape.index = first + k;
                      shape.left = (std::int32_t) l;
                      shape.top = (std::int32_t) top;
                      shape.box = box;
                      shape.kept = kept;
                      out.push_back (shape);
                    }
                  /* Each band's shapes in turn, by counting. */
                  found.first.assign (bands.size () + 1, 0);
                  auto reached = [&] (const Shape &shape, std::size_t &b0, std::size_t &b1) {
                    b0 = (std::size_t) (std::max<std::int64_t> (shape.top + shape.box.y0, 0) / rows);
                    b1 = (std::size_t) (std::min<std::int64_t> (shape.top + shape.box.y1, H - 1) / rows);
                  };
                  for (const Shape &shape : out)
                    {
                      std::size_t b0, b1;
                      reached (shape, b0, b1);
                      for (std::size_t b = b0; b <= b1; b++)
                        found.first[b + 1]++;
                    }
                  for (std::size_t b = 0; b < bands.size (); b++)
                    found.first[b + 1] += found.first[b];
                  found.shapes.resize (found.first.back ());
                  std::vector<std::uint32_t> &at = found.first;
                  for (std::uint32_t i = 0; i < (std::uint32_t) out.size (); i++)
                    {
                      std::size_t b0, b1;
                      reached (out[i], b0, b1);
                      for (std::size_t b = b0; b <= b1; b++)
                        found.shapes[at[b]++] = out[i];
                    }
                  /* at[b] now ends band b: moved back to its start. */
                  for (std::size_t b = bands.size (); b-- > 0;)
                    at[b + 1] = at[b];
                  at[0] = 0;
                }
              catch (const std::bad_alloc &)
                {
                  failed = true;
                }
            };
            post_or_fail (pool, walk, std::move (task), failed);
          }
        pool.wait (walk);
      }
      if (failed || spread.cancelled ())
        return 0;

      /* The shapes left painted, a band at a time on the threads, each
       * marking only its own rows. */
      std::size_t found = 0;
      for (const Found &f : left)
        found += f.shapes.size ();
      {
        Workers::Batch paint;
        for (Band &each_band : bands)
          {
            if (each_band.left == 0 || failed)
              continue;
            Band *const b = &each_band;
            auto task = [&, lo, b] (gint thread) {
              Band &band = *b;
              IndexTarget on = t;
              on.cell = t.cell + (std::size_t) band.lo * t.width;
              on.height = (std::size_t) (band.hi - band.lo);
              const std::size_t at = (std::size_t) (band.lo / rows);
              gint built = 0;
              for (std::size_t g = end; g-- > lo && band.left > 0;)
                for (std::uint32_t i = left[g - lo].first[at];
                     i < left[g - lo].first[at + 1] && band.left > 0; i++)
                  {
                    const Shape &shape = left[g - lo].shapes[i];
                    /* Whether the cells of box are all painted in the
                     * band. */
                    auto hidden = [&] (const StampBox &box) {
                      const std::int64_t a = std::max<std::int64_t> (shape.top + box.y0, band.lo);
                      const std::int64_t z = std::min<std::int64_t> (shape.top + box.y1 + 1, band.hi);
                      return painted->covered (shape.left + box.x0, box.x1 - box.x0 + 1,
                                               (std::size_t) a,
                                               (std::size_t) std::max (a, z));
                    };
                    if (hidden (shape.box))
                      continue;
                    if (++built % 256 == 0 && (spread.cancelled () || failed))
                      return;
                    BitStamp &mask = masks[(std::size_t) thread];
                    if (!shapers[(std::size_t) thread].build (shape.kept, mask, hidden))
                      {
                        failed = true;
                        return;
                      }
                    const typename IndexTarget::Value v = t.value (shape.index);
                    const std::int64_t j0 = std::max<std::int64_t> (mask.in_lo, band.lo - shape.top);
                    const std::int64_t j1 = std::min<std::int64_t> (mask.in_hi + 1, band.hi - shape.top);
                    for (std::int64_t j = j0; j < j1; j++)
                      {
                        const std::size_t y = (std::size_t) (shape.top + j);
                        const std::uint64_t inside = mask.inside[j];
                        std::uint64_t bits = inside & ~painted->at (shape.left, y);
                        band.left -= painted->mark (shape.left, y, inside);
                        while (bits != 0)
                          {
                            /* One run of set bits: from a, n long. */
                            const gint a = __builtin_ctzll (bits);
                            const std::uint64_t rest = ~(bits >> a);
                            const gint n = rest == 0 ? 64 - a : __builtin_ctzll (rest);
                            on.run ((std::size_t) (shape.left + a), y - (std::size_t) band.lo,
                                    (std::size_t) n, v);
                            bits = a + n >= 64 ? 0 : bits & (~std::uint64_t (0) << (a + n));
                          }
                      }
                  }
            };
            post_or_fail (pool, paint, std::move (task), failed);
          }
        pool.wait (paint);
      }
      if (failed || spread.cancelled ())
        return 0;
      report (segments - lo);
      bands_left = 0;
      for (const Band &band : bands)
        bands_left += band.left > 0;
      if (2 * found * sizeof (Shape) <= (std::size_t) 16 << 20)
        per_round = std::min (most, 2 * per_round);
      end = lo;
    }
  report (segments);
  if constexpr (fixed)
    after = DrawsJump (Steps::each * (std::uint64_t) starts.back ().count)
              .after (starts.back ().start);
  from = after;
  return 1;
}

/* The same for shapes of Steps::each draws. */
template <typename Steps, typename MakeShaper>
gint
paint_back_to_front_in_bands (Draws &from, const IndexTarget &t, gint number,
                              gint side, const Spread &spread, Progress progress,
                              MakeShaper make_shaper)
{
  Steps steps {};
  return paint_back_to_front_in_bands (from, t, number, side, spread, progress,
                                       steps, make_shaper);
}

} /* namespace qm */

#endif /* QUILLMOOR_BACK_TO_FRONT_H */
