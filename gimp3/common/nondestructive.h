/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef QUILLMOOR_GIMP3_NONDESTRUCTIVE_H
#define QUILLMOOR_GIMP3_NONDESTRUCTIVE_H

#include "framework.h"

namespace qm3
{

/* A Quillmoor GEGL filter of job's operation on drawable, not yet on it,
 * or null with error set when GIMP has no such operation. */
GimpDrawableFilter *new_filter (const Job &job, GimpDrawable *drawable, GError **error);

/* Gives filter job's settings, its seed (the clock's, fixed now, for -1)
 * and region, the selection's bounds when the filter was made. */
void configure_filter (GimpDrawableFilter *filter, const Job &job, const Region &region);

/* Puts job on drawable as a GEGL filter that stays editable over region;
 * the drawable's own pixels stay as they are. */
bool apply_filter (const Job &job, GimpDrawable *drawable, const Region &region,
                   GError **error);

/* Paints job over region as render_drawable does, the same bytes, by
 * merging its GEGL filter into the drawable's own pixels, one undo step:
 * GIMP runs it on its own threads with no pixels through the wire.  false,
 * with the drawable as it was, where GIMP has no Quillmoor operation or
 * refuses. */
bool merge_filter (const Job &job, GimpDrawable *drawable, const Region &region);

} // namespace qm3

#endif
