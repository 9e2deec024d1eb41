/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The palette search with its choices open, for measuring them; not part of
 * the library interface. */
#ifndef QUILLMOOR_PALETTE_INTERNAL_H
#define QUILLMOOR_PALETTE_INTERNAL_H

#include "quillmoor/quillmoor_palette.h"

namespace qm
{

/* How the four clusters start before k-means refines them. */
enum class PaletteStart
{
  kmeans_plus_plus, /* k-means++ on a generator of fixed seed */
  median_cut,       /* boxes split at the weighted median */
  /* Both, keeping the one whose colours lie nearer the pixels: on photos
   * neither wins throughout. */
  better_of_both
};

/* quillmoor_palette_from_pixels with the start given.  When match is not
 * null it receives the mean CIELAB distance (Delta E 1976) from the sampled
 * pixels to their nearest palette colour: the lower, the better the four
 * colours describe the region. */
gint palette_from_pixels (const guchar *buffer, guint bpp, gint width,
                          gint height, PaletteStart start,
                          Quillmoor_Color palette[4], double *match);

} // namespace qm

#endif /* QUILLMOOR_PALETTE_INTERNAL_H */
