/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Slow, literal implementations of primitives that the library implements
 * in a faster form; tests compare the two on many inputs. */
#ifndef QUILLMOOR_TEST_REFERENCE_H
#define QUILLMOOR_TEST_REFERENCE_H

#include "quillmoor/quillmoor.h"

#include <cstdint>

namespace ref
{

/* Depth-first four-neighbour fill, recursing as the definition reads, with
 * every cell reached through the pointer table.  Small regions only. */
void flood (Quillmoor_Canvas *canvas, gint x, gint y,
            const Quillmoor_Color *border, const Quillmoor_Color *flood);

/* The thick Bresenham line, walked step by step over every major
 * coordinate, plotting each pixel through the table.  Coordinates must be
 * small enough for 32-bit arithmetic and a full walk. */
void draw_line (gint x0, gint y0, gint x1, gint y1, gint thickness,
                Quillmoor_Canvas *mc, const Quillmoor_Color *c);

/* Plots onto mc (onto none when null) wrap round its edges, as on a torus:
 * a pixel at (x, y) lands on (x mod width, y mod height).  Plots onto
 * other canvases, stamps among them, still clip. */
void wrap_plots_on (const Quillmoor_Canvas *mc);
/* The cell a plot at (x, y) onto mc lands on, or null when it is clipped. */
Quillmoor_Color *plotted_cell (Quillmoor_Canvas *mc, std::int64_t x,
                               std::int64_t y);

} /* namespace ref */

#endif
