/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The walk of the sprawls' draws in lanes: several stretches of the draws
 * side by side, each walked as though a sprawl began at its first word.
 * How many words a sprawl takes hangs only on its periods, one word in
 * two, each the sum of a fixed part and a scaled draw.  The scaled draws
 * need only the low 16 bits of the generator's words, which follow the
 * generator's rule on their own, so sixteen stretches are made at once in
 * 16-bit lanes.  Each lane also keeps, word by word, the running sum of
 * the periods over the words of the same parity, so that where a
 * sprawl's list ends is a difference of two sums: found by bisection, a
 * few reads, not a period at a time. */
#ifndef QUILLMOOR_SPRAWL_WALK_H
#define QUILLMOOR_SPRAWL_WALK_H

#include "draws.h"
#include "shape_pipeline.h"
#include "simd.h"
#include "workers.h"
#include "quillmoor/quillmoor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#if defined(QUILLMOOR_SSE2) && (defined(__GNUC__) || defined(__clang__)) \
  && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace qm
{

/* How many words the sprawls of one stamp take, in the terms the lanes
 * use: a list of entries entries, covered by runs of periods pmin +
 * floor (range r / 2^15), r the 15-bit draw of every second word; then
 * three words for the angle and the place. */
struct SprawlLanes
{
  gint pmin = 0, range = 0, entries = 0;
  gint rmin = 0;   /* fewer runs never cover the list */
  gint span = 0;   /* a power of two: rmin + span - 1 runs always do */
  gint reach = 0;  /* past a sprawl's first word, the last one its walk reads */

  /* False where the lanes do not fit: a period below 1, a range whose
   * scaling is not exact in integers, lists too long for 15-bit sums. */
  static bool
  make (gint period_min, gint period_max, std::int64_t entries, SprawlLanes &l)
  {
    const std::int64_t range = (std::int64_t) period_max - period_min;
    if (period_min < 1 || range < 0 || range >= 512 || entries < 1
        || entries > 4096)
      return false;
    const std::int64_t top = period_min + std::max<std::int64_t> (range - 1, 0);
    const std::int64_t rmin = (entries + top - 1) / top;
    const std::int64_t rmax = (entries + period_min - 1) / period_min;
    std::int64_t span = 1;
    while (span < rmax - rmin + 1)
      span *= 2;
    /* The sums a search reads stay below 2^15. */
    if (span > 256 || (rmin + span) * top >= 32768
        || 2 * (rmin + span - 2) > 512)
      return false;
    l.pmin = period_min;
    l.range = (gint) range;
    l.entries = (gint) entries;
    l.rmin = (gint) rmin;
    l.span = (gint) span;
    l.reach = (gint) (2 * (rmin + span - 2));
    return true;
  }

  /* A period from the low 16 bits of its word. */
  gint
  period (std::uint32_t word) const
  {
    return pmin + (gint) (((word & 0xFFFE) * (std::uint32_t) range) >> 16);
  }
};

namespace lanes
{

/* Lanes a walk takes side by side: two SSE2 registers or one AVX2 one a
 * word. */
constexpr int count = 16;

/* A word of every lane. */
struct alignas (32) Row
{
  std::uint16_t v[count];
};

/* How the rows are made: all give the same rows. */
enum class Make
{
  plain,
  sse2,
  avx2
};

/* Rows q0 to q0 + n - 1 (n a multiple of 6) of the words x and the sums
 * f: x[q] = x[q - 31] + x[q - 3], f[q] = f[q - 2] + the period of x[q]. */
inline void
make_plain (Row *x, Row *f, std::int64_t q0, std::int64_t n, const SprawlLanes &p)
{
  for (std::int64_t q = q0; q < q0 + n; q++)
    for (int l = 0; l < count; l++)
      {
        x[q].v[l] = (std::uint16_t) (x[q - 31].v[l] + x[q - 3].v[l]);
        f[q].v[l] = (std::uint16_t) (f[q - 2].v[l] + p.period (x[q].v[l]));
      }
}

/* The three words and two sums before each row in registers, six rows a
 * step so that they need not move; V the register type, step the
 * registers a row. */
#define QM_LANE_ROWS(V, add, mulhi, and_, set1, step)                         \
  for (int h = 0; h < step; h++)                                              \
    {                                                                         \
      V *xv = reinterpret_cast<V *> (x) + h;                                  \
      V *fv = reinterpret_cast<V *> (f) + h;                                  \
      const V even = set1 ((short) 0xFFFE);                                   \
      const V range = set1 ((short) p.range);                                 \
      const V pmin = set1 ((short) p.pmin);                                   \
      V x1 = xv[step * (q0 - 3)], x2 = xv[step * (q0 - 2)],                   \
        x3 = xv[step * (q0 - 1)];                                             \
      V f1 = fv[step * (q0 - 2)], f2 = fv[step * (q0 - 1)];                   \
      for (std::int64_t q = q0; q < q0 + n; q += 6)                           \
        {                                                                     \
          QM_LANE_ROW (0, x1, f1, add, mulhi, and_, step)                     \
          QM_LANE_ROW (1, x2, f2, add, mulhi, and_, step)                     \
          QM_LANE_ROW (2, x3, f1, add, mulhi, and_, step)                     \
          QM_LANE_ROW (3, x1, f2, add, mulhi, and_, step)                     \
          QM_LANE_ROW (4, x2, f1, add, mulhi, and_, step)                     \
          QM_LANE_ROW (5, x3, f2, add, mulhi, and_, step)                     \
        }                                                                     \
    }
#define QM_LANE_ROW(i, xa, fa, add, mulhi, and_, step)                        \
  xa = add (xv[step * (q + i - 31)], xa);                                     \
  xv[step * (q + i)] = xa;                                                    \
  fa = add (fa, add (mulhi (and_ (xa, even), range), pmin));                  \
  fv[step * (q + i)] = fa;

#if defined(QUILLMOOR_SSE2)
inline void
make_sse2 (Row *x, Row *f, std::int64_t q0, std::int64_t n, const SprawlLanes &p)
{
  QM_LANE_ROWS (__m128i, _mm_add_epi16, _mm_mulhi_epu16, _mm_and_si128,
                _mm_set1_epi16, 2)
}

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define QUILLMOOR_LANES_AVX2 1
/* Where the processor has AVX2, chosen when the walk starts: whole rows
 * in one register, half the instructions of SSE2's. */
__attribute__ ((target ("avx2"))) inline void
make_avx2 (Row *x, Row *f, std::int64_t q0, std::int64_t n, const SprawlLanes &p)
{
  QM_LANE_ROWS (__m256i, _mm256_add_epi16, _mm256_mulhi_epu16,
                _mm256_and_si256, _mm256_set1_epi16, 1)
}
#endif
#endif
#undef QM_LANE_ROW
#undef QM_LANE_ROWS

/* The fastest way this processor has. */
inline Make
best_make ()
{
#if defined(QUILLMOOR_LANES_AVX2)
  static const bool avx2 = __builtin_cpu_supports ("avx2");
  if (avx2)
    return Make::avx2;
#endif
#if defined(QUILLMOOR_SSE2)
  return Make::sse2;
#else
  return Make::plain;
#endif
}

/* Whether this processor has how. */
inline bool
has_make (Make how)
{
  return how == Make::plain || how == best_make ()
         || (how == Make::sse2 && best_make () == Make::avx2);
}

/* The draws n words on from d, n below 2^48 (more than 2^31 sprawls of
 * any stamp take): jumps of powers of two from 2^10 on, the rest a word
 * at a time, in little stack. */
inline Draws
advance (const Draws &d, std::uint64_t n)
{
  constexpr int low_bits = 10, top_bits = 48;
  struct Jumps
  {
    std::vector<DrawsJump> by_bit;
    Jumps ()
    {
      by_bit.reserve (top_bits - low_bits);
      for (int k = low_bits; k < top_bits; k++)
        by_bit.emplace_back (std::uint64_t (1) << k);
    }
  };
  static const Jumps jumps;
  Draws to = d;
  for (int k = low_bits; k < top_bits; k++)
    if ((n >> k) & 1)
      to = jumps.by_bit[(std::size_t) (k - low_bits)].after (to);
  const std::size_t rest = (std::size_t) (n & ((1u << low_bits) - 1));
  if (rest == 0)
    return to;
  std::uint32_t w[Draws::degree + (1u << low_bits)];
  for (int k = 0; k < Draws::degree; k++)
    w[k] = to.word[(to.front + k) % Draws::degree];
  for (std::size_t i = Draws::degree; i < Draws::degree + rest; i++)
    w[i] = w[i - Draws::degree] + w[i - Draws::separation];
  std::memcpy (to.word, w + rest, sizeof to.word);
  to.front = 0;
  to.rear = Draws::degree - Draws::separation;
  return to;
}

/* One stretch of a lane's walk, as pipeline::Walked walks a segment: from
 * start, words long, walked on past its end until it meets the walk of
 * the next stretch (which starts at word words) unless last, or bound
 * shapes of that one have gone by. */
struct Stretch
{
  Draws start;
  std::uint64_t words;
  bool last;
  /* Out: the shape numbers and first words of every every-th shape before
   * the end, the end's, and the next stretch's number of the end shape
   * when they met there, else -1; stopped once cancelled. */
  std::vector<std::int64_t> mark_shape;
  std::vector<std::uint64_t> mark_word;
  std::int64_t end_shape = 0;
  std::uint64_t end_word = 0;
  std::int64_t joined = -1;
  bool stopped = false;
};

/* walk for a span of 2^log runs, the search's steps unrolled. */
template <int log>
inline void
walk_spanning (const SprawlLanes &p, Stretch *const *g, int n,
               std::int64_t every, std::int64_t bound, const Spread *spread,
               Make how)
{
  /* Rows kept from block to block: the words a blocked walk may still
   * read, the one before its first, and the generator's 31. */
  const std::int64_t keep
    = (std::max<std::int64_t> (p.reach + 2, Draws::degree) + 5) / 6 * 6;
  /* With the kept rows about 230 KiB: in L2, and few moves. */
  constexpr std::int64_t block = 3552;
  const std::int64_t rows = keep + block;
  std::vector<Row> xs ((std::size_t) rows), fs ((std::size_t) rows);

  /* Row q holds word q + origin of every lane; words -31 to -1 are the
   * generator's state, and the sums before word 0 are 0. */
  std::int64_t origin = -keep;
  std::int64_t made = 0;   /* words made, from 0 */
  std::memset (xs.data (), 0, xs.size () * sizeof (Row));
  std::memset (fs.data (), 0, fs.size () * sizeof (Row));
  for (int l = 0; l < n; l++)
    {
      const Draws &d = g[l]->start;
      for (int k = 0; k < Draws::degree; k++)
        xs[(std::size_t) (keep - Draws::degree + k)].v[l]
          = (std::uint16_t) d.word[(d.front + k) % Draws::degree];
    }

  /* Each lane's walk: the shapes j and word a of its own, and past its
   * end those of the next stretch's, k and b. */
  enum Phase { own, meeting, done };
  Phase phase[count];
  std::int64_t j[count], k[count], to_mark[count];
  std::uint64_t a[count], b[count];
  for (int l = 0; l < count; l++)
    {
      phase[l] = l < n ? own : done;
      j[l] = k[l] = 0;
      a[l] = b[l] = 0;
      to_mark[l] = every;
    }

  const std::int64_t first = p.rmin - 1;
  const std::uint32_t entries = (std::uint32_t) p.entries;
  /* Row of word s - 1 at rows_at + s rows; set with each block. */
  const char *rows_at = nullptr;
  /* The word a sprawl that starts at word s of lane l ends before. */
  auto step = [&] (int l, std::uint64_t s) -> std::uint64_t {
    const char *f = rows_at + 2 * l + s * sizeof (Row);
    auto sum_at = [f] (std::int64_t byte) -> std::uint32_t {
      std::uint16_t v;
      std::memcpy (&v, f + byte, sizeof v);
      return v;
    };
    /* The runs t fall short of the list when the sum of their periods,
     * over words s + 1, s + 3, ..., is below it: then bit 15 of their
     * sum less the list, in 16 bits, is set, as the sums stay below 2^15
     * and the list is shorter. */
    const std::uint32_t list = sum_at (0) + entries;
    constexpr std::int64_t run = 2 * sizeof (Row);
    auto short_at = [&sum_at, list] (std::int64_t byte) -> std::uint32_t {
      return (sum_at (byte) - list) & 0x8000;
    };
    /* Found a quarter of the span at a time, the three reads of each step
     * side by side, where halves would wait on each read in turn; without
     * branches, as which way each step goes is a coin's toss.  o is the
     * runs found short so far, in bytes. */
    std::int64_t o = first * run;
#pragma GCC unroll 8
    for (std::int64_t quarter = (1 << log) / 4; quarter >= 1; quarter /= 4)
      o += (std::int64_t) ((short_at (o + quarter * run)
                            + short_at (o + 2 * quarter * run)
                            + short_at (o + 3 * quarter * run))
                           >> 15)
           * (quarter * run);
    if (log % 2 == 1)
      o += (std::int64_t) (short_at (o + run) >> 15) * run;
    return s + 2 * ((std::uint64_t) o / run + 1) + 3;
  };
  /* j[l] is the shapes of lane l up to its last mark. */
  auto shapes = [&] (int l) { return j[l] + every - to_mark[l]; };
  auto mark = [&] (int l) {
    if (--to_mark[l] == 0)
      {
        to_mark[l] = every;
        j[l] += every;
        g[l]->mark_shape.push_back (j[l]);
        g[l]->mark_word.push_back (a[l]);
      }
  };

  for (;;)
    {
      /* The next block of words, each lane's sums beside them. */
      if (made - origin + block > rows)
        {
          const std::int64_t from = made - origin - keep;
          std::memmove (xs.data (), xs.data () + from, (std::size_t) keep * sizeof (Row));
          std::memmove (fs.data (), fs.data () + from, (std::size_t) keep * sizeof (Row));
          origin += from;
        }
      const std::int64_t q0 = made - origin;
      switch (how)
        {
#if defined(QUILLMOOR_LANES_AVX2)
        case Make::avx2:
          make_avx2 (xs.data (), fs.data (), q0, block, p);
          break;
#endif
#if defined(QUILLMOOR_SSE2)
        case Make::sse2:
          make_sse2 (xs.data (), fs.data (), q0, block, p);
          break;
#endif
        default:
          make_plain (xs.data (), fs.data (), q0, block, p);
        }
      made += block;
      if (spread != nullptr && spread->cancelled ())
        {
          for (int l = 0; l < n; l++)
            g[l]->stopped = true;
          return;
        }

      /* Each sprawl's words up to s + reach must be made. */
      const std::uint64_t limit = (std::uint64_t) (made - p.reach);
      rows_at = reinterpret_cast<const char *> (fs.data ())
                - (origin + 1) * (std::int64_t) sizeof (Row);
      /* The lanes' own stretches side by side, so that one's reads wait
       * beside the others'. */
      std::uint64_t until[count];
      for (int l = 0; l < count; l++)
        until[l] = phase[l] == own ? std::min<std::uint64_t> (limit, g[l]->words) : 0;
      for (bool more = true; more;)
        {
          more = false;
          for (int l = 0; l < count; l++)
            if (a[l] < until[l])
              {
                a[l] = step (l, a[l]);
                mark (l);
                more = true;
              }
        }
      bool all_done = true;
      for (int l = 0; l < n; l++)
        {
          if (phase[l] == own && a[l] >= g[l]->words)
            {
              phase[l] = g[l]->last ? done : meeting;
              b[l] = g[l]->words;
            }
          /* The next stretch's walk beside this one's, a shape at a time
           * for the one behind. */
          while (phase[l] == meeting)
            {
              if (a[l] == b[l] || k[l] > bound)
                {
                  if (a[l] == b[l])
                    g[l]->joined = k[l];
                  phase[l] = done;
                  break;
                }
              const std::uint64_t s = std::min (a[l], b[l]);
              if (s >= limit)
                break;
              if (b[l] < a[l])
                {
                  b[l] = step (l, b[l]);
                  k[l]++;
                }
              else
                {
                  a[l] = step (l, a[l]);
                  mark (l);
                }
            }
          all_done = all_done && phase[l] == done;
        }
      if (all_done)
        break;
    }
  for (int l = 0; l < n; l++)
    {
      Stretch &s = *g[l];
      if (!s.mark_shape.empty () && s.mark_shape.back () == shapes (l))
        {
          s.mark_shape.pop_back ();
          s.mark_word.pop_back ();
        }
      s.end_shape = shapes (l);
      s.end_word = a[l];
    }
}

/* Walks the n stretches of g, at most count, side by side, making the
 * rows how asks (one the processor has).  Throws std::bad_alloc. */
inline void
walk (const SprawlLanes &p, Stretch *const *g, int n, std::int64_t every,
      std::int64_t bound, const Spread *spread, Make how = best_make ())
{
  switch (p.span)
    {
    case 1: return walk_spanning<0> (p, g, n, every, bound, spread, how);
    case 2: return walk_spanning<1> (p, g, n, every, bound, spread, how);
    case 4: return walk_spanning<2> (p, g, n, every, bound, spread, how);
    case 8: return walk_spanning<3> (p, g, n, every, bound, spread, how);
    case 16: return walk_spanning<4> (p, g, n, every, bound, spread, how);
    case 32: return walk_spanning<5> (p, g, n, every, bound, spread, how);
    case 64: return walk_spanning<6> (p, g, n, every, bound, spread, how);
    case 128: return walk_spanning<7> (p, g, n, every, bound, spread, how);
    default: return walk_spanning<8> (p, g, n, every, bound, spread, how);
    }
}

} /* namespace lanes */

/* How pipeline::Walked walks the segments of sprawls whose draws fit the
 * lanes (Steps gives lanes ()): a task's segments side by side, the same
 * marks, meetings and draws as one at a time; more of them, shorter, so
 * that a round's segments are as many words as one at a time. */
class LaneSegmentWalks
{
public:
  static constexpr gint side_by_side = lanes::count;
  static constexpr gint tasks_a_thread = 4;
  static constexpr gint most_chunks = 1024;

  template <typename Steps>
  explicit LaneSegmentWalks (const Steps &steps) : lanes_ (steps.lanes ())
  {
  }

  /* As pipeline::SegmentWalks's, m at most lanes::count. */
  void
  walk (pipeline::WalkSegment *g, gint m, std::int64_t every,
        std::int64_t bound, const Spread &spread) const
  {
    lanes::Stretch w[lanes::count];
    lanes::Stretch *to[lanes::count] = {};
    for (gint l = 0; l < m; l++)
      {
        w[l].start = g[l].start;
        w[l].words = g[l].words;
        w[l].last = g[l].last;
        to[l] = &w[l];
      }
    lanes::walk (lanes_, to, m, every, bound, &spread);
    /* The draws at the marks, from the words the lanes found. */
    for (gint l = 0; l < m; l++)
      {
        const lanes::Stretch &s = w[l];
        g[l].stopped = s.stopped;
        if (s.stopped)
          continue;
        g[l].joined = s.joined;
        Draws d = s.start;
        std::uint64_t at = 0;
        for (std::size_t i = 0; i < s.mark_shape.size (); i++)
          {
            d = lanes::advance (d, s.mark_word[i] - at);
            at = s.mark_word[i];
            g[l].marks.push_back ({ s.mark_shape[i], d });
          }
        g[l].end = { s.end_shape, lanes::advance (d, s.end_word - at) };
      }
  }

private:
  SprawlLanes lanes_;
};

} /* namespace qm */

#endif /* QUILLMOOR_SPRAWL_WALK_H */
