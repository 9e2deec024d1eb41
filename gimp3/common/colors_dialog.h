/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef QUILLMOOR_GIMP3_COLORS_DIALOG_H
#define QUILLMOOR_GIMP3_COLORS_DIALOG_H

#include <libgimp/gimpui.h>

#include "framework.h"

namespace qm3
{

/* The four colours' names (N_()), background first. */
extern const char *const group_titles[qm::palette_groups];

/* A colour button, labelled label, for palette group (0 the background,
 * then the pattern colours), bound to the group's three channels in config
 * both ways: a colour picked with it sets them, and it shows their colour
 * whenever they change (Reset, Load Defaults, a preset, From Image). */
GtkWidget *new_group_button (GimpProcedureConfig *config, int group, const char *label);

/* The Assign Colors dialog; its From Image reads drawable (may be null). */
bool palette_dialog (GimpProcedure *procedure, GimpProcedureConfig *config,
                     GimpImage *image, GimpDrawable *drawable);

} // namespace qm3

#endif
