#include "dialog.h"

namespace qm
{

GtkWidget *
new_dialog (const gchar *program, const gchar *title, GtkWidget **main_vbox)
{
  gimp_ui_init (program, TRUE);

  GtkWidget *dlg = gimp_dialog_new (title, program, nullptr,
                                    static_cast<GtkDialogFlags> (0),
                                    gimp_standard_help_func,
                                    "plug-in-template",
                                    GTK_STOCK_CANCEL, GTK_RESPONSE_CANCEL,
                                    GTK_STOCK_OK, GTK_RESPONSE_OK,
                                    nullptr);

  *main_vbox = gtk_vbox_new (FALSE, 12);
  gtk_container_set_border_width (GTK_CONTAINER (*main_vbox), 12);
  gtk_container_add (GTK_CONTAINER (GTK_DIALOG (dlg)->vbox), *main_vbox);
  return dlg;
}

GtkWidget *
new_framed_table (GtkWidget *main_vbox, const gchar *title, guint rows,
                  guint columns)
{
  GtkWidget *frame = gimp_frame_new (title);
  gtk_box_pack_start (GTK_BOX (main_vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show (frame);

  GtkWidget *table = gtk_table_new (rows, columns, FALSE);
  gtk_table_set_col_spacings (GTK_TABLE (table), 6);
  gtk_table_set_row_spacings (GTK_TABLE (table), 2);
  gtk_container_add (GTK_CONTAINER (frame), table);
  gtk_widget_show (table);
  return table;
}

GtkObject *
add_scale_entry (GtkWidget *table, gint row, const gchar *label,
                 const gchar *tooltip, gdouble value, gdouble lower,
                 gdouble upper, gdouble step, gdouble page, guint digits)
{
  return gimp_scale_entry_new (GTK_TABLE (table), 0, row, label, 180, 75,
                               value, lower, upper, step, page, digits,
                               TRUE, 0, 0, tooltip, nullptr);
}

gboolean
run_dialog (GtkWidget *dlg, GtkWidget *main_vbox)
{
  gtk_widget_show (main_vbox);
  gtk_widget_show (dlg);

  gboolean ok = gimp_dialog_run (GIMP_DIALOG (dlg)) == GTK_RESPONSE_OK;
  gtk_widget_destroy (dlg);
  return ok;
}

} // namespace qm
