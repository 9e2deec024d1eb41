/* SPDX-License-Identifier: GPL-3.0-or-later */
/* What the filter dialog and the Assign Colors dialog build alike. */
#ifndef QUILLMOOR_GIMP3_DIALOG_H
#define QUILLMOOR_GIMP3_DIALOG_H

#include <libgimp/gimpui.h>

namespace qm3
{

/* gimp_procedure_dialog_new with a help function that, where no browser
 * can show the page, says which to install. */
GtkWidget *new_procedure_dialog (GimpProcedure *procedure, GimpProcedureConfig *config,
                                 const char *title);

/* Puts labeled's label in labels (and its spin button in spins, if given),
 * so every slider starts at the same place, and gives a slider a length to
 * aim with. */
void align_row (GtkSizeGroup *labels, GtkSizeGroup *spins, GtkWidget *labeled);

/* A frame titled title of the properties props, as the dialog's id;
 * returns the frame's box. */
GtkWidget *add_frame (GimpProcedureDialog *dlg, const char *id, const char *title,
                      GList *props);

} // namespace qm3

#endif
