/* Random helpers and the one reseeding seam of the generators. */
#include "quillmoor.h"
#include "draws.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace
{

bool  seed_fixed = false;
guint fixed_seed = 0;

#if !defined(__GLIBC__)
inline void
seed_draws (unsigned seed)
{
  srand (seed);
}
#endif

} /* namespace */

#if !defined(__GLIBC__)
namespace qm
{
Draws draws;
}
#endif

#if defined(__GLIBC__)
namespace qm
{

Draws draws = Draws::seeded (1);   /* unseeded, rand () is as after srand (1) */

/* glibc's srandom: the first word is the seed (1 for 0), each further one
 * 16807 times the last modulo 2^31 - 1 by Schrage's method, then 310 draws
 * are thrown away. */
Draws
Draws::seeded (unsigned seed)
{
  Draws d;
  if (seed == 0)
    seed = 1;
  d.word[0] = (std::uint32_t) seed;
  /* A 32-bit word, as glibc holds it: seeds from 2^31 on start negative. */
  std::int32_t word = (std::int32_t) seed;
  for (int i = 1; i < degree; i++)
    {
      const long hi = word / 127773;
      const long lo = word % 127773;
      word = (std::int32_t) (16807 * lo - 2836 * hi);
      if (word < 0)
        word += 2147483647;
      d.word[i] = (std::uint32_t) word;
    }
  d.front = separation;
  d.rear = 0;
  for (int i = 0; i < 10 * degree; i++)
    d.next ();
  return d;
}

} /* namespace qm */

namespace
{

inline void
seed_draws (unsigned seed)
{
  qm::draws = qm::Draws::seeded (seed);
}

} /* namespace */
#endif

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
  return qm::random_angle ();
}

gint
quillmoor_random (gint a, gint b)
{
  return qm::random_between (a, b);
}

gfloat
quillmoor_random_float (gfloat a, gfloat b)
{
  float p = (float) qm::draw () * (b - a);

  return (gfloat) ((double) p * qm::inv_32768 + (double) a);
}

} /* extern "C" */
