/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The core's random draws and the helpers that scale them. */
#ifndef QUILLMOOR_DRAWS_H
#define QUILLMOOR_DRAWS_H

#include "quillmoor/quillmoor.h"
#include "simd.h"

#include <cstdint>
#include <cstring>

namespace qm
{

/* glibc's additive generator (random (), which its rand () calls, on a
 * TYPE_3 state) on a state of the core's own: the same sequence after the
 * same seed on every platform and C library, without a lock, inline in
 * the generators' loops, and one value per painting, so paintings on
 * several threads of a process each have their own. */
struct Draws
{
  static constexpr int degree = 31, separation = 3;
  std::uint32_t word[degree];
  int front, rear;

  static Draws seeded (unsigned seed);
  /* Seeded from the clock in whole seconds. */
  static Draws from_clock ();

  /* random (): the front word takes the rear one's sum, its low bit
   * dropped. */
  std::uint32_t
  next ()
  {
    const std::uint32_t v = word[front] += word[rear];
    front = front + 1 == degree ? 0 : front + 1;
    rear = rear + 1 == degree ? 0 : rear + 1;
    return v >> 1;
  }
};

/* The draws ahead of a generator, made a block at a time into one array
 * in order, for a loop that takes many and converts them side by side.
 * x holds the generator's words oldest first, so each new word is a sum of
 * two already there, with no ring to wrap round; put hands the state after
 * the draws taken back to the generator.  Each block is made one call
 * ahead of the one that hands it out, so the draws are read long after
 * their words were stored. */
class Ahead
{
public:
  static constexpr int block = 16;

  explicit Ahead (const Draws &d)
  {
    /* From the front word round the ring. */
    const int f = d.front;
    std::memcpy (x, d.word + f, (std::size_t) (Draws::degree - f) * sizeof x[0]);
    std::memcpy (x + Draws::degree - f, d.word, (std::size_t) f * sizeof x[0]);
    /* Read by the unkept lane of the first step. */
    x[Draws::degree] = 0;
    make ();
  }

  /* The next block draws as draw () gives them.  With last, no block is
   * made for a call after it. */
  const std::uint32_t *
  next_block (bool last = false)
  {
    const std::uint32_t *w = x + (Draws::degree + given - base);
#if defined(QUILLMOOR_SSE2)
    /* Four at a time: out and x could otherwise be taken to overlap. */
    const __m128i low15 = _mm_set1_epi32 (0x7FFF);
    for (int i = 0; i < block; i += 4)
      _mm_storeu_si128 (
        reinterpret_cast<__m128i *> (out + i),
        _mm_and_si128 (_mm_srli_epi32 (_mm_loadu_si128 (
                                         reinterpret_cast<const __m128i *> (w + i)),
                                       1),
                       low15));
#else
    for (int i = 0; i < block; i++)
      out[i] = (w[i] >> 1) & 0x7FFF;
#endif
    given += block;
    if (!last)
      make ();
    return out;
  }

  /* The generator after n draws of the last block handed out (with n =
   * block before the first, the generator as it was). */
  void
  put (Draws &d, int n) const
  {
    std::memcpy (d.word, x + (given - block + n - base), sizeof d.word);
    d.front = 0;
    d.rear = Draws::degree - Draws::separation;
  }

private:
  static constexpr int room = 8 * block;
  /* Three words past the room: the last step of a block writes them. */
  static constexpr int spare = 3;

  /* The words of the block after those made. */
  void
  make ()
  {
    if (made - base + block > room)
      {
        /* Only the words from the block last handed out on are needed. */
        const int keep = given - block - base;
        std::memmove (x, x + keep,
                      (std::size_t) (Draws::degree + made - base - keep)
                        * sizeof x[0]);
        base += keep;
      }
    const int from = made - base;
#if defined(QUILLMOOR_SSE2)
    /* Word i + 31 is word i + word i + 28: three at a time, each set of
     * three from words already made.  The fourth lane of each step is
     * rewritten by the next step, or by the next block. */
    for (int i = from; i < from + block; i += 3)
      _mm_storeu_si128 (
        reinterpret_cast<__m128i *> (x + Draws::degree + i),
        _mm_add_epi32 (
          _mm_loadu_si128 (reinterpret_cast<const __m128i *> (x + i)),
          _mm_loadu_si128 (reinterpret_cast<const __m128i *> (
            x + i + Draws::degree - Draws::separation))));
#else
    for (int i = from; i < from + block; i++)
      x[Draws::degree + i] = x[i] + x[i + Draws::degree - Draws::separation];
#endif
    made += block;
  }

