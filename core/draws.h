/* The core's random draws and the helpers that scale them. */
#ifndef QUILLMOOR_DRAWS_H
#define QUILLMOOR_DRAWS_H

#include "quillmoor.h"

#include <cstdint>
#include <cstdlib>

namespace qm
{

#if defined(__GLIBC__)
/* glibc's rand () is random () on a global TYPE_3 state and takes a lock on
 * every call.  The same additive generator on a state of the core's own
 * gives the same sequence after the same seed, without the lock and inline
 * in the generators' loops; the core's draws do not share their state
 * with other callers of rand () in the process. */
struct Draws
{
  static constexpr int degree = 31, separation = 3;
  std::uint32_t word[degree];
  int front, rear;

  static Draws seeded (unsigned seed);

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
 * the draws taken back to the generator. */
class Ahead
{
public:
  static constexpr int block = 16;

  explicit Ahead (const Draws &d)
  {
    for (int t = 0; t < Draws::degree; t++)
      x[t] = d.word[(d.front + t) % Draws::degree];
  }

  /* The next block draws as draw () gives them, once every earlier one is
   * taken. */
  const std::uint32_t *
  next_block ()
  {
    if (made + block > room)
      {
        /* Only the last words are needed to go on. */
        for (int t = 0; t < Draws::degree; t++)
          x[t] = x[made + t];
        made = 0;
      }
    for (int i = made; i < made + block; i++)
      x[Draws::degree + i] = x[i] + x[i + Draws::degree - Draws::separation];
    for (int i = 0; i < block; i++)
      out[i] = (x[Draws::degree + made + i] >> 1) & 0x7FFF;
    made += block;
    return out;
  }

  /* The generator after n draws of the last block. */
  void
  put (Draws &d, int n) const
  {
    const int first = made - block + n;
    for (int t = 0; t < Draws::degree; t++)
      d.word[(Draws::separation + t) % Draws::degree] = x[first + t];
    d.front = Draws::separation;
    d.rear = 0;
  }

private:
  static constexpr int room = 8 * block;
  std::uint32_t x[Draws::degree + room];
  std::uint32_t out[block];
  int made = 0;   /* draws made, the last x[degree + made - 1] */
};

#else
/* Elsewhere the draws are rand ()'s, the same on every C library whose
 * RAND_MAX >= 32767. */
struct Draws
{
  std::uint32_t next () { return (std::uint32_t) rand (); }
};

/* The same interface, a draw at a time: rand () has no state to hand
 * back. */
class Ahead
{
public:
  static constexpr int block = 1;
  explicit Ahead (const Draws &) {}
  const std::uint32_t *
  next_block ()
  {
    out = (std::uint32_t) rand () & 0x7FFF;
    return &out;
  }
  void put (Draws &, int) const {}

private:
  std::uint32_t out;
};
#endif

/* The core's draws.  A loop that stores through pointers while it draws
 * works on a copy of them and puts it back: stores to gint cells could
 * otherwise be the generator's words, which would then be reloaded at
 * every draw. */
extern Draws draws;

/* A 15-bit draw: rand () & 0x7FFF after the same seed. */
inline int
draw (Draws &from = draws)
{
  return (int) (from.next () & 0x7FFF);
}

constexpr double two_pi    = 6.283185307179586;
constexpr double inv_32768 = 0.000030517578125;

/* quillmoor_random_angle: a draw in single precision, widened, times 2 pi
 * and 2^-15 in double. */
inline gfloat
random_angle (Draws &from = draws)
{
  double r = (double) (float) draw (from);

  return (gfloat) (r * two_pi * inv_32768);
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
random_between (gint a, gint b, Draws &from = draws)
{
  return between (a, b, draw (from));
}

} /* namespace qm */

#endif /* QUILLMOOR_DRAWS_H */
