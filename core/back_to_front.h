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
  struct Segment
  {
    gint first, count;
    Draws start;
  };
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
  if constexpr (fixed_steps<Steps>::value)
    {
      /* Shapes of as many draws each: the segments' starts are jumps. */
      const DrawsJump jump (Steps::each * (std::uint64_t) segment);
      Draws d = from;
      for (gint first = 0; first < number; first += segment)
        {
          if (spread.cancelled ())
            return 0;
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
        return 0;
    }
  if (spread.cancelled () || segments.empty ()
      || segments.back ().first + segments.back ().count < number)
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
      const std::size_t most = steps.most ();
      DrawsTape tape (seg.start);
      std::size_t made = (std::size_t) seg.count * most / 2 + most;
      const std::uint32_t *w = tape.words (0, made);
      shape_word.resize ((std::size_t) seg.count + 1);
      std::size_t o = 0;
      for (gint k = 0; k < seg.count; k++)
        {
          if (o + most > made)
            {
              made *= 2;
              w = tape.words (0, made);
            }
          shape_word[(std::size_t) k] = (std::uint32_t) o;
          o += steps (w + o);
        }
      shape_word[(std::size_t) seg.count] = (std::uint32_t) o;
      if (last)
        after = tape.at (o);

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

/* paint_back_to_front for shapes of Steps::each draws on a plain target
 * of bytes, a band of rows a thread: each band is walked from the last
 * shape back on its own thread, painting only its rows and stopping once
 * they are all painted, so the shapes left to build are built where they
 * show.  make_build () gives each band its own build, as paint_back_to_front
 * takes one.  The progress calls come as the caller's band is painted,
 * the rest at the end; the draws are left where the plain loop leaves
 * them.  0 when memory cannot be had or once spread is cancelled, with
 * every thread ended; else 1. */
template <typename Steps, typename MakeBuild>
gint
paint_back_to_front_in_bands (Draws &from, const IndexTarget &t, gint number,
                              gint side, const Spread &spread, Progress progress,
                              MakeBuild make_build)
{
  using namespace back_to_front;
  constexpr std::uint64_t each = Steps::each;
  constexpr gint segment = 4096;
  const gint mod = progress_interval (number);
  std::vector<Draws> starts;
  const Draws start = from;
  {
    const DrawsJump jump (each * (std::uint64_t) segment);
    Draws d = start;
    for (gint first = 0; first < number; first += segment)
      {
        if (spread.cancelled ())
          return 0;
        starts.push_back (d);
        if (number - first > segment)
          d = jump.after (d);
      }
  }
  const std::size_t segments = starts.size ();
  /* The progress calls of the first upto segments, in order. */
  std::size_t reported = 0;
  auto report = [&] (std::size_t upto) {
    for (; reported < upto; reported++)
      if (progress)
        {
          const gint first = (gint) reported * segment;
          const gint end = std::min (first + segment, number);
          for (gint64 i = first + (mod - first % mod) % mod; i < end; i += mod)
            progress (i * 0.33 / number);
        }
  };

  Workers pool (std::min (std::max (spread.threads, 1), 64));
  const std::int64_t H = (std::int64_t) t.height;
  const std::int64_t count = std::min<std::int64_t> (pool.size (), H);
  const std::int64_t rows = (H + count - 1) / count;
  std::atomic<bool> failed { false };
  Workers::Batch bands;
  for (std::int64_t lo = 0; lo < H; lo += rows)
    {
      auto task = [&, lo] (gint) {
        const std::int64_t hi = std::min (lo + rows, H);
        IndexTarget band = t;
        band.cell = t.cell + (std::size_t) lo * t.width;
        band.height = (std::size_t) (hi - lo);
        try
          {
            Painted painted (band.width, band.height);
            BitStamp mask (side, side);
            auto build = make_build ();
            for (std::size_t g = segments; g-- > 0 && painted.left () > 0;)
              {
                if (spread.cancelled () || failed)
                  return;
                if (lo == 0)
                  report (segments - g - 1);
                const gint first = (gint) g * segment;
                const gint n = std::min (segment, number - first);
                DrawsTape tape (starts[g]);
                const std::uint32_t *w = tape.words (0, (std::size_t) n * each);
                for (gint k = n; k-- > 0 && painted.left () > 0;)
                  {
                    const std::size_t end = (std::size_t) (k + 1) * each;
                    const gint y = between (0, (gint) t.height,
                                            DrawsTape::draw (w[end - 1]));
                    const std::int64_t top = (std::int64_t) y - side / 2 - lo;
                    if (top + side <= 0 || top >= (std::int64_t) band.height)
                      continue;
                    const gint x = between (0, (gint) t.width,
                                            DrawsTape::draw (w[end - 2]));
                    const std::int64_t left = (std::int64_t) x - side / 2;
                    if (covered (painted, band, side, left, top))
                      continue;
                    Draws d = tape.at ((std::uint64_t) k * each);
                    if (!build (d, mask))
                      {
                        failed = true;
                        return;
                      }
                    paint_unpainted (painted, band, mask, left, top,
                                     band.value (first + k));
                  }
              }
          }
        catch (const std::bad_alloc &)
          {
            failed = true;
          }
      };
      try
        {
          /* The first band on the caller's thread, which makes the
           * progress calls. */
          if (lo == 0)
            pool.post_to (0, bands, task);
          else
            pool.post (bands, task);
        }
      catch (const std::bad_alloc &)
        {
          failed = true;
          break;
        }
    }
  pool.wait (bands);
  if (failed || spread.cancelled ())
    return 0;
  report (segments);
  from = DrawsJump (each * (std::uint64_t) (number - (gint) (segments - 1) * segment))
            .after (starts.back ());
  return 1;
}

} /* namespace qm */

#endif /* QUILLMOOR_BACK_TO_FRONT_H */
