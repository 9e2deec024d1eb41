/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "dialog.h"

#include <gio/gio.h>

#include "i18n.h"
#include "messages.h"
#include "plugin.h"

namespace qm
{

namespace
{

/* Whether GIMP shows help pages in a web browser that the desktop does not
 * have.  Debian packages no help browser of GIMP's own, so GIMP hands the
 * page to the desktop's handler for HTML files; without one, its message
 * opens behind this dialog, where nobody sees it. */
bool
help_needs_missing_browser ()
{
  GPtr<gchar> browser (gimp_gimprc_query ("help-browser"));
  if (browser && g_strcmp0 (browser.get (), "gimp") == 0
      && gimp_procedural_db_proc_exists ("extension-gimp-help-browser"))
    return false;

  /* What GIO asks, in its order, for a file:// page. */
  GAppInfo *app = g_app_info_get_default_for_uri_scheme ("file");
  if (! app)
    app = g_app_info_get_default_for_type ("text/html", FALSE);
  if (! app)
    return true;
  g_object_unref (app);
  return false;
}

/* Help (and F1): GIMP's help, or, where it cannot show the page, a
 * message over the dialog that says what to install. */
void
show_help (const gchar *help_id, gpointer help_data)
{
  if (! help_needs_missing_browser ())
    {
      gimp_standard_help_func (help_id, help_data);
      return;
    }

  GtkWidget *message = gtk_message_dialog_new (
    GTK_WINDOW (help_data), GTK_DIALOG_MODAL, GTK_MESSAGE_INFO,
    GTK_BUTTONS_CLOSE, "%s", _(messages::no_browser));
  gtk_message_dialog_format_secondary_text (
    GTK_MESSAGE_DIALOG (message), "%s",
    _(messages::no_browser_hint));
  gtk_window_set_title (GTK_WINDOW (message), _(messages::help_title));
  gtk_dialog_run (GTK_DIALOG (message));
  gtk_widget_destroy (message);
}

} // namespace

GtkWidget *
new_dialog (const gchar *program, const gchar *title, GtkWidget **main_vbox)
{
  gimp_ui_init (program, TRUE);

  GtkWidget *dlg = gimp_dialog_new (title, program, nullptr,
                                    static_cast<GtkDialogFlags> (0),
                                    show_help, "plug-in-template",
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