  std::uint32_t x[Draws::degree + room + spare];
  std::uint32_t out[block];
  int made = 0;    /* draws whose words are in x */
  int given = 0;   /* draws handed out */
  int base = 0;    /* x[i] is the word of draw i + base - degree */
};


/* The one stream of the C entry points that draw without a request
 * (quillmoor_reseed, quillmoor_random, the create functions ...): one
 * state per process, not for concurrent use.  A request paints from a
 * stream of its own and never touches it.  A loop that stores through
 * pointers while it draws works on a local copy of its stream and puts it
 * back: stores to cells could otherwise be the generator's words, which
 * would then be reloaded at every draw. */
Draws &legacy_draws ();
/* The legacy stream as quillmoor_reseed would seed it now. */
Draws legacy_seeded ();

/* A 15-bit draw: rand () & 0x7FFF after the same seed. */
inline int
draw (Draws &from)
{
  return (int) (from.next () & 0x7FFF);
}

constexpr double two_pi    = 6.283185307179586;
constexpr double inv_32768 = 0.000030517578125;

/* quillmoor_random_angle: a draw in single precision, widened, times 2 pi
 * and 2^-15 in double; angle_of on the draw r. */
inline gfloat
angle_of (int r)
{
  return (gfloat) ((double) (float) r * two_pi * inv_32768);
}

inline gfloat
random_angle (Draws &from)
{
  return angle_of (draw (from));
}

/* quillmoor_random (a, b), on the draw r.  The difference is taken in 64
 * bits: in 32 bits a range wider than G_MAXINT would wrap and land outside
 * [a, b].  Below that the result is the same.  The scaled draw is always
 * smaller in size than d, so a + t stays between a and b. */
inline gint
between (gint a, gint b, int r)
{
  std::int64_t d = (std::int64_t) b - a;
  float        p = (float) d * (float) r;
  std::int64_t t = (std::int64_t) ((double) p * inv_32768);

  return (gint) (a + t);
}

inline gint
random_between (gint a, gint b, Draws &from)
{
  return between (a, b, draw (from));
}

/* between on n draws r, the even ones into [low[0], high[0]] and the odd
 * ones into [low[1], high[1]], into out. */
inline void
between_pairs (const std::uint32_t *r, int n, const gint low[2],
               const gint high[2], gint *out)
{
  int i = 0;
#if defined(QUILLMOOR_SSE2)
  /* Ranges that fit a gint scale four draws at a time, each lane the steps
   * of between: the product in single precision, widened, times 2^-15,
   * truncated.  The scaled draw is smaller in size than the range, so it
   * fits 32 bits too. */
  const std::int64_t d0 = (std::int64_t) high[0] - low[0];
  const std::int64_t d1 = (std::int64_t) high[1] - low[1];
  if (d0 >= G_MININT && d0 <= G_MAXINT && d1 >= G_MININT && d1 <= G_MAXINT)
    {
      const __m128 d = _mm_setr_ps ((float) d0, (float) d1, (float) d0,
                                    (float) d1);
      const __m128i a = _mm_setr_epi32 (low[0], low[1], low[0], low[1]);
      const __m128d scale = _mm_set1_pd (inv_32768);
      for (; i + 4 <= n; i += 4)
        {
          const __m128 p = _mm_mul_ps (
            d, _mm_cvtepi32_ps (_mm_loadu_si128 (
                 reinterpret_cast<const __m128i *> (r + i))));
          const __m128i lo = _mm_cvttpd_epi32 (
            _mm_mul_pd (_mm_cvtps_pd (p), scale));
          const __m128i hi = _mm_cvttpd_epi32 (
            _mm_mul_pd (_mm_cvtps_pd (_mm_movehl_ps (p, p)), scale));
          _mm_storeu_si128 (reinterpret_cast<__m128i *> (out + i),
                            _mm_add_epi32 (a, _mm_unpacklo_epi64 (lo, hi)));
        }
    }
#endif
  for (; i < n; i++)
    out[i] = between (low[i % 2], high[i % 2], (int) r[i]);
}

} /* namespace qm */

#endif /* QUILLMOOR_DRAWS_H */
