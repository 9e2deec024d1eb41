/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Where the generators paint, and where a shape lands on each. */
#ifndef QUILLMOOR_TARGETS_H
#define QUILLMOOR_TARGETS_H

#include "cells.h"
#include "quillmoor/quillmoor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qm
{

/* Where the generators paint: a canvas of colour cells, or the pattern as
 * one byte per cell (0 the background, k + 1 pattern colour k).  Shape or
 * stroke i takes value (i), colour i of the list in rotation.  A target
 * without cells takes nothing, though its shapes still take their draws. */
struct CellTarget
{
  using Value = Quillmoor_Color;

  Quillmoor_Color *cell;
  std::size_t width, height;
  const Quillmoor_Color *colors;
  guint n_colors;

  CellTarget (Quillmoor_Canvas *mc, const Quillmoor_Color *list, guint n)
    : cell (cells (mc)), width (mc->width), height (mc->height),
      colors (list), n_colors (list ? n : 0)
  {
  }
  CellTarget (Quillmoor_Canvas *mc, const GArray *color_list)
    : CellTarget (mc,
                  color_list ? reinterpret_cast<const Quillmoor_Color *> (
                                 color_list->data) : nullptr,
                  color_list ? color_list->len : 0)
  {
  }

  Value value (gint i) const { return colors[(guint) i % n_colors]; }
  void put (std::size_t x, std::size_t y, Value v) const
  {
    cell[y * width + x] = v;
  }
  void run (std::size_t x, std::size_t y, std::size_t n, Value v) const
  {
    std::fill_n (cell + y * width + x, n, v);
  }
};

struct IndexTarget
{
  using Value = guint8;
  static constexpr guint n_colors = 3;

  guint8 *cell;
  std::size_t width, height;

  Value value (gint i) const { return (guint8) (1 + (guint) i % n_colors); }
  void put (std::size_t x, std::size_t y, Value v) const
  {
    cell[y * width + x] = v;
  }
  void run (std::size_t x, std::size_t y, std::size_t n, Value v) const
  {
    guint8 *to = cell + y * width + x;
    if (n > 16)
      {
        std::memset (to, v, n);
        return;
      }
    /* A stamp's runs are short: two overlapping stores of a repeated byte
     * instead of a call. */
    const std::uint64_t bytes = 0x0101010101010101u * v;
    if (n >= 8)
      {
        std::memcpy (to, &bytes, 8);
        std::memcpy (to + n - 8, &bytes, 8);
      }
    else if (n >= 4)
      {
        std::memcpy (to, &bytes, 4);
        std::memcpy (to + n - 4, &bytes, 4);
      }
    else if (n >= 2)
      {
        std::memcpy (to, &bytes, 2);
        std::memcpy (to + n - 2, &bytes, 2);
      }
    else if (n == 1)
      *to = v;
  }
};

/* The pattern as bytes on a torus: a shape that crosses an edge of the
 * tile goes on at the opposite edge, so tiles laid side by side show no
 * seam.  The generators see the tile's size for their draws; place ()
 * lays each shape down at every shift by whole tiles that reaches the
 * tile. */
struct TorusTarget : IndexTarget
{
};

/* Calls paint (target, dx, dy) for each place where a shape whose cells lie
 * within columns x0 to x1 and rows y0 to y1 is to be painted shifted by
 * (dx, dy): once, unshifted, on a plain target. */
template <typename Target, typename Paint>
inline void
place (const Target &t, std::int64_t, std::int64_t, std::int64_t,
       std::int64_t, Paint paint)
{
  paint (t, 0, 0);
}

template <typename Paint>
inline void
place (const TorusTarget &t, std::int64_t x0, std::int64_t y0,
       std::int64_t x1, std::int64_t y1, Paint paint)
{
  const IndexTarget &tile = t;
  const std::int64_t W = (std::int64_t) t.width, H = (std::int64_t) t.height;
  /* The first shift that brings the far edge onto the tile: the least a
   * with far + a side >= 0. */
  auto first = [] (std::int64_t far, std::int64_t side) {
    return far >= 0 ? -(far / side) : (-far + side - 1) / side;
  };
  for (std::int64_t dy = first (y1, H) * H; y0 + dy < H; dy += H)
    for (std::int64_t dx = first (x1, W) * W; x0 + dx < W; dx += W)
      paint (tile, dx, dy);
}

} /* namespace qm */

#endif /* QUILLMOOR_TARGETS_H */
