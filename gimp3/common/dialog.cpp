#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <libgimp/gimpui.h>

#include "framework.h"
#include "i18n3.h"
#include "messages.h"
#include "quillmoor_palettes.h"
#include "quillmoor_render.h"
#include "background.h"
#include "quillmoor/quillmoor_request.h"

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
  gint             pixel;
};

PatternKey
key_of (const Job &job)
{
  return { qm::shapes_of (*job.filter, &job.vals), job.seed, job.tileable, job.pixel };
}

bool
operator== (const PatternKey &a, const PatternKey &b)
{
  const Quillmoor_Shapes &x = a.shapes, &y = b.shapes;
  return x.pattern == y.pattern && x.density == y.density && x.size == y.size
         && x.length == y.length && x.thickness == y.thickness
         && a.seed == b.seed && a.tileable == b.tileable && a.pixel == b.pixel;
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

/* The named palette the colours are, if they are one, in the title of the
 * palette's frame. */
void
show_palette_name (const PreviewState &st)
{
  const Palette p = palette_from_config (st.config);
  const qm::PalettePreset *preset = qm::matching_preset (p.channels);
  const char *name = preset ? _(preset->name) : "";
  if (preset)
    {
      /* TRANSLATORS: the palette frame's title with the palette's name */
      Block<gchar> title (g_strdup_printf (_("Palette: %s"), name));
      gtk_label_set_text (st.palette_name, title.get ());
    }
  else
    gtk_label_set_text (st.palette_name, _("Palette"));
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
  prepare_render (*paint->render, job);
  paint->render->set_processors (quillmoor_processors_up_to (gimp_get_num_processors ()));
  paint->render->set_cancel (&paint->cancel);
  paint->key = key_of (job);
  Paint *p = paint.get ();
  const std::chrono::milliseconds hold = paint_hold ();
  p->thread.start ([p, hold] (Quillmoor_Progress) {
    p->painted = p->render->paint_pattern (nullptr);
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
  gtk_widget_set_opacity (GTK_WIDGET (st->painting_hint), 0.0);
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

/* Where the preview's drawing area lies in its window, for the tests that
 * compare what it shows with what OK paints: the area shows the view
 * centred in it. */
void
log_preview_area (GimpPreview *preview)
{
  GtkWidget *area = gimp_preview_get_area (preview);
  GtkAllocation a;
  gtk_widget_get_allocation (area, &a);
  gint x, y;
  if (gtk_widget_translate_coordinates (area, gtk_widget_get_toplevel (area), 0, 0, &x, &y))
    g_log (log_domain, G_LOG_LEVEL_DEBUG, "preview area at %d,%d %dx%d", x, y, a.width,
           a.height);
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
          gtk_widget_set_opacity (GTK_WIDGET (st->painting_hint), 1.0);
          log_key ("painting in the background", *st, st->paint->key);
        }
    }
  const bool current = st->has_key && st->key == key;
  if (current && ! st->render)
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
  if (st->render && y0 < y1 && x0 < x1)
    {
      st->render->set_look (qm::look_of (*job.filter, &job.vals));
      st->render->shade_rect (area.data () + (gsize) (y0 - py) * stride
                                + (gsize) (x0 - px) * bpp,
                              stride, bpp, x0 - g.x, y0 - g.y, x1 - x0, y1 - y0);
    }
  show_view (*st, all, selection ? source.data () : nullptr, area.data (), stride);

  if (debugging ())
    {
      Block<gchar> sum (g_compute_checksum_for_data (G_CHECKSUM_MD5, area.data (),
                                                     area.size ()));
      g_log (log_domain, G_LOG_LEVEL_DEBUG, "%s %d,%d %dx%d %s",
             current ? "preview" : "preview while painting", px, py, pw, ph, sum.get ());
      log_preview_area (preview);
    }
}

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
  if (debugging ())
    g_log (log_domain, G_LOG_LEVEL_DEBUG, "help: no web browser");
  gtk_dialog_run (GTK_DIALOG (message));
  gtk_widget_destroy (message);
}

/* gimp_procedure_dialog_new with the help function above. */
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

/* The labels of a dialog's rows share one width, so that every slider
 * starts at the same place, and each slider is long enough to aim with. */
constexpr gint slider_width = 220;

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
    g_object_set (config, "seed", new_seed (), nullptr);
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

  props = nullptr;
  for (const char *c : color_props)
    {
      align_row (labels.get (), nullptr,
                 gimp_procedure_dialog_get_color_widget (dlg, c, TRUE,
                                                         GIMP_COLOR_AREA_FLAT));
      props = g_list_append (props, const_cast<char *> (c));
    }
  add_frame (dlg, "palette", _("Palette"), props);
  g_list_free (props);
  st.palette_name = GTK_LABEL (gimp_procedure_dialog_get_label (dlg, "palette-title",
                                                                _("Palette"), FALSE,
                                                                FALSE));
  show_palette_name (st);

  align_row (labels.get (), nullptr, add_seed_box (dlg, config));
  const gulong handler = g_signal_connect (config, "notify", G_CALLBACK (on_filter_notify), &st);
  const gulong redraw = g_signal_connect_swapped (config, "notify",
                                                  G_CALLBACK (gimp_preview_invalidate),
                                                  preview);

  gimp_procedure_dialog_fill (dlg, "preview", "params", "palette", "seed-box",
                              "tileable", "pixel", "non-destructive", nullptr);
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

/* The four colours of the drawable by From Image's rule: around the
 * selection, or all of the layer without one; false when no pixel read
 * that counts is opaque. */
bool
palette_of_drawable (GimpImage *image, GimpDrawable *drawable, Quillmoor_Color palette[4])
{
  const gint w = gimp_drawable_get_width (drawable), h = gimp_drawable_get_height (drawable);
  qm::PaletteArea area {};
  const bool selected = ! gimp_selection_is_empty (image);
  if (selected && ! gimp_drawable_mask_intersect (drawable, &area.x, &area.y, &area.width,
                                                  &area.height))
    /* The selection lies off the layer: all of the layer is around it. */
    area = { -1, -1, 0, 0 };
  qm::PaletteSample sample (w, h, selected ? &area : nullptr);
  /* A grey or indexed layer's colours, as sRGB. */
  const Babl *fmt = gimp_drawable_is_rgb (drawable)
                      ? pixel_format (drawable)
                      : babl_format (gimp_drawable_has_alpha (drawable) ? "R'G'B'A u8"
                                                                        : "R'G'B' u8");
  const guint bpp = babl_format_get_bytes_per_pixel (fmt);
  Ref<GeglBuffer> src (gimp_drawable_get_buffer (drawable));
  /* The selection is a channel of the image: the drawable's area in image
   * coordinates, unselected beyond the image. */
  Ref<GeglBuffer> mask;
  gint off_x = 0, off_y = 0;
  if (selected)
    {
      gimp_drawable_get_offsets (drawable, &off_x, &off_y);
      mask.reset (gimp_drawable_get_buffer (GIMP_DRAWABLE (gimp_image_get_selection (image))));
    }
  std::vector<guchar> row ((gsize) w * bpp), mask_row ((gsize) w, 255);
  for (gint r = 0; r < h; r += sample.step ())
    {
      const GeglRectangle line = { 0, r, w, 1 };
      gegl_buffer_get (src.get (), &line, 1.0, fmt, row.data (), GEGL_AUTO_ROWSTRIDE,
                       GEGL_ABYSS_NONE);
      if (mask)
        {
          const GeglRectangle m = { off_x, off_y + r, w, 1 };
          gegl_buffer_get (mask.get (), &m, 1.0, babl_format ("Y u8"), mask_row.data (),
                           GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        }
      sample.add_row (row.data (), bpp, mask ? mask_row.data () : nullptr);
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
  GtkWidget *dialog = new_procedure_dialog (procedure, config,
                                            _("Quillmoor: Assign Color Values"));
  auto *dlg = GIMP_PROCEDURE_DIALOG (dialog);
  Ref<GtkSizeGroup> labels (gtk_size_group_new (GTK_SIZE_GROUP_HORIZONTAL));
  static const char *const titles[4] = { N_("Background Color"), N_("Color 1"),
                                         N_("Color 2"), N_("Color 3") };
  static const char *const frames[4] = { "bg-frame", "c1-frame", "c2-frame", "c3-frame" };
  for (int i = 0; i < 4; ++i)
    {
      GList *props = nullptr;
      /* The frame's title names the colour: its button needs no label of
       * its own, and takes the sliders' column. */
      GtkWidget *button = gimp_procedure_dialog_get_color_widget (dlg, color_props[i], TRUE,
                                                                  GIMP_COLOR_AREA_FLAT);
      gtk_label_set_text (GTK_LABEL (gimp_labeled_get_label (GIMP_LABELED (button))), "");
      align_row (labels.get (), nullptr, button);
      props = g_list_append (props, const_cast<char *> (color_props[i]));
      for (int k = 0; k < 3; ++k)
        {
          align_row (labels.get (), nullptr,
                     gimp_procedure_dialog_get_scale_entry (dlg, channel_name (3 * i + k),
                                                            1.0));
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
