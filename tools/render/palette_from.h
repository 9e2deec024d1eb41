/* SPDX-License-Identifier: GPL-3.0-or-later */
/* --palette-from: the four colours of an image's pixels. */
#ifndef QUILLMOOR_RENDER_PALETTE_FROM_H
#define QUILLMOOR_RENDER_PALETTE_FROM_H

#include <string>

#include "handles.h"
#include "options.h"

namespace qmr
{

/* The palette of image's pixels by the plug-ins' From Image rule: what
 * lies around the rectangle around (when not null), nearer pixels counting
 * more.  false when no pixel is opaque. */
bool palette_of_image (GdkPixbuf *image, const Region *around,
                       Quillmoor_Color palette[4]);

/* The options that give this palette: "--bg '#rrggbb' --color1 ...". */
std::string palette_options (const Quillmoor_Color palette[4]);

} // namespace qmr

#endif
