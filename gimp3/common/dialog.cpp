/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "dialog.h"


#include "framework.h"
#include "i18n3.h"
#include "messages.h"
#include "test_hooks.h"

namespace qm3
{

namespace
{

/* Whether GIMP hands help pages to a web browser that the desktop does not
 * have: Debian packages no help browser of GIMP's own, and GIMP 3 then
 * shows only GIO's "no application is registered" as a calling error. */
bool
help_needs_missing_browser ()
{
  Block<gchar> browser (gimp_gimprc_query ("help-browser"));
  if (browser && g_strcmp0 (browser.get (), "gimp") == 0
      && gimp_pdb_procedure_exists (gimp_get_pdb (), "extension-gimp-help-browser"))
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

/* Help and F1: GIMP's help, or, where no browser can show the page, the
 * GIMP 2.10 plug-ins' message over the dialog, which names one to install. */
void
show_help (const gchar *help_id, gpointer help_data)
{
  if (! help_needs_missing_browser ())
    {
      gimp_standard_help_func (help_id, help_data);
      return;
    }
  GtkWindow *parent = nullptr;
  if (GTK_IS_WIDGET (help_data))
    parent = GTK_WINDOW (gtk_widget_get_toplevel (GTK_WIDGET (help_data)));
  GtkWidget *message = gtk_message_dialog_new (
    parent, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_CLOSE, "%s",
    _(qm::messages::no_browser));
  gtk_message_dialog_format_secondary_text (
    GTK_MESSAGE_DIALOG (message), "%s",
    _(qm::messages::no_browser_hint));
  gtk_window_set_title (GTK_WINDOW (message), _(qm::messages::help_title));
  log_step ("help: no web browser");
  gtk_dialog_run (GTK_DIALOG (message));
  gtk_widget_destroy (message);
}

/* The labels of a dialog's rows share one width, so that every slider
 * starts at the same place, and each slider is long enough to aim with. */
constexpr gint slider_width = 220;

} // namespace

GtkWidget *
new_procedure_dialog (GimpProcedure *procedure, GimpProcedureConfig *config,
                      const char *title)
{
  gboolean header_bar = FALSE;
  g_object_get (gtk_settings_get_default (), "gtk-dialogs-use-header", &header_bar,
                nullptr);
  return GTK_WIDGET (g_object_new (GIMP_TYPE_PROCEDURE_DIALOG, "procedure", procedure,
                                   "config", config, "title", title, "help-func",
                                   reinterpret_cast<gpointer> (show_help), "help-id",
                                   gimp_procedure_get_help_id (procedure),
                                   "use-header-bar", header_bar, nullptr));
}

void
align_row (GtkSizeGroup *labels, GtkSizeGroup *spins, GtkWidget *labeled)
{
  gtk_size_group_add_widget (labels, gimp_labeled_get_label (GIMP_LABELED (labeled)));
  if (spins && GIMP_IS_LABEL_SPIN (labeled))
    gtk_size_group_add_widget (spins,
                               gimp_label_spin_get_spin_button (GIMP_LABEL_SPIN (labeled)));
  if (GIMP_IS_SCALE_ENTRY (labeled))
    gtk_widget_set_size_request (gimp_scale_entry_get_range (GIMP_SCALE_ENTRY (labeled)),
                                 slider_width, -1);
}


GtkWidget *
add_frame (GimpProcedureDialog *dlg, const char *id, const char *title,
           GList *props)
{
  Block<gchar> box_id (g_strconcat (id, "-box", nullptr));
  Block<gchar> title_id (g_strconcat (id, "-title", nullptr));
  GtkWidget *box = gimp_procedure_dialog_fill_box_list (dlg, box_id.get (), props);
  gimp_procedure_dialog_get_label (dlg, title_id.get (), title, FALSE, FALSE);
  gimp_procedure_dialog_fill_frame (dlg, id, title_id.get (), FALSE, box_id.get ());
  return box;
}

} // namespace qm3
