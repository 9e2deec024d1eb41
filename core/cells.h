/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A canvas's cells as one block, the stamp colours, and the flood fill. */
#ifndef QUILLMOOR_CELLS_H
#define QUILLMOOR_CELLS_H

#include "quillmoor/quillmoor.h"

#include <cstddef>

namespace qm
{

constexpr Quillmoor_Color black = { 0, 0, 0 };
constexpr Quillmoor_Color red   = { 255, 0, 0 };
constexpr Quillmoor_Color white = { 255, 255, 255 };

/* The cells are one block in entry order (see quillmoor_create_canvas), so
 * hot loops index it directly instead of chasing the pointer table. */
inline Quillmoor_Color *
cells (const Quillmoor_Canvas *mc)
{
  return mc->buffer ? mc->buffer[0] : nullptr;
}

inline std::size_t
cell_count (const Quillmoor_Canvas *mc)
{
  return (std::size_t) mc->width * mc->height;
}

inline bool
same (const Quillmoor_Color &a, const Quillmoor_Color &b)
{
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

/* Flood fill with an explicit work list.  Returns false only when the work
 * list cannot be allocated; the canvas may then be partly filled. */
bool flood_fill (Quillmoor_Canvas *canvas, gint x, gint y,
                 const Quillmoor_Color &border, const Quillmoor_Color &flood);

} /* namespace qm */

#endif /* QUILLMOOR_CELLS_H */
