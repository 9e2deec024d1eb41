/* The dialogs.  The filter dialog's preview shows exactly what OK paints:
 * the seed stays fixed while the dialog is open, the pattern is painted
 * once for the whole selection and kept, a shading change only shades it
 * again, and a shape change paints it anew. */
#include <cstring>
#include <vector>

#include <libgimp/gimpui.h>

#include "framework.h"
#include "i18n3.h"
#include "render3.h"

namespace qm3
{

namespace
{

constexpr const char *log_domain = "Quillmoor";
const char *const color_props[4] = { "bgcolor", "color1", "color2", "color3" };

bool
is_color_prop (const char *name)
{
  for (const char *c : color_props)
    if (std::strcmp (name, c) == 0)
      return true;
  return false;
}

struct PreviewState
{
  const Description    *filter;
  GimpProcedureConfig  *config;
  GimpDrawable         *drawable;
  Region                region;
  Quillmoor_ImageStats  stats;
  bool                  have_stats = false;
  Block<guint8>         pattern;   /* the whole region's, for the seed */
  bool                  syncing = false;
};

bool
debugging ()
{
  return ! g_log_writer_default_would_drop (G_LOG_LEVEL_DEBUG, log_domain);
}

void
render_preview (GimpPreview *preview, PreviewState *st)
{
  const Render r = render_from_config (*st->filter, st->config);
  const Region &g = st->region;
  if (! st->have_stats)
    st->have_stats = region_stats (st->drawable, g, nullptr, &st->stats);
  if (! st->pattern)
    {
      st->pattern.reset (paint_pattern (r, g.width, g.height, nullptr));
      if (debugging ())
        g_log (log_domain, G_LOG_LEVEL_DEBUG, "pattern painted %dx%d", g.width, g.height);
    }
  if (! st->have_stats || ! st->pattern)
    {
      g_log (nullptr, G_LOG_LEVEL_MESSAGE, "%s",
             _("Error: A problem has been encountered within this plugin.  "
               "The problem was probably due to an error in memory allocation."));
      return;
    }

  gint px, py, pw, ph;
  gimp_preview_get_position (preview, &px, &py);
  gimp_preview_get_size (preview, &pw, &ph);
  if (pw <= 0 || ph <= 0)
    return;
  const Babl *fmt = pixel_format (st->drawable);
  const guint bpp = babl_format_get_bytes_per_pixel (fmt);
  Ref<GeglBuffer> src (gimp_drawable_get_buffer (st->drawable));
  std::vector<guchar> area ((gsize) pw * ph * bpp);
  const GeglRectangle all = { px, py, pw, ph };
  gegl_buffer_get (src.get (), &all, 1.0, fmt, area.data (), GEGL_AUTO_ROWSTRIDE,
                   GEGL_ABYSS_NONE);

  /* The rows of the region the preview shows, shaded whole as the final
   * render shades them, then cut to the preview's columns. */
  const gint y0 = MAX (py, g.y), y1 = MIN (py + ph, g.y + g.height);
  const gint x0 = MAX (px, g.x), x1 = MIN (px + pw, g.x + g.width);
  if (y0 < y1 && x0 < x1)
    {
      std::vector<guchar> rows ((gsize) (y1 - y0) * g.width * bpp);
      const GeglRectangle band = { g.x, y0, g.width, y1 - y0 };
      gegl_buffer_get (src.get (), &band, 1.0, fmt, rows.data (),
                       GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
      Quillmoor_Color palette[4];
      render_colors (r, palette);
      quillmoor_shade_index_rows (rows.data (), bpp, st->pattern.get (), palette,
                                  g.width, g.height, y0 - g.y, y1 - y0,
                                  render_value (r, Role::bright_scale),
                                  render_value (r, Role::bright_offset),
                                  &st->stats, nullptr);
      for (gint y = y0; y < y1; ++y)
        std::memcpy (area.data () + ((gsize) (y - py) * pw + (x0 - px)) * bpp,
                     rows.data () + ((gsize) (y - y0) * g.width + (x0 - g.x)) * bpp,
                     (gsize) (x1 - x0) * bpp);
    }
  gimp_preview_draw_buffer (preview, area.data (), pw * bpp);

  if (debugging ())
    {
      Block<gchar> sum (g_compute_checksum_for_data (G_CHECKSUM_MD5, area.data (),
                                                     area.size ()));
      g_log (log_domain, G_LOG_LEVEL_DEBUG, "preview %d,%d %dx%d %s",
             px, py, pw, ph, sum.get ());
    }
}

bool
is_shape_prop (const Description &d, const char *name)
{
  if (std::strcmp (name, "seed") == 0)
    return true;
  for (std::size_t i = 0; i < d.n_settings; ++i)
    if (std::strcmp (name, d.settings[i].name) == 0)
      return d.settings[i].role != Role::bright_scale
             && d.settings[i].role != Role::bright_offset;
  return false;
}

void
on_filter_notify (GimpProcedureConfig *config, GParamSpec *pspec, gpointer data)
{
  auto *st = static_cast<PreviewState *> (data);
  if (st->syncing)
    return;
  if (is_color_prop (pspec->name))
    {
      st->syncing = true;
      colors_to_channels (config);
      st->syncing = false;
    }
  else if (is_shape_prop (*st->filter, pspec->name))
    st->pattern.reset ();
}

void
new_seed (GtkButton *, gpointer config)
{
  g_object_set (config, "seed", g_random_int_range (0, G_MAXINT), nullptr);
}

/* The seed control: the seed's spin and a button for a new one. */
void
add_seed_box (GimpProcedureDialog *dlg, GimpProcedureConfig *config)
{
  GtkWidget *box = gimp_procedure_dialog_fill_box (dlg, "seed-box", "seed", nullptr);
  gtk_orientable_set_orientation (GTK_ORIENTABLE (box), GTK_ORIENTATION_HORIZONTAL);
  GtkWidget *button = gtk_button_new_with_mnemonic (_("_New Seed"));
  gtk_box_pack_start (GTK_BOX (box), button, FALSE, FALSE, 0);
  gtk_widget_show (button);
  g_signal_connect (button, "clicked", G_CALLBACK (new_seed), config);
}

void
add_frame (GimpProcedureDialog *dlg, const char *id, const char *title,
           GList *props)
{
  Block<gchar> box_id (g_strconcat (id, "-box", nullptr));
  Block<gchar> title_id (g_strconcat (id, "-title", nullptr));
  gimp_procedure_dialog_fill_box_list (dlg, box_id.get (), props);
  gimp_procedure_dialog_get_label (dlg, title_id.get (), title, FALSE, FALSE);
  gimp_procedure_dialog_fill_frame (dlg, id, title_id.get (), FALSE, box_id.get ());
}

} // namespace

bool
filter_dialog (GimpProcedure *procedure, GimpProcedureConfig *config,
               const Description &d, GimpDrawable *drawable, const Region &region)
{
  gimp_ui_init (d.executable);
  channels_to_colors (config);
  /* One seed for the dialog's lifetime: the preview's pattern is OK's. */
  if (gint seed = -1; g_object_get (config, "seed", &seed, nullptr), seed < 0)
    g_object_set (config, "seed", g_random_int_range (0, G_MAXINT), nullptr);

  PreviewState st;
  st.filter = &d;
  st.config = config;
  st.drawable = drawable;
  st.region = region;

  GtkWidget *dialog = gimp_procedure_dialog_new (procedure, config, _(d.title));
  auto *dlg = GIMP_PROCEDURE_DIALOG (dialog);
  GtkWidget *preview = gimp_procedure_dialog_get_drawable_preview (dlg, "preview",
                                                                   drawable);
  g_signal_connect (preview, "invalidated", G_CALLBACK (render_preview), &st);

  /* The sliders keep the GIMP 2.10 ranges, the extents growing to a quarter
   * of the selection's longer side; the entries take every accepted value. */
  const double longer = MAX (region.width, region.height);
  GList *props = nullptr;
  for (std::size_t i = 0; i < d.n_settings; ++i)
    {
      const Setting &s = d.settings[i];
      GtkWidget *w = gimp_procedure_dialog_get_scale_entry (dlg, s.name, 1.0);
      double upper = s.slider_upper;
      if (s.follows_image)
        upper = CLAMP (longer / 4, s.slider_upper, s.upper);
      gimp_scale_entry_set_bounds (GIMP_SCALE_ENTRY (w), s.slider_lower, upper, TRUE);
      gimp_label_spin_set_increments (GIMP_LABEL_SPIN (w), s.step, s.page);
      gimp_label_spin_set_digits (GIMP_LABEL_SPIN (w), s.digits);
      props = g_list_append (props, const_cast<char *> (s.name));
    }
  add_frame (dlg, "params", _(d.frame_title), props);
  g_list_free (props);

  props = nullptr;
  for (const char *c : color_props)
    {
      gimp_procedure_dialog_get_color_widget (dlg, c, TRUE, GIMP_COLOR_AREA_FLAT);
      props = g_list_append (props, const_cast<char *> (c));
    }
  add_frame (dlg, "palette", _("Palette"), props);
  g_list_free (props);

  add_seed_box (dlg, config);
  const gulong handler = g_signal_connect (config, "notify", G_CALLBACK (on_filter_notify), &st);
  g_signal_connect_swapped (config, "notify", G_CALLBACK (gimp_preview_invalidate), preview);

  gimp_procedure_dialog_fill (dlg, "preview", "params", "palette", "seed-box", nullptr);
  const bool ok = gimp_procedure_dialog_run (dlg);
  g_signal_handler_disconnect (config, handler);
  g_signal_handlers_disconnect_by_func (config, (gpointer) gimp_preview_invalidate, preview);
  gtk_widget_destroy (dialog);
  if (ok)
    colors_to_channels (config);
  return ok;
}

namespace
{

struct PaletteState
{
  bool syncing = false;
};

void
on_palette_notify (GimpProcedureConfig *config, GParamSpec *pspec, gpointer data)
{
  auto *st = static_cast<PaletteState *> (data);
  if (st->syncing)
    return;
  st->syncing = true;
  if (is_color_prop (pspec->name))
    colors_to_channels (config);
  else
    channels_to_colors (config);
  st->syncing = false;
}

} // namespace

bool
palette_dialog (GimpProcedure *procedure, GimpProcedureConfig *config)
{
  gimp_ui_init ("quillmoor-colors");
  channels_to_colors (config);
  GtkWidget *dialog = gimp_procedure_dialog_new (procedure, config,
                                                 _("Quillmoor: Assign Color Values"));
  auto *dlg = GIMP_PROCEDURE_DIALOG (dialog);
  static const char *const titles[4] = { N_("Back Ground Color"), N_("Color 1"),
                                         N_("Color 2"), N_("Color 3") };
  static const char *const frames[4] = { "bg-frame", "c1-frame", "c2-frame", "c3-frame" };
  for (int i = 0; i < 4; ++i)
    {
      GList *props = nullptr;
      gimp_procedure_dialog_get_color_widget (dlg, color_props[i], TRUE,
                                              GIMP_COLOR_AREA_FLAT);
      props = g_list_append (props, const_cast<char *> (color_props[i]));
      for (int k = 0; k < 3; ++k)
        {
          gimp_procedure_dialog_get_scale_entry (dlg, channel_names[3 * i + k], 1.0);
          props = g_list_append (props, const_cast<char *> (channel_names[3 * i + k]));
        }
      add_frame (dlg, frames[i], _(titles[i]), props);
      g_list_free (props);
    }
  PaletteState st;
  const gulong handler = g_signal_connect (config, "notify",
                                           G_CALLBACK (on_palette_notify), &st);
  gimp_procedure_dialog_fill (dlg, frames[0], frames[1], frames[2], frames[3], nullptr);
  const bool ok = gimp_procedure_dialog_run (dlg);
  g_signal_handler_disconnect (config, handler);
  gtk_widget_destroy (dialog);
  return ok;
}

} // namespace qm3
