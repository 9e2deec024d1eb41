/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The running mean of five around a ring, plain and in 16-bit lanes. */
#ifndef QUILLMOOR_SMOOTH_H
#define QUILLMOOR_SMOOTH_H

#include "simd.h"
#include "quillmoor/quillmoor.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace qm
{

/* Running mean of five around a closed ring of n gints, entry j being
 * at (j), in place.  The window holds the values as read, seeded once from
 * the last four entries (cyclically for rings shorter than four) and
 * carried on from one pass into the next.  The sums are taken in 64 bits,
 * where five gints always fit. */
template <typename At>
inline void
smooth_ring (std::size_t n, gint loops, At at)
{
  if (n == 0 || loops <= 0)
    return;
  auto back = [n] (std::size_t k) { return (n - k % n) % n; };
  gint a = at (back (1));
  gint b = at (back (2));
  gint c = at (back (3));
  gint d = at (back (4));

  for (gint loop = 0; loop < loops; loop++)
    for (std::size_t j = 0; j < n; j++)
      {
        gint &entry = at (j);
        const gint old = entry;
        entry = (gint) (((std::int64_t) old + a + b + c + d) / 5);
        d = c;
        c = b;
        b = a;
        a = old;
      }
}

/* Entries from 0 to below this smooth in 16-bit lanes where SSE2 is
 * built: five of them sum below 2^16. */
constexpr gint lane_limit = 13107;

#if defined(QUILLMOOR_SSE2)
/* smooth_ring over entries from 0 to 13106, as a stamp's radii and
 * coordinates are: five of them sum below 2^16, and for every s below
 * 2^16, s / 5 is (s x 52429) >> 18, so eight sums are taken and divided at
 * a time in 16-bit lanes.  An entry is stride lanes (a point's x and y are
 * two), and they are smoothed alike and apart.  in holds the window's four
 * seed entries, oldest first, then the n entries of the ring; each pass
 * writes its result into out behind the last four entries it read, which
 * seed the next.  Both need room for (4 + n) x stride + 8 lanes.  Returns
 * where the smoothed ring starts. */

inline const guint16 *
smooth_lanes (guint16 *in, guint16 *out, std::size_t n, std::size_t stride,
              gint loops)
{
  const std::size_t lanes = n * stride;
  const __m128i fifth = _mm_set1_epi16 ((short) 52429);
  for (gint loop = 0; loop < loops; loop++)
    {
      for (std::size_t j = 0; j < lanes; j += 8)
        {
          auto at = [&] (std::size_t k) {
            return _mm_loadu_si128 (
              reinterpret_cast<const __m128i *> (in + j + k * stride));
          };
          __m128i sum = _mm_add_epi16 (_mm_add_epi16 (at (0), at (1)),
                                       _mm_add_epi16 (at (2), at (3)));
          sum = _mm_add_epi16 (sum, at (4));
          _mm_storeu_si128 (
            reinterpret_cast<__m128i *> (out + 4 * stride + j),
            _mm_srli_epi16 (_mm_mulhi_epu16 (sum, fifth), 2));
        }
      std::memcpy (out, in + lanes, 4 * stride * sizeof (guint16));
      std::swap (in, out);
    }
  return in + 4 * stride;
}
#endif

} /* namespace qm */

#endif /* QUILLMOOR_SMOOTH_H */
