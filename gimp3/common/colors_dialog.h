/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef QUILLMOOR_GIMP3_COLORS_DIALOG_H
#define QUILLMOOR_GIMP3_COLORS_DIALOG_H

#include "framework.h"

namespace qm3
{

/* The Assign Colors dialog; its From Image reads drawable (may be null). */
bool palette_dialog (GimpProcedure *procedure, GimpProcedureConfig *config,
                     GimpImage *image, GimpDrawable *drawable);

} // namespace qm3

#endif
