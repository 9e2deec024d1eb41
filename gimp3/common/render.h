/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef QUILLMOOR_GIMP3_RENDER_H
#define QUILLMOOR_GIMP3_RENDER_H

#include "framework.h"

namespace qm3
{

/* Paints job over the region through the shadow buffer, one undo step. */
bool render_drawable (const Job &job, GimpDrawable *drawable,
                      const Region &region, GError **error);

} // namespace qm3

#endif
