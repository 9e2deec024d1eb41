/* The stamp generators on several threads, with the bytes, draws and
 * progress calls of one.  The calling thread walks the draws shape by
 * shape without building the shapes, and so knows where each run of
 * shapes (a chunk) starts in them.  The chunks' shapes are then built on
 * the pool, each chunk's in order from its own copy of the draws, and
 * their inside cells kept (rows of bits, or runs); then painted band by
 * band of rows, each band always on the same thread and in shape order,
 * so every cell ends with the last shape over it as one thread leaves it.
 * Only a few lots of chunks are held at a time. */
#ifndef QUILLMOOR_SHAPE_PIPELINE_H
#define QUILLMOOR_SHAPE_PIPELINE_H

#include "draws.h"
#include "progress.h"
#include "stamp.h"
#include "targets.h"
#include "workers.h"
#include "quillmoor.h"

#include <algorithm>
#include <atomic>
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

/* Each byte of a byte as a whole byte of a word: 0xFF for a bit set. */
struct ByteMasks
{
  std::uint64_t of[256];
  constexpr ByteMasks () : of ()
  {
    for (int b = 0; b < 256; b++)
      for (int k = 0; k < 8; k++)
        if (b & (1 << k))
          of[b] |= std::uint64_t (0xFF) << (8 * k);
  }
};

/* Row bits of a stamp of words at columns left on of row y of t, in v:
 * the cells of set bits that land on t. */
template <typename Target>
inline void
print_row (const Target &t, BitStamp::Row bits, std::int64_t left,
           std::size_t y, gint side, typename Target::Value v)
{
  using Row = BitStamp::Row;
  const std::int64_t width = (std::int64_t) t.width;
  const gint bytes = (side + 7) / 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if constexpr (std::is_same<typename Target::Value, guint8>::value)
    if (left >= 0 && left + 8 * bytes <= width)
    {
      /* Wholly on t: eight cells at a time, each kept or set by its bit;
       * no branch on the lengths of the runs. */
      static constexpr ByteMasks masks;
      const std::uint64_t value = 0x0101010101010101u * (std::uint64_t) v;
      guint8 *to = reinterpret_cast<guint8 *> (t.cell) + y * t.width + left;
      for (gint k = 0; k < bytes; k++, bits >>= 8)
        if ((bits & 0xFF) != 0)
          {
            const std::uint64_t m = masks.of[bits & 0xFF];
            std::uint64_t cells;
            std::memcpy (&cells, to + 8 * k, 8);
            cells = (cells & ~m) | (value & m);
            std::memcpy (to + 8 * k, &cells, 8);
          }
      return;
    }
#endif
  /* Columns off t dropped, then run by run. */
  const std::int64_t i_lo = std::max<std::int64_t> (0, -left);
  const std::int64_t i_hi = std::min<std::int64_t> (side, width - left);
  if (i_lo >= i_hi)
    return;
  bits &= (i_hi == 64 ? ~Row (0) : (Row (1) << i_hi) - 1) & ~((Row (1) << i_lo) - 1);
  while (bits != 0)
    {
      const gint a = __builtin_ctzll (bits);
      const Row rest = ~(bits >> a);
      const gint n = rest == 0 ? 64 - a : __builtin_ctzll (rest);
      t.run ((std::size_t) (left + a), y, (std::size_t) n, v);
      bits = a + n >= 64 ? 0 : bits & (~Row (0) << (a + n));
    }
}

#if defined(__GLIBC__)

namespace pipeline
{

constexpr gint no_band = -1;

struct Chunk
{
  gint first = 0, count = 0;
  Draws start {};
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

} /* namespace pipeline */

/* Paints number shapes of a side x side stamp onto t as the plain loop
 * does, shape i in t.value (i), on the threads spread asks for, with the
 * progress calls i x 0.33 / number for every i that is a multiple of the
 * progress interval, made here.  skip (d, n) moves draws d past n shapes'
 * draws without building them.  make (worker) gives the builder for a
 * thread, whose shape (d, prints, s) builds the next shape from d on a
 * Stamp, records it (record ()) into prints and s with its centre, and is
 * false when its memory cannot be had.  0 on that, or once spread is
 * cancelled, with every thread ended; else 1, with the draws where the
 * plain loop leaves them. */
template <typename Stamp, typename Target, typename Skip, typename Make>
gint
paint_shapes (const Target &t, gint number, gint side, const Spread &spread,
              Quillmoor_Progress progress, Skip skip, Make make)
{
  using namespace pipeline;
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
  Draws d = draws;

  try
    {
      for (gint k = 0; k < threads; k++)
        builders.push_back (make (k));

      auto start_lot = [&] {
        auto lot = std::make_unique<Lot> ();
        lot->first = next;
        for (gint c = 0; c < lot_chunks && next < number; c++)
          {
            auto chunk = std::make_unique<Chunk> ();
            chunk->first = next;
            chunk->count = std::min (chunk_shapes, number - next);
            chunk->start = d;
            skip (d, chunk->count);
            next += chunk->count;
            lot->chunks.push_back (std::move (chunk));
          }
        lot->end = next;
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
                  list_bands (*c, t, side, bands, band_rows);
                }
              catch (const std::bad_alloc &)
                {
                  failed = true;
                }
            });
          }
      };

      /* Two lots ahead: one being built while the one before is painted. */
      while (lots.size () < 2 && next < number && !spread.cancelled ())
        start_lot ();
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
          if (progress != NULL)
            /* 64 bits: the last step may pass G_MAXINT. */
            for (gint64 i = lot.first + (mod - lot.first % mod) % mod;
                 i < lot.end; i += mod)
              progress (i * 0.33 / number);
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
  if (failed || spread.cancelled () || next < number)
    return 0;
  draws = d;
  return 1;
}

#endif /* __GLIBC__ */

/* Whether paint_shapes is worth its threads for number shapes. */
inline bool
spread_shapes (const Spread &spread, gint number)
{
#if defined(__GLIBC__)
  return spread.threads > 1 && number >= 4096;
#else
  (void) spread;
  (void) number;
  return false;
#endif
}

} /* namespace qm */

#endif /* QUILLMOOR_SHAPE_PIPELINE_H */
