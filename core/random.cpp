/* Random helpers and the one reseeding seam of the generators. */
#include "quillmoor.h"
#include "quillmoor_internal.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace
{

bool  seed_fixed = false;
guint fixed_seed = 0;

#if defined(__GLIBC__)
/* glibc's rand () is random () on a global TYPE_3 state (128 bytes) and
 * takes a lock on every call.  The same generator on a state of our own
 * gives the same sequence without the lock; the core's draws then no
 * longer share their state with other callers of rand () in the process. */
struct Generator
{
  random_data data {};
  char state[128] {};

  /* Unseeded, rand () behaves as after srand (1). */
  Generator () { initstate_r (1, state, sizeof state, &data); }
};

Generator &
generator ()
{
  static Generator g;
  return g;
}

inline void
seed_draws (unsigned seed)
{
  srandom_r (seed, &generator ().data);
}

/* A 15-bit draw: rand () & 0x7FFF after the same seed. */
inline int
draw (void)
{
  std::int32_t r;
  random_r (&generator ().data, &r);
  return r & 0x7FFF;
}
#else
inline void
seed_draws (unsigned seed)
{
  srand (seed);
}

/* A 15-bit draw, the same on every C library whose RAND_MAX >= 32767. */
inline int
draw (void)
{
  return rand () & 0x7FFF;
}
#endif

constexpr double two_pi     = 6.283185307179586;
constexpr double inv_32768  = 0.000030517578125;

} /* namespace */

extern "C" {

void
quillmoor_reseed (void)
{
  if (seed_fixed)
    seed_draws (fixed_seed);
  else
    seed_draws ((unsigned) time (NULL));
}

void
quillmoor_fix_seed (guint seed)
{
  seed_fixed = true;
  fixed_seed = seed;
}

void
quillmoor_use_clock_seed (void)
{
  seed_fixed = false;
}

gfloat
quillmoor_random_angle (void)
{
  double r = (double) (float) draw ();

  return (gfloat) (r * two_pi * inv_32768);
}

gint
quillmoor_random (gint a, gint b)
{
  /* The difference is taken in 64 bits: in 32 bits a range wider than
   * G_MAXINT would wrap and land outside [a, b].  Below that the result is
   * the same.  The scaled draw is always smaller in size than d, so a + t
   * stays between a and b. */
  std::int64_t d = (std::int64_t) b - a;
  float        p = (float) d * (float) draw ();
  std::int64_t t = (std::int64_t) ((double) p * inv_32768);

  return (gint) (a + t);
}

gfloat
quillmoor_random_float (gfloat a, gfloat b)
{
  float p = (float) draw () * (b - a);

  return (gfloat) ((double) p * inv_32768 + (double) a);
}

} /* extern "C" */
