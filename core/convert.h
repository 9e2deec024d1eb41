/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Conversions to gint that saturate instead of being undefined. */
#ifndef QUILLMOOR_CONVERT_H
#define QUILLMOOR_CONVERT_H

#include "quillmoor/quillmoor.h"

#include <cmath>
#include <cstdint>

namespace qm
{

/* Truncates towards zero like a C cast, but saturates to the gint range
 * instead of being undefined, and maps NaN to if_nan. */
inline gint
trunc_to_gint (double v, gint if_nan)
{
  if (std::isnan (v))
    return if_nan;
  if (v >= 2147483648.0)
    return G_MAXINT;
  if (v <= -2147483649.0)
    return G_MININT;
  return (gint) v;
}

inline gint
clamp_to_gint (std::int64_t v)
{
  if (v > G_MAXINT)
    return G_MAXINT;
  if (v < G_MININT)
    return G_MININT;
  return (gint) v;
}

} /* namespace qm */

#endif /* QUILLMOOR_CONVERT_H */
