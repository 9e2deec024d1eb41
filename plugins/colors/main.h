/* SPDX-License-Identifier: GPL-3.0-or-later */
/* What the palette plug-in's two units share. */
#ifndef QUILLMOOR_COLORS_MAIN_H
#define QUILLMOOR_COLORS_MAIN_H

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "quillmoor/quillmoor_colors.h"
#include "records.h"

/* Links the palette dialog to the run code: it edits vals in place, and a false result means
   nothing is stored. */
gboolean dialog (gint32 image_ID, GimpDrawable *drawable,
                 QuillmoorColorVals *vals, PlugInImageVals *image_vals,
                 PlugInDrawableVals *drawable_vals, PlugInUIVals *ui_vals);

#endif
