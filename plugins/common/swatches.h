/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Small flat swatches that show a palette in the dialogs. */
#ifndef QUILLMOOR_SWATCHES_H
#define QUILLMOOR_SWATCHES_H

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

namespace qm
{

/* A row of four size x size swatches of the palette's twelve channels. */
GtkWidget *new_palette_swatches (const gint32 *channels, gint size);

/* "Palette:" with the four swatches and, when the colours are one of the
 * named palettes, its name: what a filter's dialog paints with. */
GtkWidget *new_palette_view (const gint32 *channels);

} // namespace qm

#endif
