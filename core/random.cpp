/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The C entry points' random helpers and stream, and the seeding of the draws. */
#include "quillmoor/quillmoor.h"
#include "draws.h"

#include <cstdint>
#include <ctime>

namespace
{

/* The legacy stream's seed, as quillmoor_fix_seed and
 * quillmoor_use_clock_seed leave it. */
bool  seed_fixed = false;
guint fixed_seed = 0;

} /* namespace */

namespace qm
{

Draws &
legacy_draws ()
{
  /* Unseeded, rand () is as after srand (1). */
  static Draws draws = Draws::seeded (1);
  return draws;
}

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

Draws
legacy_seeded ()
{
  return seed_fixed ? Draws::seeded (fixed_seed) : Draws::from_clock ();
}

Draws
Draws::from_clock ()
{
  return seeded ((unsigned) time (NULL));
}

} /* namespace qm */

extern "C" {

void
quillmoor_reseed (void)
{
  qm::legacy_draws () = qm::legacy_seeded ();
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
  return qm::random_angle (qm::legacy_draws ());
}

gint
quillmoor_random (gint a, gint b)
{
  return qm::random_between (a, b, qm::legacy_draws ());
}

gfloat
quillmoor_random_float (gfloat a, gfloat b)
{
  float p = (float) qm::draw (qm::legacy_draws ()) * (b - a);

  return (gfloat) ((double) p * qm::inv_32768 + (double) a);
}

} /* extern "C" */
