/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The thick Bresenham walk, clipped and unclipped. */
#ifndef QUILLMOOR_LINE_WALK_H
#define QUILLMOOR_LINE_WALK_H

#include "quillmoor/quillmoor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qm
{

/* The thick Bresenham walk of quillmoor_draw_line on a width x height
 * area, calling put (x, y) for every pixel of every run that lies inside.
 * 64-bit, so that ends far apart cannot overflow; for coordinates whose
 * differences fit in 32 bits the pixels are those of the 32-bit walk. */
template <typename Put>
inline void
walk_line (gint x0, gint y0, gint x1, gint y1, gint thickness,
           std::int64_t width, std::int64_t height, Put put)
{
  if (thickness <= 0)
    return;

  /* In major/minor terms: the walk steps along the major axis, and each run
   * extends from the minor coordinate towards +minor. */
  std::int64_t dx = (std::int64_t) x1 - x0;
  std::int64_t dy = (std::int64_t) y1 - y0;
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  const bool steep = dy > dx;

  const std::int64_t major0 = steep ? y0 : x0;
  const std::int64_t major1 = steep ? y1 : x1;
  const std::int64_t minor0 = steep ? x0 : y0;
  const std::int64_t minor1 = steep ? x1 : y1;
  const std::int64_t D      = steep ? dy : dx;
  const std::int64_t de     = steep ? dx : dy;
  const std::int64_t xstep  = major0 < major1 ? 1 : -1;
  const std::int64_t ystep  = minor0 < minor1 ? 1 : -1;

  const std::int64_t major_size = steep ? height : width;
  const std::int64_t minor_size = steep ? width : height;

  /* Only steps whose major coordinate lies on the area can draw; jump to
   * the first of them.  After k steps the walk has moved the minor
   * coordinate n = floor((2 k de + D) / 2D) times and left
   * error = k de - n D, which is what the step-by-step walk gives. */
  std::int64_t k_lo, k_hi;
  if (xstep > 0)
    {
      k_lo = -major0;
      k_hi = major_size - 1 - major0;
    }
  else
    {
      k_lo = major0 - (major_size - 1);
      k_hi = major0;
    }
  k_lo = std::max<std::int64_t> (k_lo, 0);
  k_hi = std::min<std::int64_t> (k_hi, D);
  if (k_lo > k_hi)
    return;

  std::int64_t n = 0, error = 0;
  if (D > 0 && k_lo > 0)
    {
      /* k_lo de = q D + r, in 64 bits: k_lo and de are at most D, below
       * 2^33, so k_lo is split into 16-bit halves whose products fit. */
      const std::int64_t high = k_lo >> 16, low = k_lo & 0xFFFF;
      const std::int64_t part = (high * de) % D * 65536 + low * de;
      const std::int64_t q = (high * de) / D * 65536 + part / D;
      const std::int64_t r = part % D;
      n = q + (2 * r >= D ? 1 : 0);
      error = r - (n - q) * D;
    }
  std::int64_t major = major0 + xstep * k_lo;
  std::int64_t minor = minor0 + ystep * n;

  for (std::int64_t k = k_lo;; k++)
    {
      /* The run, clipped to the area along the minor axis. */
      const std::int64_t from = std::max<std::int64_t> (minor, 0);
      const std::int64_t to   = std::min<std::int64_t> (minor + thickness,
                                                        minor_size);
      for (std::int64_t m = from; m < to; m++)
        {
          if (steep)
            put ((std::size_t) m, (std::size_t) major);
          else
            put ((std::size_t) major, (std::size_t) m);
        }

      if (k == k_hi)
        break;
      error += de;
      if (2 * error >= D)
        {
          minor += ystep;
          error -= D;
        }
      major += xstep;
    }
}

/* The same walk for a line whose every cell lies on the area, so nothing is
 * clipped: visit (o) for each cell in walking order, o being y x stride +
 * x, with the steps taken on o itself.  The walk's cells lie between its
 * ends, so callers only check those. */
template <typename Visit>
inline void
walk_inside (gint x0, gint y0, gint x1, gint y1, std::ptrdiff_t stride,
             Visit visit)
{
  const gint dx = x1 > x0 ? x1 - x0 : x0 - x1;
  const gint dy = y1 > y0 ? y1 - y0 : y0 - y1;
  /* Along the major axis a cell a step, along the minor one when the error
   * reaches half a step. */
  const bool steep = dy > dx;
  const gint D = steep ? dy : dx, de = steep ? dx : dy;
  const std::ptrdiff_t sx = x0 < x1 ? 1 : -1;
  const std::ptrdiff_t sy = y0 < y1 ? stride : -stride;
  const std::ptrdiff_t major = steep ? sy : sx, minor = steep ? sx : sy;
  std::ptrdiff_t o = (std::ptrdiff_t) y0 * stride + x0;
  visit (o);
  gint error = 0;
  for (gint k = 0; k < D; k++)
    {
      error += de;
      if (2 * error >= D)
        {
          o += minor;
          error -= D;
        }
      o += major;
      visit (o);
    }
}

} /* namespace qm */

#endif /* QUILLMOOR_LINE_WALK_H */
