/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The dialog layout all Quillmoor plug-ins share: a vertical box with
 * spacing and border 12, framed tables with column spacing 6 and row
 * spacing 2, scale entries 180 and 75 wide, Cancel and OK. */
#ifndef QUILLMOOR_DIALOG_H
#define QUILLMOOR_DIALOG_H

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

namespace qm
{

/* Initialises the UI and builds the dialog; main_vbox is its content box. */
GtkWidget *new_dialog (const gchar *program, const gchar *title,
                       GtkWidget **main_vbox);

/* A GIMP frame packed below what main_vbox holds, with a table inside. */
GtkWidget *new_framed_table (GtkWidget *main_vbox, const gchar *title,
                             guint rows, guint columns);

GtkObject *add_scale_entry (GtkWidget *table, gint row, const gchar *label,
                            const gchar *tooltip, gdouble value,
                            gdouble lower, gdouble upper, gdouble step,
                            gdouble page, guint digits);

/* Shows the dialog, runs it to a response and destroys it: TRUE for OK. */
gboolean run_dialog (GtkWidget *dlg, GtkWidget *main_vbox);

} // namespace qm

#endif
