/* What the Sprawl filter's two units share. */
#ifndef QUILLMOOR_SPRAWL_MAIN_H
#define QUILLMOOR_SPRAWL_MAIN_H

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "quillmoor_colors.h"
#include "records.h"

/* Stored whole as 64 bytes under "quillmoor_sprawl". */
typedef struct
{
  gint32 density_of_sprawls;
  gint32 size_of_sprawl;
  gfloat bright_scale;
  gfloat bright_offset;
  QUILLMOOR_COLOR_FIELDS
} PlugInVals;

static_assert (sizeof (PlugInVals) == 64, "the stored Sprawl record is 64 bytes");

gint     quillmoor_draw_sprawls   (GimpDrawable *drawable, GimpPreview *preview);

gboolean dialog                   (gint32 image_ID, GimpDrawable *drawable,
                                   PlugInVals *vals,
                                   PlugInImageVals *image_vals,
                                   PlugInDrawableVals *drawable_vals,
                                   PlugInUIVals *ui_vals);
void     quillmoor_update_preview (GimpPreview *preview);

#endif
