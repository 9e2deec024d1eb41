/* What the Blob filter's two units share. */
#ifndef QUILLMOOR_BLOB_MAIN_H
#define QUILLMOOR_BLOB_MAIN_H

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "quillmoor_colors.h"
#include "records.h"

/* Stored whole as 64 bytes under "quillmoor_blob". */
typedef struct
{
  gint32 density_of_blobs;
  gint32 size_of_blob;
  /* The filter table locates both brightness fields with offsetof. */
  gfloat bright_scale;
  gfloat bright_offset;
  /* These fill the 48 bytes left after the four fields above: twelve 4-byte channels. */
  QUILLMOOR_COLOR_FIELDS
} PlugInVals;

/* A change of size stops the build, since records already stored in the session would no longer
   match. */
static_assert (sizeof (PlugInVals) == 64, "the stored Blob record is 64 bytes");

gint     quillmoor_draw_blobs   (GimpDrawable *drawable, GimpPreview *preview);

gboolean dialog                   (gint32 image_ID, GimpDrawable *drawable,
                                   PlugInVals *vals,
                                   PlugInImageVals *image_vals,
                                   PlugInDrawableVals *drawable_vals,
                                   PlugInUIVals *ui_vals);
void     quillmoor_update_preview (GimpPreview *preview);

#endif
