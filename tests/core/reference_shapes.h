/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Slow, literal implementations of the stamp pipelines, the stamping and
 * the shading pass: whole-stamp clears, fills and scans, every cell through
 * the pointer table, every draw where the procedure takes it.  The tests
 * compare the library's fast paths with them. */
#ifndef QUILLMOOR_TEST_REFERENCE_SHAPES_H
#define QUILLMOOR_TEST_REFERENCE_SHAPES_H

#include "quillmoor/quillmoor.h"

#include <vector>

namespace ref
{

/* The depth-first fill kept on an explicit work list instead of the call
 * stack, so it takes stamps of any side. */
void flood_list (Quillmoor_Canvas *canvas, gint x, gint y,
                 const Quillmoor_Color *border, const Quillmoor_Color *flood);

gint draw_blob (Quillmoor_Canvas *blob);
void copy_blob (const Quillmoor_Canvas *blob, Quillmoor_Canvas *mc, gint x,
                gint y, const Quillmoor_Color *color);
gint create_blobs (Quillmoor_Canvas *mc, gint number, gint size,
                   GArray *color_list, Quillmoor_Progress progress);

/* The outline steps as they read: the turn about (0, 0) in double,
 * truncated; the shift that puts the smallest x and y at offset; the
 * running mean of five, its window seeded once from the last four entries
 * (cyclically in rings shorter than four) and carried from pass to pass.
 * The turn and the shift return false, the list part-way done, where a
 * result would not fit a gint. */
bool rotate_points (std::vector<Quillmoor_Point> &p, gfloat theta);
bool reorient_points (std::vector<Quillmoor_Point> &p, gint offset);
void smooth_points (std::vector<Quillmoor_Point> &p, gint loops);
void smooth_values (std::vector<gint> &v, gint loops);

/* A negative length draws the caps alone, as a length of 0 does. */
GArray *sprawl_points (gint height_min, gint height_max, gint period_min,
                       gint period_max, gint length);
void draw_sprawl (Quillmoor_Canvas *sprawl);
gint create_sprawls (Quillmoor_Canvas *mc, gint number, gint size,
                     GArray *color_list, Quillmoor_Progress progress);

void get_image_stats (const guchar *buffer, guint bpp, gint width,
                      gint height, Quillmoor_ImageStats *stats);
/* The render driver's shading loop over the library's scalar functions. */
void shade_pixels (guchar *buffer, guint bpp, const Quillmoor_Canvas *canvas,
                   gfloat scale, gfloat offset,
                   const Quillmoor_ImageStats *stats,
                   Quillmoor_Progress progress);

} /* namespace ref */

#endif
