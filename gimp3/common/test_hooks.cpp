/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "test_hooks.h"

namespace qm3
{

// Asks GLib's default log writer afresh at each call, so nothing is cached. The loggers here test
// it first, which spares them checksums and canvas renders when the messages would be dropped.
bool
debugging ()
{
  return ! g_log_writer_default_would_drop (G_LOG_LEVEL_DEBUG, log_domain);
}

void
log_step (const char *what)
{
  if (debugging ())
    g_log (log_domain, G_LOG_LEVEL_DEBUG, "%s", what);
}

/* GIMP 3 gives a script no way to watch the progress, so each value is
 * logged as it goes. */
void
log_progress (gdouble fraction)
{
  // Seventeen significant digits let a double be read back exactly: 0.1 is logged as
  // 0.10000000000000001.
  if (debugging ())
    g_log (log_domain, G_LOG_LEVEL_DEBUG, "progress %.17g", fraction);
}

void
log_changed (const char *name)
{
  if (debugging ())
    g_log (log_domain, G_LOG_LEVEL_DEBUG, "changed %s", name);
}

void
log_palette_name (const char *name)
{
  if (debugging ())
    g_log (log_domain, G_LOG_LEVEL_DEBUG, "palette name \"%s\"", name);
}

void
log_pattern (const char *what, const qm::PatternKey &k)
{
  if (! debugging ())
    return;
  g_log (log_domain, G_LOG_LEVEL_DEBUG,
         "%s %dx%d: density %d, size %d, length %d, thickness %d, seed %d", what, k.width,
         k.height, k.shapes.density, k.shapes.size, k.shapes.length, k.shapes.thickness,
         static_cast<gint> (k.seed));
}

namespace
{

/* Where the preview's drawing area lies in its window: the area shows the
 * view centred in it. */
void
log_preview_area (GtkWidget *area)
{
  GtkAllocation a;
  gtk_widget_get_allocation (area, &a);
  gint x, y;
  // An allocation's own x and y need not be relative to the toplevel, so the position is
  // translated. x and y are used only when that succeeds.
  if (gtk_widget_translate_coordinates (area, gtk_widget_get_toplevel (area), 0, 0, &x, &y))
    g_log (log_domain, G_LOG_LEVEL_DEBUG, "preview area at %d,%d %dx%d", x, y, a.width,
           a.height);
}

// Reads the list through data at each layout, so the Places must outlive the connection made in
// log_places.
void
log_place (GtkWidget *window, GdkRectangle *, gpointer data)
{
  for (const Place &p : *static_cast<const Places *> (data))
    {
      GtkAllocation a;
      gtk_widget_get_allocation (p.widget, &a);
      gint x, y;
      // Integer division: a widget 200 wide and 30 high gives the point 50,15 within itself, which
      // is then translated to the window.
      if (gtk_widget_translate_coordinates (p.widget, window, a.width / 4, a.height / 2,
                                            &x, &y))
        g_log (log_domain, G_LOG_LEVEL_DEBUG, "widget \"%s\" at %d,%d", p.name.c_str (),
               x, y);
    }
}

} // namespace

void
log_preview (bool current, gint x, gint y, gint w, gint h, const guchar *pixels, gsize size,
             GtkWidget *area)
{
  if (! debugging ())
    return;
  gchar *sum = g_compute_checksum_for_data (G_CHECKSUM_MD5, pixels, size);
  g_log (log_domain, G_LOG_LEVEL_DEBUG, "%s %d,%d %dx%d %s",
         current ? "preview" : "preview while painting", x, y, w, h, sum);
  g_free (sum);
  log_preview_area (area);
}

// Renders the projection into a temporary layer that is never inserted into the image, reads it
// back, then deletes it.
void
log_canvas (GimpImage *image)
{
  if (! debugging ())
    return;
  const gint64 start = g_get_monotonic_time ();
  GimpLayer *shown = gimp_layer_new_from_visible (image, image, "canvas");
  if (! shown)
    return;
  // The time covers only the making of the layer, not the pixel transfer or the checksum below.
  g_log (log_domain, G_LOG_LEVEL_DEBUG, "canvas rendered in %.3f s",
         (g_get_monotonic_time () - start) / 1e6);
  GimpDrawable *d = GIMP_DRAWABLE (shown);
  const gint w = gimp_drawable_get_width (d), h = gimp_drawable_get_height (d);
  GeglBuffer *buffer = gimp_drawable_get_buffer (d);
  const Babl *fmt = babl_format_with_space ("R'G'B' u8", gimp_drawable_get_format (d));
  // The cast comes first so that the product is not computed in gint: 30000 x 30000 x 3 is 2.7
  // billion, past a 32-bit gint.
  std::vector<guchar> rgb ((gsize) w * h * 3);
  const GeglRectangle all = { 0, 0, w, h };
  gegl_buffer_get (buffer, &all, 1.0, fmt, rgb.data (), GEGL_AUTO_ROWSTRIDE,
                   GEGL_ABYSS_NONE);
  g_object_unref (buffer);
  gimp_item_delete (GIMP_ITEM (shown));
  gchar *sum = g_compute_checksum_for_data (G_CHECKSUM_MD5, rgb.data (), rgb.size ());
  g_log (log_domain, G_LOG_LEVEL_DEBUG, "canvas %dx%d %s", w, h, sum);
  g_free (sum);
}

// Only a whole decimal number from 0 to 60000 counts: "250" holds for 250 ms, while "60001", "-5"
// and "1s" give no hold.
std::chrono::milliseconds
paint_hold ()
{
  const char *value = g_getenv ("QUILLMOOR_PAINT_HOLD_MS");
  guint64 ms = 0;
  if (! value || ! debugging ()
      || ! g_ascii_string_to_unsigned (value, 10, 0, 60000, &ms, nullptr))
    return std::chrono::milliseconds (0);
  return std::chrono::milliseconds (ms);
}

// Connecting after the default handler means the children already have their new allocations when
// log_place runs. Whether to log is decided once, at this call.
void
log_places (GtkWidget *window, const Places *places)
{
  if (debugging ())
    g_signal_connect_after (window, "size-allocate", G_CALLBACK (log_place),
                            const_cast<Places *> (places));
}

} // namespace qm3
