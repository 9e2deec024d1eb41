#include "filter.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "args.h"
#include "dialog.h"
#include "i18n.h"
#include "quillmoor_colors.h"

namespace qm
{

PlugInImageVals    image_vals;
PlugInDrawableVals drawable_vals;
PlugInUIVals       ui_vals;

static const PlugInImageVals    default_image_vals    = { 0 };
static const PlugInDrawableVals default_drawable_vals = { 0 };
static const PlugInUIVals       default_ui_vals       = { TRUE };

static const gchar *const unsupported_drawable_message =
  N_("Quillmoor filters paint on RGB and RGBA layers only.");

namespace
{

gfloat
field_float (const void *vals, std::size_t offset)
{
  gfloat v;
  std::memcpy (&v, static_cast<const guchar *> (vals) + offset, sizeof v);
  return v;
}

/* The twelve palette channels are the record's last slots. */
gint32 *
color_slots (const Filter &filter)
{
  return reinterpret_cast<gint32 *> (static_cast<guchar *> (filter.vals)
                                     + filter.vals_size
                                       - QUILLMOOR_COLOR_CHANNELS * 4);
}

/* FLOAT arguments arrive as doubles; one beyond the float range becomes the
 * infinity of its sign instead of an undefined conversion. */
gfloat
narrow (gdouble d)
{
  if (d > FLT_MAX)
    return INFINITY;
  if (d < -FLT_MAX)
    return -INFINITY;
  return static_cast<gfloat> (d);
}

void
copy_args (const Filter &filter, const GimpParam *param)
{
  auto *slot = static_cast<guchar *> (filter.vals);
  for (gint i = standard_args; i < filter.n_args; ++i, slot += 4)
    {
      if (filter.args[i].type == GIMP_PDB_FLOAT)
        {
          gfloat v = narrow (param[i].data.d_float);
          std::memcpy (slot, &v, 4);
        }
      else
        {
          gint32 v = param[i].data.d_int32;
          std::memcpy (slot, &v, 4);
        }
    }
}

/* A palette chosen in the palette dialog replaces the filter's colours. */
void
merge_palette (const Filter &filter)
{
  QuillmoorColorVals palette;
  palette.custom_colors = 0;
  read_record (QUILLMOOR_COLORS_KEY, &palette, sizeof palette);
  if (palette.custom_colors)
    std::memcpy (color_slots (filter), &palette.bgcolor_red,
                 QUILLMOOR_COLOR_CHANNELS * 4);
}

bool
checked_bytes (gint width, gint height, guint bpp, gsize *bytes)
{
  guint64 n = static_cast<guint64> (width) * static_cast<guint64> (height);
  if (n > G_MAXSIZE / bpp)
    return false;
  *bytes = static_cast<gsize> (n * bpp);
  return true;
}

Quillmoor_Color
color_at (const gint32 *channels)
{
  return { static_cast<guchar> (channels[0]), static_cast<guchar> (channels[1]),
           static_cast<guchar> (channels[2]) };
}

} // namespace

void
filter_query (const Filter &filter)
{
  register_domains (filter.program, filter.help_domain, filter.datadir);

  gimp_install_procedure (filter.procedure, "Blurb", "Help",
                          QM_AUTHOR, QM_AUTHOR, "2005",
                          filter.menu_label, "RGB*", GIMP_PLUGIN,
                          filter.n_args, 0, filter.args, nullptr);
  gimp_plugin_menu_register (filter.procedure, QM_MENU_PATH);
}

void
filter_run (const Filter &filter, const gchar *name, gint n_params,
            const GimpParam *param, gint *nreturn_vals,
            GimpParam **return_vals)
{
  Reply reply (nreturn_vals, return_vals);
  bind_text_domain ();

  if (! has_standard_args (n_params))
    {
      reply.status (GIMP_PDB_CALLING_ERROR);
      return;
    }

  /* Kept as the integer it arrives as: a script may send any value, and
   * only the three run modes name one. */
  const gint32  run_mode = param[0].data.d_int32;
  const gint32  image_ID = param[1].data.d_image;
  DrawablePtr   drawable = open_drawable (param[2].data.d_drawable);

  std::memcpy (filter.vals, filter.default_vals, filter.vals_size);
  image_vals    = default_image_vals;
  drawable_vals = default_drawable_vals;
  ui_vals       = default_ui_vals;

  if (std::strcmp (name, filter.procedure) != 0
      || (run_mode == GIMP_RUN_NONINTERACTIVE && n_params != filter.n_args))
    {
      reply.status (GIMP_PDB_CALLING_ERROR);
      return;
    }

  /* Pixels are read and written as red, green, blue and maybe alpha. */
  if (! drawable || drawable->bpp < 3)
    {
      reply.error (GIMP_PDB_EXECUTION_ERROR, _(unsupported_drawable_message));
      return;
    }

  switch (run_mode)
    {
    case GIMP_RUN_NONINTERACTIVE:
      copy_args (filter, param);
      break;

    case GIMP_RUN_INTERACTIVE:
      read_record (filter.settings_key, filter.vals, filter.vals_size);
      merge_palette (filter);
      read_record (filter.ui_key, &ui_vals, sizeof ui_vals);

      if (! filter.dialog (image_ID, drawable.get ()))
        {
          reply.status (GIMP_PDB_CANCEL);
          return;
        }
      gimp_displays_flush ();
      store_record (filter.settings_key, filter.vals, filter.vals_size);
      store_record (filter.ui_key, &ui_vals, sizeof ui_vals);
      break;

    case GIMP_RUN_WITH_LAST_VALS:
      read_record (filter.settings_key, filter.vals, filter.vals_size);
      merge_palette (filter);
      gimp_displays_flush ();
      break;

    default:
      gimp_displays_flush ();
      break;
    }

  if (! filter_render (filter, drawable.get (), nullptr))
    {
      const gchar *message = _(render_failure_message);
      g_log (nullptr, G_LOG_LEVEL_MESSAGE, "%s", message);
      reply.error (GIMP_PDB_EXECUTION_ERROR, message);
    }
}

gint
filter_render (const Filter &filter, GimpDrawable *drawable,
               GimpPreview *preview)
{
  if (! drawable || drawable->bpp < 3)
    return 0;

  gint x1, y1, width, height;
  if (preview)
    {
      gimp_preview_get_position (preview, &x1, &y1);
      gimp_preview_get_size (preview, &width, &height);
    }
  else if (! gimp_drawable_mask_intersect (drawable->drawable_id,
                                           &x1, &y1, &width, &height))
    {
      return 0;  /* the selection does not touch the layer */
    }
  if (width <= 0 || height <= 0)
    return 0;

  const guint bpp = drawable->bpp;
  gsize bytes;
  if (! checked_bytes (width, height, bpp, &bytes))
    return 0;
  GPtr<guchar> buffer (static_cast<guchar *> (g_try_malloc (bytes)));
  if (! buffer)
    return 0;
  quillmoor_prefer_huge_pages (buffer.get (), bytes);

  const gint32 *channels = color_slots (filter);
  /* The background, then the three pattern colours. */
  const Quillmoor_Color palette[4] = { color_at (channels),
                                       color_at (channels + 3),
                                       color_at (channels + 6),
                                       color_at (channels + 9) };
  const Quillmoor_Shapes shapes = filter.shapes (filter.vals);

  gimp_progress_init (_(filter.progress_text));
  GPtr<guint8> pattern (quillmoor_paint_indices (width, height, &shapes,
                                                 gimp_progress_update));
  if (! pattern)
    return 0;
  gimp_progress_update (0.33);

  /* Band by band of tile rows: the statistics and the shading each pass
   * over a band while it is in the cache, and the shaded band goes
   * straight into the shadow tiles it fills. */
  const gint band = (gint) gimp_tile_height ();
  const gint y_end = y1 + height;
  auto band_end = [band, y_end] (gint row) {
    return MIN ((row / band + 1) * band, y_end);
  };
  auto rows_at = [&] (gint row) {
    return buffer.get () + (gsize) (row - y1) * (gsize) width * bpp;
  };

  GimpPixelRgn src_rgn;
  gimp_pixel_rgn_init (&src_rgn, drawable, x1, y1, width, height, FALSE, FALSE);
  Quillmoor_StatsSum sum;
  quillmoor_stats_sum_init (&sum);
  for (gint row = y1, next; row < y_end; row = next)
    {
      next = band_end (row);
      const gint rows = next - row;
      gimp_pixel_rgn_get_rect (&src_rgn, rows_at (row), x1, row, width, rows);
      quillmoor_stats_sum_add (&sum, rows_at (row), bpp,
                               (gint64) rows * width);
    }
  Quillmoor_ImageStats stats;
  quillmoor_stats_sum_result (&sum, &stats);
  gimp_progress_update (0.66);

  const gfloat scale = field_float (filter.vals, filter.bright_scale_offset);
  const gfloat offset = field_float (filter.vals, filter.bright_offset_offset);
  for (gint row = y1, next; row < y_end; row = next)
    {
      next = band_end (row);
      const gint rows = next - row;
      quillmoor_shade_index_rows (rows_at (row), bpp, pattern.get (), palette,
                                  width, height, row - y1, rows, scale,
                                  offset, &stats, gimp_progress_update);
      if (! preview)
        write_shadow (drawable, rows_at (row), x1, row, width, rows);
    }
  gimp_progress_update (1.0);

  if (preview)
    {
      gimp_preview_draw_buffer (preview, buffer.get (), bpp * width);
      return 1;
    }

  gimp_drawable_flush (drawable);
  gimp_drawable_merge_shadow (drawable->drawable_id, TRUE);
  gimp_drawable_update (drawable->drawable_id, 0, 0,
                        drawable->width, drawable->height);
  gimp_displays_flush ();
  return 1;
}

gboolean
filter_dialog (const FilterDialog &ui, GimpDrawable *drawable, void *vals)
{
  GtkWidget *main_vbox;
  GtkWidget *dlg = new_dialog (ui.program, _(ui.title), &main_vbox);

  GtkWidget *preview =
    gimp_drawable_preview_new_from_drawable_id (drawable->drawable_id);
  /* The handler renders through the drawable that run opened. */
  g_object_set_data (G_OBJECT (preview), "quillmoor-drawable", drawable);
  gtk_box_pack_start (GTK_BOX (main_vbox), preview, TRUE, TRUE, 0);
  gtk_widget_show (preview);
  g_signal_connect (preview, "invalidated", G_CALLBACK (ui.update_preview),
                    drawable);

  GtkWidget *table = new_framed_table (main_vbox, _(ui.frame_title),
                                       ui.table_rows, 3);

  for (gint row = 0; row < ui.n_sliders; ++row)
    {
      const Slider &s = ui.sliders[row];
      void *field = static_cast<guchar *> (vals) + s.offset;
      const gdouble value = s.is_float ? *static_cast<gfloat *> (field)
                                       : *static_cast<gint32 *> (field);

      GtkObject *adj = add_scale_entry (table, row, _(s.label), _(s.tooltip),
                                        value, s.lower, s.upper, s.step,
                                        s.page, s.digits);
      GCallback update = s.is_float ? G_CALLBACK (gimp_float_adjustment_update)
                                    : G_CALLBACK (gimp_int_adjustment_update);
      g_signal_connect (adj, "value_changed", update, field);
      g_signal_connect_swapped (adj, "value_changed",
                                G_CALLBACK (ui.update_preview), preview);

      /* A stored value outside the slider's range is shown clamped; let
       * the record hold what the dialog shows. */
      if (gtk_adjustment_get_value (GTK_ADJUSTMENT (adj)) != value)
        {
          if (s.is_float)
            gimp_float_adjustment_update (GTK_ADJUSTMENT (adj), field);
          else
            gimp_int_adjustment_update (GTK_ADJUSTMENT (adj), field);
        }
    }

  return run_dialog (dlg, main_vbox);
}

void
filter_update_preview (GimpPreview *preview,
                       gint (*render) (GimpDrawable *, GimpPreview *))
{
  auto *drawable = static_cast<GimpDrawable *> (
    g_object_get_data (G_OBJECT (preview), "quillmoor-drawable"));

  if (! render (drawable, preview))
    g_log (nullptr, G_LOG_LEVEL_MESSAGE, "%s", _(render_failure_message));
}

} // namespace qm
