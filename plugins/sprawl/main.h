/* What the Sprawl filter's two units share. */
#ifndef QUILLMOOR_SPRAWL_MAIN_H
#define QUILLMOOR_SPRAWL_MAIN_H

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "quillmoor_filters.h"
#include "records.h"

/* The settings record, stored whole under its key; laid out in
 * quillmoor_filters.h, where its description checks it. */
typedef QuillmoorSprawlVals PlugInVals;

gint     quillmoor_draw_sprawls   (GimpDrawable *drawable, GimpPreview *preview);

gboolean dialog                   (gint32 image_ID, GimpDrawable *drawable,
                                   PlugInVals *vals,
                                   PlugInImageVals *image_vals,
                                   PlugInDrawableVals *drawable_vals,
                                   PlugInUIVals *ui_vals);
void     quillmoor_update_preview (GimpPreview *preview);

#endif
