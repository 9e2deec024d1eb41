/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "filter.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "args.h"
#include "dialog.h"
#include "swatches.h"
#include "test_hooks.h"
#include "i18n.h"
#include "messages.h"
#include "quillmoor/quillmoor_colors.h"
#include "quillmoor_render.h"
#include "quillmoor/quillmoor_request.h"

namespace qm
{

PlugInImageVals    image_vals;
PlugInDrawableVals drawable_vals;
PlugInUIVals       ui_vals;

static const PlugInImageVals    default_image_vals    = { 0 };
static const PlugInDrawableVals default_drawable_vals = { 0 };
static const PlugInUIVals       default_ui_vals       = { TRUE };


namespace
{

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

/* The arguments after the standard three, in the description's order,
 * then the palette channels, each into its slot of the record as it
 * arrives. */
void
copy_args (const FilterDescription &d, void *vals, const GimpParam *param)
{
  const GimpParam *arg = param + standard_args;
  for (gint i = 0; i < d.n_settings; ++i, ++arg)
    {
      void *slot = record_slot (d, vals, i);
      if (d.settings[i].type == Type::real)
        {
          const gfloat v = narrow (arg->data.d_float);
          std::memcpy (slot, &v, sizeof v);
        }
      else
        std::memcpy (slot, &arg->data.d_int32, sizeof (gint32));
    }
  gint32 *channels = record_channels (d, vals);
  for (gint i = 0; i < palette_channels; ++i, ++arg)
    channels[i] = arg->data.d_int32;
}

/* Why GIMP will not let a plug-in change the drawable's pixels, or null.
 * GIMP drops pixels written to a layer group or to locked pixels and
 * reports success; asked first, the filter can say so instead. */
const gchar *
unpaintable (gint32 drawable_ID)
{
  if (gimp_item_is_group (drawable_ID))
    return messages::layer_group;
  for (gint32 item = drawable_ID; item > 0; item = gimp_item_get_parent (item))
    if (gimp_item_get_lock_content (item))
      return messages::locked_pixels;
  return nullptr;
}

gint
n_args (const FilterDescription &d)
{
  return standard_args + d.n_settings + palette_channels;
}

/* The 2.10 argument table: the standard three, the settings, the palette. */
std::vector<GimpParamDef>
arg_table (const FilterDescription &d)
{
  std::vector<GimpParamDef> args = { QM_STANDARD_ARGS };
  for (gint i = 0; i < d.n_settings; ++i)
    {
      const Setting &s = d.settings[i];
      args.push_back ({ s.type == Type::real ? GIMP_PDB_FLOAT : GIMP_PDB_INT32,
                        const_cast<gchar *> (s.arg_name),
                        const_cast<gchar *> (s.arg_blurb) });
    }
  append_color_args (&args);
  return args;
}

/* A palette chosen in the palette dialog replaces the filter's colours. */
void
merge_palette (const Filter &filter)
{
  QuillmoorColorVals palette;
  palette.custom_colors = 0;
  read_record (QUILLMOOR_COLORS_KEY, &palette, sizeof palette);
  if (palette.custom_colors)
    std::memcpy (record_channels (filter.description, filter.vals),
                 &palette.bgcolor_red, QUILLMOOR_COLOR_CHANNELS * 4);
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

/* GIMP's own "Number of threads to use" preference, or the machine's
 * processors when it cannot be had; never more than this process may run
 * on. */
gint
processors_to_use ()
{
  GPtr<gchar> value (gimp_gimprc_query ("num-processors"));
  gint64 n = 0;
  if (value && g_ascii_string_to_signed (value.get (), 10, 1, 256, &n,
                                         nullptr))
    return quillmoor_processors_up_to ((gint) n);
  return quillmoor_processors ();
}

/* The selection's coverage of the drawable's width x height pixels at x, y,
 * 0 (none) to 255 (all); the selection is a channel of the image, and
 * what lies outside the image is unselected. */
std::vector<guchar>
selected (GimpDrawable *drawable, gint32 image_ID, gint x, gint y, gint width, gint height)
{
  std::vector<guchar> mask ((gsize) width * height, 0);
  gint off_x, off_y;
  gimp_drawable_offsets (drawable->drawable_id, &off_x, &off_y);
  gint ix, iy, iw, ih;
  if (! gimp_rectangle_intersect (x + off_x, y + off_y, width, height, 0, 0,
                                  gimp_image_width (image_ID), gimp_image_height (image_ID),
                                  &ix, &iy, &iw, &ih))
    return mask;
  DrawablePtr selection = open_drawable (gimp_image_get_selection (image_ID));
  if (! selection || selection->bpp != 1)
    {
      /* Unreadable as bytes: the view is shown as painted. */
      mask.assign (mask.size (), 255);
      return mask;
    }
  std::vector<guchar> inside ((gsize) iw * ih);
  GimpPixelRgn rgn;
  gimp_pixel_rgn_init (&rgn, selection.get (), ix, iy, iw, ih, FALSE, FALSE);
  gimp_pixel_rgn_get_rect (&rgn, inside.data (), ix, iy, iw, ih);
  for (gint row = 0; row < ih; ++row)
    std::memcpy (&mask[(gsize) (iy - off_y - y + row) * width + (ix - off_x - x)],
                 &inside[(gsize) row * iw], iw);
  return mask;
}

/* Shows the painted pixels of the preview's view at x, y through the
 * selection over the source, as OK lays its result.  libgimp's drawable
 * preview draws a buffer over a selection with its rows out of step (it
 * steps them by the selected width in view, not by the buffer's stride),
 * over a source read back as a thumbnail, and blends even wholly selected
 * pixels a step short; so the view is merged here and goes straight to
 * the preview's area.  Partly selected pixels are mixed in the stored
 * values, as near as a preview needs. */
void
show_preview (GimpDrawable *drawable, GimpPreview *preview, guchar *painted, gint x, gint y,
              gint width, gint height)
{
  const gint32 image_ID = gimp_item_get_image (drawable->drawable_id);
  const guint bpp = drawable->bpp;
  if (! gimp_selection_is_empty (image_ID))
    {
      const std::vector<guchar> mask = selected (drawable, image_ID, x, y, width, height);
      std::vector<guchar> source ((gsize) width * height * bpp);
      GimpPixelRgn rgn;
      gimp_pixel_rgn_init (&rgn, drawable, x, y, width, height, FALSE, FALSE);
      gimp_pixel_rgn_get_rect (&rgn, source.data (), x, y, width, height);
      for (gsize i = 0; i < mask.size (); ++i)
        {
          const guint m = mask[i];
          guchar *out = painted + i * bpp;
          const guchar *in = &source[i * bpp];
          if (m == 255)
            continue;
          for (guint c = 0; c < bpp; ++c)
            out[c] = (guchar) ((in[c] * (255 - m) + out[c] * m + 127) / 255);
        }
    }
  gimp_preview_area_draw (GIMP_PREVIEW_AREA (gimp_preview_get_area (preview)), 0, 0, width,
                          height, gimp_drawable_type (drawable->drawable_id), painted,
                          (gint) bpp * width);
  log_preview (preview, painted, x, y, width, height, bpp);
}

} // namespace

void
filter_query (const Filter &filter)
{
  const FilterDescription &d = filter.description;
  register_domains (d.program, d.help_domain, filter.datadir);

  /* GIMP translates the menu label and the blurb itself, in the domain
   * registered above. */
  const std::vector<GimpParamDef> args = arg_table (d);
  gimp_install_procedure (d.procedure, d.blurb, help_text (d).c_str (),
                          QM_AUTHOR, QM_AUTHOR,
                          "2005", d.menu_label, "RGB*", GIMP_PLUGIN,
                          (gint) args.size (), 0, args.data (), nullptr);
  gimp_plugin_menu_register (d.procedure, QM_MENU_PATH);
}

void
filter_run (const Filter &filter, const gchar *name, gint n_params,
            const GimpParam *param, gint *nreturn_vals,
            GimpParam **return_vals)
{
  const FilterDescription &d = filter.description;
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

  std::memcpy (filter.vals, filter.default_vals, record_size (d));
  image_vals    = default_image_vals;
  drawable_vals = default_drawable_vals;
  ui_vals       = default_ui_vals;

  if (std::strcmp (name, d.procedure) != 0
      || (run_mode == GIMP_RUN_NONINTERACTIVE && n_params != n_args (d)))
    {
      reply.status (GIMP_PDB_CALLING_ERROR);
      return;
    }

  /* Pixels are read and written as red, green, blue and maybe alpha. */
  if (! drawable || drawable->bpp < 3)
    {
      reply.error (GIMP_PDB_EXECUTION_ERROR, _(messages::unsupported_layer));
      return;
    }
  if (const gchar *why = unpaintable (drawable->drawable_id))
    {
      reply.error (GIMP_PDB_EXECUTION_ERROR, _(why));
      return;
    }

  switch (run_mode)
    {
    case GIMP_RUN_NONINTERACTIVE:
      copy_args (d, filter.vals, param);
      break;

    case GIMP_RUN_INTERACTIVE:
      read_record (d.settings_key, filter.vals, record_size (d));
      merge_palette (filter);
      read_record (d.ui_key, &ui_vals, sizeof ui_vals);

      if (! filter.dialog (image_ID, drawable.get ()))
        {
          reply.status (GIMP_PDB_CANCEL);
          return;
        }
      gimp_displays_flush ();
      store_record (d.settings_key, filter.vals, record_size (d));
      store_record (d.ui_key, &ui_vals, sizeof ui_vals);
      break;

    case GIMP_RUN_WITH_LAST_VALS:
      read_record (d.settings_key, filter.vals, record_size (d));
      merge_palette (filter);
      gimp_displays_flush ();
      break;

    default:
      gimp_displays_flush ();
      break;
    }

  if (const char *why = why_nothing_paints (settings_of_record (d, filter.vals)))
    {
      const gchar *message = _(why);
      g_log (nullptr, G_LOG_LEVEL_MESSAGE, "%s", message);
      reply.error (GIMP_PDB_EXECUTION_ERROR, message);
      return;
    }
  const gint rendered = filter_render (filter, drawable.get (), nullptr);
  if (rendered == render_refused)
    {
      const gchar *reason = gimp_get_pdb_error ();
      GPtr<gchar> message (g_strdup_printf (_(messages::refused_pixels),
                                            reason ? reason : ""));
      reply.error (GIMP_PDB_EXECUTION_ERROR, message.get ());
      gimp_drawable_free_shadow (drawable->drawable_id);
    }
  else if (! rendered)
    {
      const gchar *message = _(messages::no_memory);
      g_log (nullptr, G_LOG_LEVEL_MESSAGE, "%s", message);
      reply.error (GIMP_PDB_EXECUTION_ERROR, message);
    }
}

gint
filter_render (const Filter &filter, GimpDrawable *drawable,
               GimpPreview *preview)
{
  const FilterDescription &d = filter.description;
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
  /* Not advised as huge pages: it is read and written in order, and a
   * machine that hands its free memory back to its host pays for fresh
   * huge pages many times what small ones cost. */
  GPtr<guchar> buffer (static_cast<guchar *> (g_try_malloc (bytes)));
  if (! buffer)
    return 0;

  gimp_progress_init (_(d.progress_text));
  GimpPixelRgn src_rgn;
  gimp_pixel_rgn_init (&src_rgn, drawable, x1, y1, width, height, FALSE, FALSE);
  Render render (settings_of_record (d, filter.vals), width, height);
  /* Band by band of tile rows: the statistics and the shading each pass
   * over a band while it is in the cache, and the shaded band goes
   * straight into the shadow tiles it fills. */
  const Bands bands = { y1, (gint) gimp_tile_height () };
  auto read = [&] (gint row, gint rows, guchar *into) {
    gimp_pixel_rgn_get_rect (&src_rgn, into, x1, y1 + row, width, rows);
  };
  auto write = [&] (gint row, gint rows, const guchar *from) {
    if (! preview)
      write_shadow (drawable, from, x1, y1 + row, width, rows);
  };
  if (! render_region (render, buffer.get (), bpp, bands, read, write,
                       gimp_progress_update, processors_to_use ()))
    return 0;

  if (preview)
    {
      show_preview (drawable, preview, buffer.get (), x1, y1, width, height);
      return 1;
    }

  gimp_drawable_flush (drawable);
  if (! gimp_drawable_merge_shadow (drawable->drawable_id, TRUE))
    return render_refused;
  gimp_drawable_update (drawable->drawable_id, 0, 0,
                        drawable->width, drawable->height);
  gimp_displays_flush ();
  return 1;
}

namespace
{

/* Where the preview handler shows that the settings paint nothing: in the
 * preview's place, with OK refused until they paint again, so that no
 * failing render is tried on every change and no such settings are
 * stored. */
struct PreviewPlace
{
  const FilterDescription *description;
  const void              *vals;
  GtkWidget               *dialog;
  GtkWidget               *pages;   /* the preview, or the notice */
  GtkWidget               *notice;
};

/* Shows the preview or the notice; true when there is something to paint. */
bool
show_whether_it_paints (const PreviewPlace &place)
{
  const char *why = why_nothing_paints (settings_of_record (*place.description, place.vals));
  if (why)
    gtk_label_set_text (GTK_LABEL (place.notice), _(why));
  gtk_notebook_set_current_page (GTK_NOTEBOOK (place.pages), why ? 1 : 0);
  gtk_dialog_set_response_sensitive (GTK_DIALOG (place.dialog),
                                     GTK_RESPONSE_OK, why == nullptr);
  return why == nullptr;
}

} // namespace

gboolean
filter_dialog (const FilterDescription &d, GimpDrawable *drawable, void *vals,
               void (*update_preview) (GimpPreview *preview))
{
  GtkWidget *main_vbox;
  GtkWidget *dlg = new_dialog (d.program, _(d.dialog_title), &main_vbox);

  /* The preview and the notice that takes its place are the pages of a
   * notebook without tabs, so the dialog keeps its size between them. */
  GtkWidget *pages = gtk_notebook_new ();
  gtk_notebook_set_show_tabs (GTK_NOTEBOOK (pages), FALSE);
  gtk_notebook_set_show_border (GTK_NOTEBOOK (pages), FALSE);
  gtk_widget_set_can_focus (pages, FALSE);
  gtk_box_pack_start (GTK_BOX (main_vbox), pages, TRUE, TRUE, 0);
  gtk_widget_show (pages);

  GtkWidget *preview =
    gimp_drawable_preview_new_from_drawable_id (drawable->drawable_id);
  /* The handler renders through the drawable that run opened. */
  g_object_set_data (G_OBJECT (preview), "quillmoor-drawable", drawable);
  gtk_notebook_append_page (GTK_NOTEBOOK (pages), preview, nullptr);
  gtk_widget_show (preview);
  g_signal_connect (preview, "invalidated", G_CALLBACK (update_preview),
                    drawable);

  GtkWidget *notice = gtk_label_new (nullptr);
  gtk_label_set_line_wrap (GTK_LABEL (notice), TRUE);
  gtk_label_set_justify (GTK_LABEL (notice), GTK_JUSTIFY_CENTER);
  gtk_label_set_width_chars (GTK_LABEL (notice), 30);
  gtk_notebook_append_page (GTK_NOTEBOOK (pages), notice, nullptr);
  gtk_widget_show (notice);

  /* The handlers run only inside run_dialog, before this returns. */
  const PreviewPlace place = { &d, vals, dlg, pages, notice };
  g_object_set_data (G_OBJECT (preview), "quillmoor-place",
                     const_cast<PreviewPlace *> (&place));

  GtkWidget *table = new_framed_table (main_vbox, _(d.frame_title),
                                       d.table_rows, 3);
  /* The colours come from the palette; show which ones will be painted. */
  GtkWidget *colors = new_palette_view (record_channels (d, vals));
  gtk_box_pack_start (GTK_BOX (main_vbox), colors, FALSE, FALSE, 0);
  gtk_widget_show (colors);

  for (gint row = 0; row < d.n_settings; ++row)
    {
      gint index = 0;
      while (d.settings[index].dialog.row != row)
        ++index;
      const Setting &s = d.settings[index];
      const Slider &sl = s.dialog;
      const bool is_float = s.type == Type::real;
      void *field = record_slot (d, vals, index);
      const gdouble value = record_setting (d, vals, index);

      GtkObject *adj = add_scale_entry (table, row, _(s.label), _(s.tooltip),
                                        value, sl.range.lower, sl.range.upper,
                                        sl.step, sl.page, sl.digits);
      GCallback update = is_float ? G_CALLBACK (gimp_float_adjustment_update)
                                  : G_CALLBACK (gimp_int_adjustment_update);
      g_signal_connect (adj, "value_changed", update, field);
      g_signal_connect_swapped (adj, "value_changed",
                                G_CALLBACK (update_preview), preview);

      /* A stored value outside the slider's range is shown clamped; let
       * the record hold what the dialog shows. */
      if (gtk_adjustment_get_value (GTK_ADJUSTMENT (adj)) != value)
        {
          if (is_float)
            gimp_float_adjustment_update (GTK_ADJUSTMENT (adj), field);
          else
            gimp_int_adjustment_update (GTK_ADJUSTMENT (adj), field);
        }
    }

  show_whether_it_paints (place);
  return run_dialog (dlg, main_vbox);
}

void
filter_update_preview (GimpPreview *preview,
                       gint (*render) (GimpDrawable *, GimpPreview *))
{
  auto *drawable = static_cast<GimpDrawable *> (
    g_object_get_data (G_OBJECT (preview), "quillmoor-drawable"));
  const auto *place = static_cast<const PreviewPlace *> (
    g_object_get_data (G_OBJECT (preview), "quillmoor-place"));
  if (place && ! show_whether_it_paints (*place))
    return;

  const gint ok = render (drawable, preview);
  /* A render starts GIMP's progress in the image window's status bar.  It
   * is ended here, not left running while the dialog waits: GIMP's help,
   * called with it running, keeps the bar (and its Cancel button) there
   * after the plug-in has gone. */
  gimp_progress_end ();
  if (! ok)
    g_log (nullptr, G_LOG_LEVEL_MESSAGE, "%s", _(messages::no_memory));
}

} // namespace qm
