/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "test_hooks.h"

#include "plugin.h"

namespace qm
{

// Reports a preview to the debug log: a checksum of the shown pixels, then the place of its
// drawing area in the toplevel window, and on request the raw pixels to a file.
void
log_preview (GimpPreview *preview, const guchar *shown, gint x, gint y, gint width,
             gint height, guint bpp)
{
  static const char domain[] = "Quillmoor";
  // Returning here skips the checksum and the widget queries, and also the dump, even when its
  // variable is set.
  if (g_log_writer_default_would_drop (G_LOG_LEVEL_DEBUG, domain))
    return;
  // Casting the first factor makes the whole product gsize instead of gint.
  const gsize bytes = (gsize) width * height * bpp;
  GPtr<gchar> sum (g_compute_checksum_for_data (G_CHECKSUM_MD5, shown, bytes));
  g_log (domain, G_LOG_LEVEL_DEBUG, "preview %d,%d %dx%d %s", x, y, width, height,
         sum.get ());
  GtkWidget *area = gimp_preview_get_area (preview);
  GtkAllocation a;
  gtk_widget_get_allocation (area, &a);
  gint wx, wy;
  if (gtk_widget_translate_coordinates (area, gtk_widget_get_toplevel (area), 0, 0, &wx,
                                        &wy))
    g_log (domain, G_LOG_LEVEL_DEBUG, "preview area at %d,%d %dx%d", wx, wy, a.width,
           a.height);
  if (const gchar *dump = g_getenv ("QUILLMOOR_PREVIEW_DUMP"))
    if (! g_file_set_contents (dump, reinterpret_cast<const gchar *> (shown),
                               (gssize) bytes, nullptr))
      g_log (domain, G_LOG_LEVEL_DEBUG, "preview not written to %s", dump);
}

} // namespace qm
