/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef QUILLMOOR_GIMP3_NONDESTRUCTIVE_H
#define QUILLMOOR_GIMP3_NONDESTRUCTIVE_H

#include "framework.h"

namespace qm3
{

/* Puts job on drawable as a GEGL filter that stays editable over region;
 * the drawable's own pixels stay as they are. */
bool apply_filter (const Job &job, GimpDrawable *drawable, const Region &region,
                   GError **error);

} // namespace qm3

#endif
