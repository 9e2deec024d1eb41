/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The filter dialog and its preview, which shows what OK paints. */
#include "filter_dialog.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libgimp/gimpui.h>

#include "canvas_preview.h"
#include "colors_dialog.h"
#include "dialog.h"
#include "framework.h"
#include "i18n3.h"
#include "messages.h"
#include "preview_cache.h"
#include "quillmoor_palettes.h"
#include "quillmoor_render.h"
#include "quillmoor/quillmoor_request.h"
#include "test_hooks.h"

namespace qm3
{

namespace
{

/* What the preview's pattern of job over region is painted from. */
qm::PatternKey
key_of (const Job &job, const Region &region)
{
  return qm::pattern_key (job.settings, job.seed, job.tileable, job.pixel, region.width,
                          region.height);
}

/* TRANSLATORS: below the preview while a pattern is painted. */
const char *const painting_text = N_("Painting the pattern…");

/* A paint that takes longer than a frame goes on behind the dialog. */
constexpr std::chrono::milliseconds a_frame (16);

struct PreviewState
{
  const qm::FilterDescription *filter;
  GimpProcedureConfig         *config;
  GimpDrawable                *drawable;
  Region                       region;
  GimpPreview                 *preview = nullptr;
  /* The source's statistics, gathered once: no setting changes them. */
  bool                         has_stats = false;
  Quillmoor_ImageStats         stats {};
  qm::KeptPattern              kept;      /* the last pattern painted */
  std::unique_ptr<qm::Paint>   paint;     /* the one under way */
  guint                        watch = 0; /* the source that waits for it */
  GtkLabel                    *painting_hint = nullptr;
  bool                         syncing = false;
  GtkLabel                    *palette_name = nullptr;
};

/* The named palette the colours are, if they are one, in the title of the
 * palette's frame. */
void
show_palette_name (const PreviewState &st)
{
  const qm::PalettePreset *preset = qm::matching_preset (palette_from_config (st.config));
  const char *name = preset ? _(preset->name) : "";
  if (preset)
    {
      /* TRANSLATORS: the palette frame's title with the palette's name */
      Block<gchar> title (g_strdup_printf (_("Palette: %s"), name));
      gtk_label_set_text (st.palette_name, title.get ());
    }
  else
    gtk_label_set_text (st.palette_name, _("Palette"));
  log_palette_name (name);
}

/* The statistics of the region's source pixels. */
bool
gather_stats (GimpDrawable *drawable, const Region &g, Quillmoor_ImageStats *stats)
{
  const Babl *fmt = pixel_format (drawable);
  const guint bpp = babl_format_get_bytes_per_pixel (fmt);
  const gint band = (gint) gimp_tile_height ();
  Ref<GeglBuffer> src (gimp_drawable_get_buffer (drawable));
  Block<guchar> rows (static_cast<guchar *> (g_try_malloc ((gsize) band * g.width * bpp)));
  if (! src || ! rows)
    return false;
  Quillmoor_StatsSum sum;
  quillmoor_stats_sum_init (&sum);
  for (gint row = 0; row < g.height; row += band)
    {
      const GeglRectangle r = { g.x, g.y + row, g.width, MIN (band, g.height - row) };
      gegl_buffer_get (src.get (), &r, 1.0, fmt, rows.get (), GEGL_AUTO_ROWSTRIDE,
                       GEGL_ABYSS_NONE);
      quillmoor_stats_sum_add (&sum, rows.get (), bpp, (gint64) r.height * g.width);
    }
  quillmoor_stats_sum_result (&sum, stats);
  return true;
}

void
start_paint (PreviewState *st, const Job &job)
{
  auto render = std::make_unique<qm::Render> (job.settings, st->region.width,
                                              st->region.height);
  prepare_render (*render, job);
  st->paint = qm::start_paint (std::move (render), key_of (job, st->region),
                               quillmoor_processors_up_to (gimp_get_num_processors ()),
                               paint_hold ());
}

/* The ended paint becomes the preview's pattern, unless it was stopped or
 * the settings have gone back to the pattern shown meanwhile. */
void
take_paint (PreviewState *st)
{
  const qm::PatternKey painted = st->paint->key;
  gtk_widget_set_opacity (GTK_WIDGET (st->painting_hint), 0.0);
  const qm::Handover h = qm::hand_over (
    std::move (st->paint), key_of (job_from_config (*st->filter, st->config), st->region),
    st->kept, st->stats);
  if (h == qm::Handover::stopped)
    log_pattern ("paint stopped", painted);
  else if (h == qm::Handover::kept && st->kept.render)
    log_pattern ("pattern painted", st->kept.key);
}

void render_preview (GimpPreview *preview, PreviewState *st);

gboolean
watch_paint (gpointer data)
{
  auto *st = static_cast<PreviewState *> (data);
  if (! st->paint->ended_within (std::chrono::milliseconds (0)))
    return G_SOURCE_CONTINUE;
  st->watch = 0;
  take_paint (st);
  /* Shows it, or paints the pattern the settings ask for by now. */
  if (gimp_preview_get_update (st->preview))
    render_preview (st->preview, st);
  return G_SOURCE_REMOVE;
}

/* Lays shaded over source (n pixels of format fmt, in place in shaded)
 * through the selection's coverage as OK's merge does: GIMP's replace
 * mode, in linear light.  Wholly selected pixels keep their shaded bytes
 * and unselected ones take the source's. */
void
merge_selected (const Babl *fmt, const guchar *source, guchar *shaded,
                const gfloat *coverage, gsize n)
{
  const guint bpp = babl_format_get_bytes_per_pixel (fmt);
  const Babl *linear = babl_format_with_space ("RGBA float", fmt);
  const Babl *to_linear = babl_fish (fmt, linear), *back = babl_fish (linear, fmt);
  for (gsize i = 0; i < n; ++i)
    {
      const gfloat m = coverage[i];
      guchar *out = shaded + i * bpp;
      if (m <= 0.0f)
        std::memcpy (out, source + i * bpp, bpp);
      if (m <= 0.0f || m >= 1.0f)
        continue;
      gfloat in[4], layer[4];
      babl_process (to_linear, source + i * bpp, in, 1);
      babl_process (to_linear, out, layer, 1);
      const gfloat alpha = (layer[3] - in[3]) * m + in[3];
      const gfloat ratio = alpha != 0.0f ? m * layer[3] / alpha : m;
      for (int c = 0; c < 3; ++c)
        layer[c] = (layer[c] - in[c]) * ratio + in[c];
      layer[3] = alpha;
      babl_process (back, layer, out, 1);
    }
}

/* Shows view's shaded pixels as OK paints them: through the selection over
 * the source, when there is one.  libgimp's drawable preview draws a
 * buffer over a selection with its rows out of step (it steps them by the
 * selected width in view, not by the buffer's stride), over a source read
 * back as a thumbnail, and blends even wholly selected pixels a step short
 * of the buffer's; so the view is merged here and goes straight to the
 * preview's area. */
void
show_view (const PreviewState &st, const GeglRectangle &view, const guchar *source,
           guchar *shaded, gsize stride)
{
  auto *area = GIMP_PREVIEW_AREA (gimp_preview_get_area (st.preview));
  /* The selection is a channel of the image, read as the coverage OK's
   * merge applies. */
  gint off_x = 0, off_y = 0;
  gimp_drawable_get_offsets (st.drawable, &off_x, &off_y);
  GimpImage *image = gimp_item_get_image (GIMP_ITEM (st.drawable));
  Ref<GeglBuffer> mask (source ? gimp_drawable_get_buffer (
                                   GIMP_DRAWABLE (gimp_image_get_selection (image)))
                               : nullptr);
  if (mask)
    {
      std::vector<gfloat> coverage ((gsize) view.width * view.height);
      const GeglRectangle at = { view.x + off_x, view.y + off_y, view.width, view.height };
      gegl_buffer_get (mask.get (), &at, 1.0, babl_format ("Y float"), coverage.data (),
                       GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
      merge_selected (pixel_format (st.drawable), source, shaded, coverage.data (),
                      coverage.size ());
    }
  gimp_preview_area_draw (area, 0, 0, view.width, view.height,
                          gimp_drawable_type (st.drawable), shaded, (gint) stride);
}

void
render_preview (GimpPreview *preview, PreviewState *st)
{
  if (! st->has_stats)
    {
      st->has_stats = gather_stats (st->drawable, st->region, &st->stats);
      if (! st->has_stats)
        {
          g_log (nullptr, G_LOG_LEVEL_MESSAGE, "%s", _(qm::messages::no_memory));
          return;
        }
    }
  const Job job = job_from_config (*st->filter, st->config);
  const Region &g = st->region;
  /* A shading change shades the pattern it has; a new seed or new shapes
   * paint it once more, while the preview shows the last one. */
  const qm::PatternKey key = key_of (job, g);
  /* A paint the settings have left is stopped, and the next one waits for
   * it to end: the draws are one. */
  if (st->paint && st->paint->key != key)
    st->paint->stop ();
  if (! st->kept.holds (key))
    {
      if (! st->paint)
        start_paint (st, job);
      if (st->paint->key == key && st->paint->ended_within (a_frame))
        take_paint (st);
      if (st->paint && ! st->watch)
        {
          st->watch = g_timeout_add (20, watch_paint, st);
          gtk_widget_set_opacity (GTK_WIDGET (st->painting_hint), 1.0);
          log_pattern ("painting in the background", st->paint->key);
        }
    }
  const bool current = st->kept.holds (key);
  if (current && ! st->kept.render)
    {
      g_log (nullptr, G_LOG_LEVEL_MESSAGE, "%s", _(qm::messages::no_memory));
      return;
    }

  gint px, py, pw, ph;
  gimp_preview_get_position (preview, &px, &py);
  gimp_preview_get_size (preview, &pw, &ph);
  if (pw <= 0 || ph <= 0)
    return;
  const Babl *fmt = pixel_format (st->drawable);
  const guint bpp = babl_format_get_bytes_per_pixel (fmt);
  const gsize stride = (gsize) pw * bpp;
  Ref<GeglBuffer> src (gimp_drawable_get_buffer (st->drawable));
  std::vector<guchar> area (stride * ph);
  const GeglRectangle all = { px, py, pw, ph };
  gegl_buffer_get (src.get (), &all, 1.0, fmt, area.data (), GEGL_AUTO_ROWSTRIDE,
                   GEGL_ABYSS_NONE);

  GimpImage *image = gimp_item_get_image (GIMP_ITEM (st->drawable));
  const bool selection = ! gimp_selection_is_empty (image);
  std::vector<guchar> source;
  if (selection)
    source = area;

  /* The part of the region in view, shaded as OK shades it; while a new
   * pattern is painted, the last one in the colours asked for (or, before
   * the first, the source as it is). */
  const gint y0 = MAX (py, g.y), y1 = MIN (py + ph, g.y + g.height);
  const gint x0 = MAX (px, g.x), x1 = MIN (px + pw, g.x + g.width);
  if (st->kept.render && y0 < y1 && x0 < x1)
    {
      st->kept.render->set_look (qm::look_of (job.settings));
      st->kept.render->shade_rect (area.data () + (gsize) (y0 - py) * stride
                                + (gsize) (x0 - px) * bpp,
                              stride, bpp, x0 - g.x, y0 - g.y, x1 - x0, y1 - y0);
    }
  show_view (*st, all, selection ? source.data () : nullptr, area.data (), stride);

  log_preview (current, px, py, pw, ph, area.data (), area.size (),
               gimp_preview_get_area (preview));
}

void
ensure_seed (GimpProcedureConfig *config)
{
  gint seed = -1;
  g_object_get (config, "seed", &seed, nullptr);
  if (seed < 0)
    g_object_set (config, "seed", new_seed (), nullptr);
}

void
on_filter_notify (GimpProcedureConfig *config, GParamSpec *pspec, gpointer data)
{
  auto *st = static_cast<PreviewState *> (data);
  if (st->syncing)
    return;
  log_changed (pspec->name);
  st->syncing = true;
  if (channel_index (pspec->name) >= 0)
    show_palette_name (*st);
  /* Reset brings back the seed's default, a new pattern each run: the
   * dialog picks it, so the preview stays what OK paints. */
  else if (std::strcmp (pspec->name, "seed") == 0)
    ensure_seed (config);
  st->syncing = false;
}

void
new_seed_clicked (GtkButton *, gpointer config)
{
  g_object_set (config, "seed", new_seed (), nullptr);
}

/* The seed control, as GIMP's own: the seed's spin, a button for a new
 * one and Randomize. */
GtkWidget *
add_seed_box (GimpProcedureDialog *dlg, GimpProcedureConfig *config)
{
  GtkWidget *seed = gimp_procedure_dialog_get_widget (dlg, "seed", G_TYPE_NONE);
  gimp_procedure_dialog_get_widget (dlg, randomize_property, G_TYPE_NONE);
  GtkWidget *box = gimp_procedure_dialog_fill_box (dlg, "seed-box", "seed",
                                                   randomize_property, nullptr);
  gtk_orientable_set_orientation (GTK_ORIENTABLE (box), GTK_ORIENTATION_HORIZONTAL);
  GtkWidget *button = gtk_button_new_with_mnemonic (_("_New Seed"));
  gtk_box_pack_start (GTK_BOX (box), button, FALSE, FALSE, 0);
  gtk_box_reorder_child (GTK_BOX (box), button, 1);
  gtk_widget_show (button);
  g_signal_connect (button, "clicked", G_CALLBACK (new_seed_clicked), config);
  return seed;
}

/* ---- The preview on the canvas ---- */

void
canvas_notify (GimpProcedureConfig *, GParamSpec *pspec, gpointer canvas)
{
  static_cast<CanvasPreview *> (canvas)->changed (pspec->name);
}

} // namespace

bool
filter_dialog (GimpProcedure *procedure, GimpProcedureConfig *config,
               const qm::FilterDescription &d, GimpDrawable *drawable,
               const Region &region)
{
  const std::string program = std::string ("quillmoor-") + d.name;
  gimp_ui_init (program.c_str ());
  /* One seed for the dialog's lifetime: the preview's pattern is OK's. */
  ensure_seed (config);

  PreviewState st;
  st.filter = &d;
  st.config = config;
  st.drawable = drawable;
  st.region = region;

  GtkWidget *dialog = new_procedure_dialog (procedure, config, _(d.dialog_title));
  auto *dlg = GIMP_PROCEDURE_DIALOG (dialog);
  Ref<GtkSizeGroup> labels (gtk_size_group_new (GTK_SIZE_GROUP_HORIZONTAL));
  Ref<GtkSizeGroup> spins (gtk_size_group_new (GTK_SIZE_GROUP_HORIZONTAL));
  GtkWidget *preview = gimp_procedure_dialog_get_drawable_preview (dlg, "preview",
                                                                   drawable);
  g_signal_connect (preview, "invalidated", G_CALLBACK (render_preview), &st);
  st.preview = GIMP_PREVIEW (preview);
  /* Below the preview, seen only while a new pattern is painted: the text
   * is always there, so its line is kept and nothing below moves, and it
   * is ellipsized, so it never widens the dialog. */
  GtkWidget *hint = gtk_label_new (_(painting_text));
  gtk_widget_set_opacity (hint, 0.0);
  gtk_label_set_xalign (GTK_LABEL (hint), 0.0);
  gtk_label_set_ellipsize (GTK_LABEL (hint), PANGO_ELLIPSIZE_END);
  gtk_box_pack_start (GTK_BOX (preview), hint, FALSE, FALSE, 0);
  gtk_widget_show (hint);
  st.painting_hint = GTK_LABEL (hint);
  Places places;
  places.push_back ({ "preview", gimp_preview_get_area (st.preview) });

  /* In the GIMP 2.10 dialog's rows, with its sliders' ranges, except that
   * a size or length slider reaches a quarter of the selection's longer
   * side (up to what is accepted); the entries take every accepted value. */
  const double longer = MAX (region.width, region.height);
  std::vector<const qm::Setting *> rows (d.n_settings);
  for (int i = 0; i < d.n_settings; ++i)
    rows[d.settings[i].dialog.row] = &d.settings[i];
  GList *props = nullptr;
  for (const qm::Setting *s : rows)
    {
      GtkWidget *w = gimp_procedure_dialog_get_scale_entry (dlg, s->name, 1.0);
      const qm::Range r = s->dialog.range;
      double upper = r.upper;
      if (s->feeds == qm::Feeds::size || s->feeds == qm::Feeds::length
          || s->feeds == qm::Feeds::thickness)
        upper = CLAMP (longer / 4, r.upper, s->accepted.upper);
      gimp_scale_entry_set_bounds (GIMP_SCALE_ENTRY (w), r.lower, upper, TRUE);
      /* Digits first: setting them estimates the steps afresh. */
      gimp_label_spin_set_digits (GIMP_LABEL_SPIN (w), s->dialog.digits);
      gimp_label_spin_set_increments (GIMP_LABEL_SPIN (w), s->dialog.step, s->dialog.page);
      align_row (labels.get (), spins.get (), w);
      places.push_back ({ s->name, gimp_label_spin_get_spin_button (GIMP_LABEL_SPIN (w)) });
      props = g_list_append (props, const_cast<char *> (s->name));
    }
  add_frame (dlg, "params", _(d.frame_title), props);
  g_list_free (props);

  /* The colours are the channels: a button for each group, bound to its
   * three, in the frame's box.  The box is filled with an empty label,
   * hidden once the dialog is filled: a box of no widgets would take every
   * argument not placed yet, the channels among them. */
  GtkWidget *anchor = gimp_procedure_dialog_get_label (dlg, "palette-buttons", "", FALSE,
                                                       FALSE);
  GList *anchor_id = g_list_append (nullptr, const_cast<char *> ("palette-buttons"));
  GtkWidget *palette_box = add_frame (dlg, "palette", _("Palette"), anchor_id);
  g_list_free (anchor_id);
  for (int g = 0; g < qm::palette_groups; ++g)
    {
      GtkWidget *button = new_group_button (config, g, _(group_titles[g]));
      align_row (labels.get (), nullptr, button);
      gtk_box_pack_start (GTK_BOX (palette_box), button, FALSE, FALSE, 0);
      gtk_widget_show (button);
      places.push_back ({ std::string ("button-") + qm::color_groups[g].name,
                          gimp_label_color_get_color_widget (GIMP_LABEL_COLOR (button)) });
    }
  st.palette_name = GTK_LABEL (gimp_procedure_dialog_get_label (dlg, "palette-title",
                                                                _("Palette"), FALSE,
                                                                FALSE));
  show_palette_name (st);

  align_row (labels.get (), nullptr, add_seed_box (dlg, config));
  const gulong handler = g_signal_connect (config, "notify", G_CALLBACK (on_filter_notify), &st);
  const gulong redraw = g_signal_connect_swapped (config, "notify",
                                                  G_CALLBACK (gimp_preview_invalidate),
                                                  preview);

  /* Below the dialog's preview, the one on the canvas. */
  CanvasPreview canvas (d, config, drawable, region);
  GtkWidget *canvas_box = gimp_procedure_dialog_get_widget (dlg, canvas_preview_property,
                                                            G_TYPE_NONE);
  places.push_back ({ canvas_preview_property, canvas_box });
  const gulong on_canvas = g_signal_connect (config, "notify", G_CALLBACK (canvas_notify),
                                             &canvas);

  gimp_procedure_dialog_fill (dlg, "preview", canvas_preview_property, "params", "palette",
                              "seed-box", "tileable", "pixel", "non-destructive", nullptr);
  gtk_widget_hide (anchor);
  log_places (dialog, &places);
  canvas.attach (canvas_box);
  const bool ok = gimp_procedure_dialog_run (dlg);
  g_signal_handler_disconnect (config, on_canvas);
  /* OK paints, or puts its own filter on, over the layer as it was. */
  canvas.remove ();
  g_signal_handler_disconnect (config, handler);
  g_signal_handler_disconnect (config, redraw);
  if (st.watch)
    g_source_remove (st.watch);
  gtk_widget_destroy (dialog);
  /* OK paints with the draws the preview's paint is using: it is stopped
   * and ends first, unseen, and takes its threads with it. */
  if (st.paint)
    {
      log_step ("dialog closed while painting");
      st.paint->stop ();
      st.paint.reset ();
      log_step ("background paint ended");
    }
  return ok;
}

} // namespace qm3
