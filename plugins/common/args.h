/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Argument-table rows that every Quillmoor procedure shares. */
#ifndef QUILLMOOR_ARGS_H
#define QUILLMOOR_ARGS_H

#include <vector>

#include <libgimp/gimp.h>

#include "quillmoor_filters.h"

#define QM_STANDARD_ARGS                                                   \
  { GIMP_PDB_INT32, (gchar *) "run_mode", (gchar *) "Interactive, non-interactive" }, \
  { GIMP_PDB_IMAGE, (gchar *) "image", (gchar *) "Input image" },          \
  { GIMP_PDB_DRAWABLE, (gchar *) "drawable", (gchar *) "Input drawable" }

namespace qm
{

/* The palette channels, in the order of the palette record's fields; each
 * described by its field's name. */
inline void
append_color_args (std::vector<GimpParamDef> *args)
{
  for (const Channel &c : palette)
    args->push_back ({ GIMP_PDB_INT32, const_cast<gchar *> (c.arg_name),
                       const_cast<gchar *> (c.arg_blurb) });
}

} // namespace qm

#define QM_AUTHOR "The Quillmoor developers"
#define QM_MENU_PATH "<Image>/Filters/Quillmoor/"

#endif
