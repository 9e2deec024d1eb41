/* What the Grass filter's two units share. */
#ifndef QUILLMOOR_GRASS_MAIN_H
#define QUILLMOOR_GRASS_MAIN_H

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "quillmoor_colors.h"
#include "records.h"

/* Stored whole as 68 bytes under "quillmoor_grass". */
typedef struct
{
  gint32 grass_length;
  gint32 grass_thickness;
  gint32 grass_density;
  /* The slider rows in interface.cpp carry true for the gfloat fields and false for the gint32
     ones, so changing a field's type means changing its row too. */
  gfloat bright_scale;
  gfloat bright_offset;
  QUILLMOOR_COLOR_FIELDS
} PlugInVals;

/* The five fields above take 20 bytes, which leaves 48 for the colours. Swapping two fields of
   equal size passes this check but changes what stored records mean. */
static_assert (sizeof (PlugInVals) == 68, "the stored Grass record is 68 bytes");

gint     quillmoor_draw_grass     (GimpDrawable *drawable, GimpPreview *preview);

gboolean dialog                   (gint32 image_ID, GimpDrawable *drawable,
                                   PlugInVals *vals,
                                   PlugInImageVals *image_vals,
                                   PlugInDrawableVals *drawable_vals,
                                   PlugInUIVals *ui_vals);
void     quillmoor_update_preview (GimpPreview *preview);

#endif
