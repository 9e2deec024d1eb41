/* SPDX-License-Identifier: GPL-3.0-or-later */
/* What tells each filter's GIMP 2.10 executable apart, chosen by
 * QUILLMOOR_FILTER (its name in the filter list): its settings record,
 * stored whole under its key and laid out in records.h, and the name of
 * its draw entry. */
#ifndef QUILLMOOR_FRONT_H
#define QUILLMOOR_FRONT_H

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "quillmoor_filters.h"
#include "records.h"

#define QM_FRONT_RECORD_grass QuillmoorGrassVals
#define QM_FRONT_DRAW_grass   quillmoor_draw_grass
#define QM_FRONT_RECORD_sprawl QuillmoorSprawlVals
#define QM_FRONT_DRAW_sprawl   quillmoor_draw_sprawls
#define QM_FRONT_RECORD_blob QuillmoorBlobVals
#define QM_FRONT_DRAW_blob   quillmoor_draw_blobs

#define QM_FRONT_PASTE2(a, b) a##b
#define QM_FRONT_PASTE(a, b)  QM_FRONT_PASTE2 (a, b)

typedef QM_FRONT_PASTE (QM_FRONT_RECORD_, QUILLMOOR_FILTER) PlugInVals;
#define QUILLMOOR_DRAW QM_FRONT_PASTE (QM_FRONT_DRAW_, QUILLMOOR_FILTER)

gint     QUILLMOOR_DRAW           (GimpDrawable *drawable, GimpPreview *preview);

gboolean dialog                   (gint32 image_ID, GimpDrawable *drawable,
                                   PlugInVals *vals,
                                   PlugInImageVals *image_vals,
                                   PlugInDrawableVals *drawable_vals,
                                   PlugInUIVals *ui_vals);
void     quillmoor_update_preview (GimpPreview *preview);

#endif
