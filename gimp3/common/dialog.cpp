#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <libgimp/gimpui.h>

#include "framework.h"
#include "i18n3.h"
#include "quillmoor_palettes.h"
#include "quillmoor_render.h"
#include "workers.h"

namespace qm3
{

namespace
{

bool
is_color_prop (const char *name)
{
  for (const char *c : color_props)
    if (std::strcmp (name, c) == 0)
      return true;
  return false;
}

/* What a pattern is painted from; a change of anything else re-shades. */
struct PatternKey
{
  Quillmoor_Shapes shapes;
  gint             seed;
  bool             tileable;
};

PatternKey
key_of (const Job &job)
{
  return { qm::shapes_of (*job.filter, &job.vals), job.seed, job.tileable };
}

bool
operator== (const PatternKey &a, const PatternKey &b)
{
  const Quillmoor_Shapes &x = a.shapes, &y = b.shapes;
  return x.pattern == y.pattern && x.density == y.density && x.size == y.size
         && x.length == y.length && x.thickness == y.thickness
         && a.seed == b.seed && a.tileable == b.tileable;
}

/* A pattern being painted on a thread of its own for the whole region.
 * Only the core runs there: the source, its statistics and every libgimp
 * and GTK call stay on the dialog's thread. */
struct Paint
{
  std::unique_ptr<qm::Render> render;
  PatternKey                  key;
  bool                        painted = false;
  /* Set when the settings have moved on or the dialog closes: sprawls and
   * blobs stop soon after, grass goes on to its end. */
  gint                        cancel = 0;
  qm::Background              thread { nullptr };  /* ends first: joins */

