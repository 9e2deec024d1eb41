/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Quillmoor: four colours taken from a picture, for painting camouflage
 * that matches its scene.  Plain GLib and the C library. */
#ifndef QUILLMOOR_PALETTE_H
#define QUILLMOOR_PALETTE_H

#include "quillmoor.h"

G_BEGIN_DECLS

/* The four colours that best describe width x height pixels of bpp bytes
 * (3 for RGB, 4 for RGBA; rows packed): colours are clustered in CIELAB,
 * pixels whose alpha is 0 are left out.  palette[0], the background, is
 * the colour of the most pixels; palette[1] to palette[3] are the three
 * pattern colours from the lightest to the darkest, as the default palette
 * orders them.  A region of fewer than four distinct colours repeats
 * them: the pattern slots cycle through its colours other than the
 * background, the most common first (a region of one colour gives it four
 * times).  Colours that differ by less than 8 in every channel may
 * count as one.
 * Large regions are read on a fixed grid of sample pixels, so the same
 * pixels give the same palette.  1 on success; 0, with palette untouched,
 * when no pixel is opaque enough to count or the arguments describe no
 * pixels. */
gint quillmoor_palette_from_pixels (const guchar *buffer, guint bpp,
                                    gint width, gint height,
                                    Quillmoor_Color palette[4]);

G_END_DECLS

#endif /* QUILLMOOR_PALETTE_H */