  void stop () { g_atomic_int_set (&cancel, 1); }
  bool stopped () const { return g_atomic_int_get (&cancel) != 0; }
};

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
  /* The last pattern painted (null when it could not be) and its key. */
  std::unique_ptr<qm::Render>  render;
  bool                         has_key = false;
  PatternKey                   key {};
  std::unique_ptr<Paint>       paint;     /* the one under way */
  guint                        watch = 0; /* the source that waits for it */
  GtkLabel                    *painting_hint = nullptr;
  bool                         syncing = false;
  GtkLabel                    *palette_name = nullptr;
};

/* Logs what happens to the pattern k of st's region. */
void
log_key (const char *what, const PreviewState &st, const PatternKey &k)
{
  if (! debugging ())
    return;
  g_log (log_domain, G_LOG_LEVEL_DEBUG,
         "%s %dx%d: density %d, size %d, length %d, thickness %d, seed %d", what,
         st.region.width, st.region.height, k.shapes.density, k.shapes.size,
         k.shapes.length, k.shapes.thickness, k.seed);
}

/* The named palette the colours are, if they are one. */
void
show_palette_name (const PreviewState &st)
{
  const Palette p = palette_from_config (st.config);
  const qm::PalettePreset *preset = qm::matching_preset (p.channels);
  const char *name = preset ? _(preset->name) : "";
  gtk_label_set_text (st.palette_name, name);
  if (debugging ())
    g_log (log_domain, G_LOG_LEVEL_DEBUG, "palette name \"%s\"", name);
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

/* When debugging, QUILLMOOR_PAINT_HOLD_MS keeps each paint behind the
 * dialog going that much longer, or until it is stopped: what the dialog
 * does while a slow pattern paints can then be watched on a machine of any
 * speed. */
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

void
start_paint (PreviewState *st, const Job &job)
{
  auto paint = std::make_unique<Paint> ();
  paint->render = std::make_unique<qm::Render> (*job.filter, &job.vals, st->region.width,
                                                st->region.height);
  if (job.tileable)
    paint->render->paint_as_tile ();
  paint->render->set_processors (qm::processors_up_to (gimp_get_num_processors ()));
  paint->render->set_cancel (&paint->cancel);
  paint->key = key_of (job);
  Paint *p = paint.get ();
  const std::chrono::milliseconds hold = paint_hold ();
  p->thread.start ([p, hold] (Quillmoor_Progress) {
    {
      const auto draws = seed_pattern (p->key.seed);
      p->painted = p->render->paint_pattern (nullptr);
    }
    const auto until = std::chrono::steady_clock::now () + hold;
    while (! p->stopped () && std::chrono::steady_clock::now () < until)
      std::this_thread::sleep_for (std::chrono::milliseconds (5));
  });
  st->paint = std::move (paint);
}

/* The ended paint becomes the preview's pattern, unless it was stopped or
 * the settings have gone back to the pattern shown meanwhile. */
void
take_paint (PreviewState *st)
{
  st->paint->thread.finish ();
  const std::unique_ptr<Paint> paint = std::move (st->paint);
  gtk_label_set_text (st->painting_hint, "");
  if (paint->stopped ())
    {
      log_key ("paint stopped", *st, paint->key);
      return;
    }
  const PatternKey wanted = key_of (job_from_config (*st->filter, st->config));
  if (st->has_key && st->key == wanted && ! (paint->key == wanted))
    return;
  st->render = paint->painted ? std::move (paint->render) : nullptr;
  st->key = paint->key;
  st->has_key = true;
  if (! st->render)
    return;
  st->render->use_stats (st->stats);
  log_key ("pattern painted", *st, st->key);
}

void render_preview (GimpPreview *preview, PreviewState *st);

gboolean
watch_paint (gpointer data)
{
  auto *st = static_cast<PreviewState *> (data);
  if (! st->paint->thread.ended_within (std::chrono::milliseconds (0)))
    return G_SOURCE_CONTINUE;
  st->watch = 0;
  take_paint (st);
  /* Shows it, or paints the pattern the settings ask for by now. */
  if (gimp_preview_get_update (st->preview))
    render_preview (st->preview, st);
  return G_SOURCE_REMOVE;
}

void
render_preview (GimpPreview *preview, PreviewState *st)
{
  if (! st->has_stats)
    {
      st->has_stats = gather_stats (st->drawable, st->region, &st->stats);
      if (! st->has_stats)
        {
          g_log (nullptr, G_LOG_LEVEL_MESSAGE, "%s", _(no_memory_message));
          return;
        }
    }
  const Job job = job_from_config (*st->filter, st->config);
  const Region &g = st->region;
  /* A shading change shades the pattern it has; a new seed or new shapes
   * paint it once more, while the preview shows the last one. */
  const PatternKey key = key_of (job);
  /* A paint the settings have left is stopped, and the next one waits for
   * it to end: the draws are one. */
  if (st->paint && ! (st->paint->key == key))
    st->paint->stop ();
  if (! (st->has_key && st->key == key))
    {
      if (! st->paint)
        start_paint (st, job);
      if (st->paint->key == key && st->paint->thread.ended_within (a_frame))
        take_paint (st);
      if (st->paint && ! st->watch)
        {
          st->watch = g_timeout_add (20, watch_paint, st);
          gtk_label_set_text (st->painting_hint, _(painting_text));
          log_key ("painting in the background", *st, st->paint->key);
        }
    }
  const bool current = st->has_key && st->key == key;
  if (current && ! st->render)
    {
      g_log (nullptr, G_LOG_LEVEL_MESSAGE, "%s", _(no_memory_message));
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

  /* The part of the region in view, shaded as OK shades it; while a new
   * pattern is painted, the last one in the colours asked for (or, before
   * the first, the source as it is). */
  const gint y0 = MAX (py, g.y), y1 = MIN (py + ph, g.y + g.height);
  const gint x0 = MAX (px, g.x), x1 = MIN (px + pw, g.x + g.width);
  if (st->render && y0 < y1 && x0 < x1)
    {
      st->render->set_look (qm::look_of (*job.filter, &job.vals));
      st->render->shade_rect (area.data () + (gsize) (y0 - py) * stride
                                + (gsize) (x0 - px) * bpp,
                              stride, bpp, x0 - g.x, y0 - g.y, x1 - x0, y1 - y0);
    }
  gimp_preview_draw_buffer (preview, area.data (), (gint) stride);

  if (debugging ())
    {
      Block<gchar> sum (g_compute_checksum_for_data (G_CHECKSUM_MD5, area.data (),
                                                     area.size ()));
      g_log (log_domain, G_LOG_LEVEL_DEBUG, "%s %d,%d %dx%d %s",
             current ? "preview" : "preview while painting", px, py, pw, ph, sum.get ());
    }
}

/* The widgets the tests that drive a dialog reach, by name. */
struct Place
{
  std::string  name;
  GtkWidget   *widget;
};
using Places = std::vector<Place>;

void
log_place (GtkWidget *window, GdkRectangle *, gpointer data)
{
  for (const Place &p : *static_cast<const Places *> (data))
    {
      GtkAllocation a;
      gtk_widget_get_allocation (p.widget, &a);
      gint x, y;
      if (gtk_widget_translate_coordinates (p.widget, window, a.width / 4, a.height / 2,
                                            &x, &y))
        g_log (log_domain, G_LOG_LEVEL_DEBUG, "widget \"%s\" at %d,%d", p.name.c_str (),
               x, y);
    }
}

/* When debugging, where in the window places are, each time it is laid
 * out: a point a quarter of the way across each, halfway down (left of a
 * spin button's arrows), in the window's own coordinates. */
void
log_places (GtkWidget *window, const Places *places)
{
  if (debugging ())
    g_signal_connect_after (window, "size-allocate", G_CALLBACK (log_place),
                            const_cast<Places *> (places));
}

void
ensure_seed (GimpProcedureConfig *config)
{
  gint seed = -1;
  g_object_get (config, "seed", &seed, nullptr);
  if (seed < 0)
    g_object_set (config, "seed", g_random_int_range (0, G_MAXINT), nullptr);
}

void
on_filter_notify (GimpProcedureConfig *config, GParamSpec *pspec, gpointer data)
{
  auto *st = static_cast<PreviewState *> (data);
  if (st->syncing)
    return;
  if (debugging ())
    g_log (log_domain, G_LOG_LEVEL_DEBUG, "changed %s", pspec->name);
  st->syncing = true;
  if (is_color_prop (pspec->name))
    {
      colors_to_channels (config);
      show_palette_name (*st);
    }
  /* Reset brings back the seed's default, a new pattern each run: the
   * dialog picks it, so the preview stays what OK paints. */
  else if (std::strcmp (pspec->name, "seed") == 0)
    ensure_seed (config);
  st->syncing = false;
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

/* Returns the frame's box. */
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

} // namespace

bool
filter_dialog (GimpProcedure *procedure, GimpProcedureConfig *config,
               const qm::FilterDescription &d, GimpDrawable *drawable,
               const Region &region)
{
  const std::string program = std::string ("quillmoor-") + d.name;
  gimp_ui_init (program.c_str ());
  channels_to_colors (config);
  /* One seed for the dialog's lifetime: the preview's pattern is OK's. */
  ensure_seed (config);

  PreviewState st;
  st.filter = &d;
  st.config = config;
  st.drawable = drawable;
  st.region = region;

  GtkWidget *dialog = gimp_procedure_dialog_new (procedure, config, _(d.dialog_title));
  auto *dlg = GIMP_PROCEDURE_DIALOG (dialog);
  GtkWidget *preview = gimp_procedure_dialog_get_drawable_preview (dlg, "preview",
                                                                   drawable);
  g_signal_connect (preview, "invalidated", G_CALLBACK (render_preview), &st);
  st.preview = GIMP_PREVIEW (preview);
  /* Below the preview, empty but for while a new pattern is painted: the
   * line is always there, so the preview does not move, and the text
   * never widens the dialog. */
  GtkWidget *hint = gtk_label_new (nullptr);
  gtk_label_set_xalign (GTK_LABEL (hint), 0.0);
  gtk_label_set_ellipsize (GTK_LABEL (hint), PANGO_ELLIPSIZE_END);
  gtk_box_pack_start (GTK_BOX (preview), hint, FALSE, FALSE, 0);
  gtk_widget_show (hint);
  st.painting_hint = GTK_LABEL (hint);
  Places places;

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
      gimp_label_spin_set_increments (GIMP_LABEL_SPIN (w), s->dialog.step, s->dialog.page);
      gimp_label_spin_set_digits (GIMP_LABEL_SPIN (w), s->dialog.digits);
      places.push_back ({ s->name, gimp_label_spin_get_spin_button (GIMP_LABEL_SPIN (w)) });
      props = g_list_append (props, const_cast<char *> (s->name));
    }
  add_frame (dlg, "params", _(d.frame_title), props);
  g_list_free (props);

  props = nullptr;
  for (const char *c : color_props)
    {
      gimp_procedure_dialog_get_color_widget (dlg, c, TRUE, GIMP_COLOR_AREA_FLAT);
      props = g_list_append (props, const_cast<char *> (c));
    }
  GtkWidget *palette_box = add_frame (dlg, "palette", _("Palette"), props);
  g_list_free (props);
  GtkWidget *name = gtk_label_new (nullptr);
  gtk_label_set_xalign (GTK_LABEL (name), 0.0);
  gtk_box_pack_start (GTK_BOX (palette_box), name, FALSE, FALSE, 0);
  gtk_widget_show (name);
  st.palette_name = GTK_LABEL (name);
  show_palette_name (st);

  add_seed_box (dlg, config);
  const gulong handler = g_signal_connect (config, "notify", G_CALLBACK (on_filter_notify), &st);
  const gulong redraw = g_signal_connect_swapped (config, "notify",
                                                  G_CALLBACK (gimp_preview_invalidate),
                                                  preview);

  gimp_procedure_dialog_fill (dlg, "preview", "params", "palette", "seed-box",
                              "tileable", "non-destructive", nullptr);
  log_places (dialog, &places);
  const bool ok = gimp_procedure_dialog_run (dlg);
  g_signal_handler_disconnect (config, handler);
  g_signal_handler_disconnect (config, redraw);
  if (st.watch)
    g_source_remove (st.watch);
  gtk_widget_destroy (dialog);
  /* OK paints with the draws the preview's paint is using: it is stopped
   * and ends first, unseen, and takes its threads with it. */
  if (st.paint)
    {
      if (debugging ())
        g_log (log_domain, G_LOG_LEVEL_DEBUG, "dialog closed while painting");
      st.paint->stop ();
      st.paint.reset ();
      if (debugging ())
        g_log (log_domain, G_LOG_LEVEL_DEBUG, "background paint ended");
    }
  if (ok)
    colors_to_channels (config);
  return ok;
}

namespace
{

struct PaletteState
{
  GimpProcedureConfig *config;
  GimpImage           *image;
  GimpDrawable        *drawable;  /* null: From Image has none to read */
  bool                 syncing = false;
  Places               places {};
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

/* Four flat swatches of a palette's twelve channels. */
GtkWidget *
new_swatches (const gint32 *channels, gint size)
{
  GtkWidget *row = gtk_box_new (GTK_ORIENTATION_HORIZONTAL, 2);
  const Babl *fmt = babl_format ("R'G'B' u8");
  for (int g = 0; g < 4; ++g)
    {
      const guint8 rgb[3] = { (guint8) channels[3 * g], (guint8) channels[3 * g + 1],
                              (guint8) channels[3 * g + 2] };
      Ref<GeglColor> color (gegl_color_new (nullptr));
      gegl_color_set_pixel (color.get (), fmt, rgb);
      GtkWidget *area = gimp_color_area_new (color.get (), GIMP_COLOR_AREA_FLAT,
                                             static_cast<GdkModifierType> (0));
      gtk_widget_set_size_request (area, size, size);
      gtk_box_pack_start (GTK_BOX (row), area, FALSE, FALSE, 0);
      gtk_widget_show (area);
    }
  return row;
}

void
preset_clicked (GtkButton *button, gpointer data)
{
  const auto *preset = static_cast<const qm::PalettePreset *> (
    g_object_get_data (G_OBJECT (button), "quillmoor-preset"));
  Palette p;
  std::memcpy (p.channels, preset->channels, sizeof p.channels);
  palette_to_config (p, static_cast<PaletteState *> (data)->config);
}

/* The four colours of the drawable's pixels under the selection, or of all
 * of them without one; false when none read is both selected and opaque. */
bool
palette_of_drawable (GimpImage *image, GimpDrawable *drawable, Quillmoor_Color palette[4])
{
  gint x, y, w, h;
  if (! gimp_drawable_mask_intersect (drawable, &x, &y, &w, &h) || w <= 0 || h <= 0)
    return false;
  qm::PaletteSample sample (w, h);
  const Babl *fmt = pixel_format (drawable);
  const guint bpp = babl_format_get_bytes_per_pixel (fmt);
  Ref<GeglBuffer> src (gimp_drawable_get_buffer (drawable));
  /* The selection is a channel of the image: the drawable's area in image
   * coordinates. */
  Ref<GeglBuffer> mask;
  gint off_x = 0, off_y = 0;
  if (! gimp_selection_is_empty (image))
    {
      gimp_drawable_get_offsets (drawable, &off_x, &off_y);
      mask.reset (gimp_drawable_get_buffer (GIMP_DRAWABLE (gimp_image_get_selection (image))));
    }
  std::vector<guchar> row ((gsize) w * bpp), mask_row ((gsize) w, 255);
  for (gint r = 0; r < h; r += sample.step ())
    {
      const GeglRectangle line = { x, y + r, w, 1 };
      gegl_buffer_get (src.get (), &line, 1.0, fmt, row.data (), GEGL_AUTO_ROWSTRIDE,
                       GEGL_ABYSS_NONE);
      if (mask)
        {
          const GeglRectangle m = { x + off_x, y + off_y + r, w, 1 };
          gegl_buffer_get (mask.get (), &m, 1.0, babl_format ("Y u8"), mask_row.data (),
                           GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        }
      sample.add_row (row.data (), bpp, mask_row.data ());
    }
  return sample.palette (palette);
}

void
from_image_clicked (GtkButton *, gpointer data)
{
  const auto *st = static_cast<PaletteState *> (data);
  Quillmoor_Color colors[4];
  if (! palette_of_drawable (st->image, st->drawable, colors))
    {
      g_message ("%s", _("The selected pixels are all transparent: there "
                         "are no colors to take."));
      return;
    }
  Palette p;
  for (int g = 0; g < 4; ++g)
    {
      p.channels[3 * g] = colors[g].red;
      p.channels[3 * g + 1] = colors[g].green;
      p.channels[3 * g + 2] = colors[g].blue;
    }
  palette_to_config (p, st->config);
}

/* The row of named palettes below the four groups, and last in it the
 * button that takes the palette from the image. */
GtkWidget *
new_presets (PaletteState *st)
{
  GtkWidget *frame = gimp_frame_new (_("Palettes"));
  GtkWidget *line = gtk_box_new (GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_add (GTK_CONTAINER (frame), line);
  gtk_widget_show (line);
  /* The palettes share the row's width evenly; From Image takes its own. */
  GtkWidget *row = gtk_box_new (GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_set_homogeneous (GTK_BOX (row), TRUE);
  gtk_box_pack_start (GTK_BOX (line), row, TRUE, TRUE, 0);
  gtk_widget_show (row);
  for (const qm::PalettePreset &preset : qm::palette_presets)
    {
      GtkWidget *button = gtk_button_new ();
      GtkWidget *inside = gtk_box_new (GTK_ORIENTATION_VERTICAL, 2);
      GtkWidget *label = gtk_label_new (_(preset.name));
      gtk_box_pack_start (GTK_BOX (inside), label, FALSE, FALSE, 0);
      gtk_widget_show (label);
      GtkWidget *swatches = new_swatches (preset.channels, 10);
      gtk_widget_set_halign (swatches, GTK_ALIGN_CENTER);
      gtk_box_pack_start (GTK_BOX (inside), swatches, FALSE, FALSE, 0);
      gtk_widget_show (swatches);
      gtk_container_add (GTK_CONTAINER (button), inside);
      gtk_widget_show (inside);
      gimp_help_set_help_data (button, _("Set all four colors to this palette"), nullptr);
      g_object_set_data (G_OBJECT (button), "quillmoor-preset",
                         const_cast<qm::PalettePreset *> (&preset));
      g_signal_connect (button, "clicked", G_CALLBACK (preset_clicked), st);
      st->places.push_back ({ preset.name, button });
      gtk_box_pack_start (GTK_BOX (row), button, TRUE, TRUE, 0);
      gtk_widget_show (button);
    }
  GtkWidget *button = gtk_button_new_with_mnemonic (_(qm::from_image_label));
  gimp_help_set_help_data (button, _(qm::from_image_tooltip), nullptr);
  gtk_widget_set_sensitive (button, st->drawable != nullptr);
  g_signal_connect (button, "clicked", G_CALLBACK (from_image_clicked), st);
  st->places.push_back ({ "From Image", button });
  gtk_box_pack_start (GTK_BOX (line), button, FALSE, FALSE, 0);
  gtk_widget_show (button);
  return frame;
}

} // namespace

bool
palette_dialog (GimpProcedure *procedure, GimpProcedureConfig *config, GimpImage *image,
                GimpDrawable *drawable)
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
          gimp_procedure_dialog_get_scale_entry (dlg, channel_name (3 * i + k), 1.0);
          props = g_list_append (props, const_cast<char *> (channel_name (3 * i + k)));
        }
      add_frame (dlg, frames[i], _(titles[i]), props);
      g_list_free (props);
    }
  PaletteState st { config, image, drawable };
  const gulong handler = g_signal_connect (config, "notify",
                                           G_CALLBACK (on_palette_notify), &st);
  gimp_procedure_dialog_fill (dlg, frames[0], frames[1], frames[2], frames[3], nullptr);
  GtkWidget *presets = new_presets (&st);
  gtk_box_pack_start (GTK_BOX (gtk_dialog_get_content_area (GTK_DIALOG (dialog))),
                      presets, FALSE, FALSE, 0);
  gtk_widget_show (presets);
  st.places.push_back ({ "OK", gtk_dialog_get_widget_for_response (GTK_DIALOG (dialog),
                                                                    GTK_RESPONSE_OK) });
  log_places (dialog, &st.places);
  const bool ok = gimp_procedure_dialog_run (dlg);
  g_signal_handler_disconnect (config, handler);
  gtk_widget_destroy (dialog);
  return ok;
}

} // namespace qm3
