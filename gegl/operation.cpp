/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The three filters as GEGL operations, quillmoor:grass, quillmoor:sprawl
 * and quillmoor:blob, for GIMP 3's non-destructive filters and any GEGL
 * graph.  Each class is made from its filter's description: a property
 * per setting under the GIMP 3 procedure's argument name, the seed, the
 * tile switch, the four colours, and the region the pattern is laid over.
 *
 * The pattern and the statistics belong to the whole region, so, as
 * GEGL's stretch-contrast does, the operation asks for and caches the
 * whole input and paints it in one process call: whichever rectangles
 * GEGL asks for afterwards, they are cut from that one render, and the
 * bytes are quillmoor-render's for the same seed, settings and pixels. */
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <dlfcn.h>

#include <gegl.h>
#include <gegl-plugin.h>
#include <libintl.h>

#include "preview_cache.h"
#include "quillmoor_filters.h"
#include "quillmoor_render.h"
#include "quillmoor/quillmoor_request.h"

namespace
{

/* The plug-ins' text domain: the operations show the same labels. */
constexpr const char *text_domain = "gimp20-plugin-template";

const char *
tr (const char *text)
{
  return dgettext (text_domain, text);
}

/* ---- The adapter to the core's painting --------------------------------
 * Everything the operations ask of the core goes through here. */

struct Request
{
  qm::Settings settings;
  guint        seed;
  bool         tileable;
  gint         pixel;
};

/* An operation's last pattern, kept so that a change of the shading or the
 * colours only shades again, as the plug-ins' preview does. */
struct Painted
{
  qm::KeptPattern pattern;

  /* The region's pixels, kept with the pattern: fresh pages for every
   * render cost more than the shading itself. */
  guchar *pixels_for (gsize bytes)
  {
    if (bytes != size_)
      {
        pixels_.reset (static_cast<guchar *> (g_try_malloc (bytes)));
        size_ = pixels_ ? bytes : 0;
      }
    return pixels_.get ();
  }

private:
  struct GFree
  {
    void operator() (guchar *p) const { g_free (p); }
  };
  std::unique_ptr<guchar, GFree> pixels_;
  gsize                          size_ = 0;
};

/* Bands of GEGL's tile height: each read and write fills whole tiles. */
constexpr gint band_rows = 64;

/* Calls job (band) once for each of bands bands, on up to workers
 * threads, this one among them, which take the bands in order. */
template <typename Job>
void
in_parallel (gint bands, gint workers, Job &&job)
{
  std::atomic<gint> next (0);
  auto work = [&] {
    for (gint b; (b = next.fetch_add (1)) < bands;)
      job (b);
  };
  std::vector<std::thread> threads;
  for (gint w = 1; w < MIN (workers, bands); ++w)
    try
      {
        threads.emplace_back (work);
      }
    catch (const std::system_error &)
      {
        break;
      }
  work ();
  for (std::thread &t : threads)
    t.join ();
}

/* Paints request over the w x h pixels of R'G'B'A u8 at buffer, rows
 * packed; read and write move bands of rows in and out, and may be called
 * from several threads at once for different bands.  The pattern does not
 * depend on the pixels, so a new one is painted on threads of its own
 * while the bands are read and their statistics gathered; with the
 * pattern of painted's key it only gathers the statistics and shades.
 * Each pixel is shaded against itself alone: bands shaded and written on
 * threads of their own give the bytes of one pass.  false when the memory
 * cannot be had or nothing can paint. */
template <typename Read, typename Write>
bool
paint (Painted &painted, const Request &request, guchar *buffer, gint width,
       gint height, Read &&read, Write &&write, gint processors)
{
  const qm::PatternKey key = qm::pattern_key (request.settings, request.seed,
                                              request.tileable, request.pixel, width, height);
  const gsize row_bytes = (gsize) width * 4;
  const gint bands = (height + band_rows - 1) / band_rows;
  auto rows_of = [&] (gint band) { return MIN (band_rows, height - band * band_rows); };
  auto band_at = [&] (gint band) { return buffer + (gsize) band * band_rows * row_bytes; };

  const bool kept = painted.pattern.render && painted.pattern.holds (key);
  std::unique_ptr<qm::Render> fresh;
  bool pattern_ok = true;
  std::thread painter;
  if (! kept)
    {
      painted.pattern.clear ();
      /* Each render draws from a stream of its own: operations may run at
       * once. */
      fresh.reset (new qm::Render (request.settings, width, height));
      fresh->set_seed (request.seed);
      if (request.tileable)
        fresh->paint_as_tile ();
      fresh->set_pixel (request.pixel);
      fresh->set_processors (processors);
      try
        {
          painter = std::thread ([&] { pattern_ok = fresh->paint_pattern (nullptr); });
        }
      catch (const std::system_error &)
        {
          pattern_ok = fresh->paint_pattern (nullptr);
        }
    }

  /* The statistics are one chain in pixel order: gathered here, over the
   * bands read on the other threads. */
  in_parallel (bands, painter.joinable () ? processors - 1 : processors,
               [&] (gint b) { read (b * band_rows, rows_of (b), band_at (b)); });
  Quillmoor_StatsSum sum;
  quillmoor_stats_sum_init (&sum);
  quillmoor_stats_sum_add (&sum, buffer, 4, (gint64) width * height);
  Quillmoor_ImageStats stats;
  quillmoor_stats_sum_result (&sum, &stats);
  if (painter.joinable ())
    painter.join ();
  if (! pattern_ok)
    return false;

  qm::Render &render = kept ? *painted.pattern.render : *fresh;
  render.use_stats (stats);
  render.set_look (qm::look_of (request.settings));
  in_parallel (bands, processors, [&] (gint b) {
    render.shade_rows (band_at (b), 4, b * band_rows, rows_of (b), nullptr);
    write (b * band_rows, rows_of (b), static_cast<const guchar *> (band_at (b)));
  });
  if (fresh)
    painted.pattern.keep (key, std::move (fresh));
  return true;
}

/* ---- The operation ----------------------------------------------------- */

/* Each operation's reference hash, as GEGL's own operations carry one: the
 * MD5 of its R'G'B'A u8 output at its defaults over a 64 x 48 mid-grey
 * (#808080) input, the bytes of quillmoor-render PATTERN --seed 0 --canvas
 * 64x48.  A change of the core's pixels shows here as in the pinned
 * hashes. */
struct ReferenceHash
{
  const char *filter;
  const char *md5;
};
constexpr ReferenceHash reference_hashes[] = {
  { "grass", "86b9a3799ed4e7563ee7928d03642c14" },
  { "sprawl", "5d82a0736a2a5533193ea5795076aa9e" },
  { "blob", "1aedaf3e9df65aeaed92b533ddef2ee9" },
};

const char *
reference_hash (const qm::FilterDescription &filter)
{
  for (const ReferenceHash &h : reference_hashes)
    if (std::strcmp (h.filter, filter.name) == 0)
      return h.md5;
  return nullptr;
}

constexpr const char *region_names[4] = { "region-x", "region-y",
                                          "region-width", "region-height" };

struct Op
{
  GeglOperationFilter parent;
  double              settings[qm::max_settings];
  guint               seed;
  gboolean            tileable;
  gint                pixel;
  GeglColor          *colors[qm::palette_groups];
  gint                region[4];
  Painted            *painted;
};

struct OpClass
{
  GeglOperationFilterClass     parent;
  const qm::FilterDescription *filter;
};

/* Property ids: the settings from 1, then these. */
enum Extra
{
  extra_seed,
  extra_tileable,
  extra_pixel,
  extra_color,                             /* four */
  extra_region = extra_color + qm::palette_groups,   /* four */
  extra_count = extra_region + 4
};

gpointer parent_class = nullptr;

const qm::FilterDescription &
filter_of (gpointer op)
{
  return *reinterpret_cast<OpClass *> (G_OBJECT_GET_CLASS (op))->filter;
}

Op *
op_of (gpointer object)
{
  return reinterpret_cast<Op *> (object);
}

Request
request_of (Op *op)
{
  const qm::FilterDescription &filter = filter_of (op);
  Request r { qm::Settings (filter), op->seed, op->tileable != FALSE, op->pixel };
  for (int i = 0; i < filter.n_settings; ++i)
    r.settings.set (filter.settings[i], op->settings[i]);
  /* As the GIMP 3 dialogs read their colour buttons. */
  const Babl *fmt = babl_format ("R'G'B' u8");
  for (int i = 0; i < qm::palette_groups; ++i)
    if (op->colors[i])
      {
        guint8 rgb[3];
        gegl_color_get_pixel (op->colors[i], fmt, rgb);
        r.settings.palette.colors[i] = { rgb[0], rgb[1], rgb[2] };
      }
  return r;
}

GeglRectangle
input_box (GeglOperation *operation)
{
  const GeglRectangle *in = gegl_operation_source_get_bounding_box (operation, "input");
  return in ? *in : GeglRectangle { 0, 0, 0, 0 };
}

/* The region the pattern is laid over: the one given, or the whole input
 * when its width or height is 0.  Empty when the region has no pixels
 * under it to gather its statistics from: then nothing is painted rather
 * than other bytes. */
GeglRectangle
region_of (GeglOperation *operation)
{
  const Op *op = op_of (operation);
  const GeglRectangle in = input_box (operation);
  if (op->region[2] <= 0 || op->region[3] <= 0)
    return in;
  const GeglRectangle given = { op->region[0], op->region[1], op->region[2],
                                op->region[3] };
  GeglRectangle inside;
  if (gegl_rectangle_intersect (&inside, &given, &in)
      && gegl_rectangle_equal (&inside, &given))
    return given;
  return { 0, 0, 0, 0 };
}

void
prepare (GeglOperation *operation)
{
  /* The bytes every host shades: 8-bit R'G'B'A in the source's own space,
   * alpha kept. */
  const Babl *source = gegl_operation_get_source_format (operation, "input");
  const Babl *fmt = babl_format_with_space ("R'G'B'A u8", source);
  gegl_operation_set_format (operation, "input", fmt);
  gegl_operation_set_format (operation, "output", fmt);
}

GeglRectangle
whole_input (GeglOperation *operation, const gchar *, const GeglRectangle *)
{
  return input_box (operation);
}

GeglRectangle
whole_cached (GeglOperation *operation, const GeglRectangle *)
{
  return input_box (operation);
}

/* Copies the parts of result outside region from input to output. */
void
copy_around (GeglBuffer *input, GeglBuffer *output, const GeglRectangle &result,
             const GeglRectangle &region)
{
  GeglRectangle inside;
  if (! gegl_rectangle_intersect (&inside, &result, &region))
    {
      gegl_buffer_copy (input, &result, GEGL_ABYSS_NONE, output, &result);
      return;
    }
  const gint right = result.x + result.width, bottom = result.y + result.height;
  const gint in_right = inside.x + inside.width, in_bottom = inside.y + inside.height;
  const GeglRectangle parts[4] = {
    { result.x, result.y, result.width, inside.y - result.y },        /* above */
    { result.x, in_bottom, result.width, bottom - in_bottom },        /* below */
    { result.x, inside.y, inside.x - result.x, inside.height },       /* left */
    { in_right, inside.y, right - in_right, inside.height },          /* right */
  };
  for (const GeglRectangle &r : parts)
    if (r.width > 0 && r.height > 0)
      gegl_buffer_copy (input, &r, GEGL_ABYSS_NONE, output, &r);
}

gboolean
process (GeglOperation *operation, GeglBuffer *input, GeglBuffer *output,
         const GeglRectangle *result, gint)
{
  const Babl *fmt = gegl_operation_get_format (operation, "output");
  const GeglRectangle region = region_of (operation);
  /* Outside the region the input passes unchanged. */
  copy_around (input, output, *result, region);
  GeglRectangle wanted;
  if (! gegl_rectangle_intersect (&wanted, &region, result))
    return TRUE;

  const gsize row_bytes = (gsize) region.width * 4;
  if ((gsize) region.height > G_MAXSIZE / row_bytes)
    return TRUE;
  Op *op = op_of (operation);
  guchar *pixels = op->painted->pixels_for (row_bytes * region.height);
  if (! pixels)
    {
      gegl_buffer_copy (input, &wanted, GEGL_ABYSS_NONE, output, &wanted);
      return TRUE;
    }
  auto read = [&] (gint row, gint rows, guchar *band) {
    const GeglRectangle r = { region.x, region.y + row, region.width, rows };
    gegl_buffer_get (input, &r, 1.0, fmt, band, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
  };
  /* Only what was asked for is written; the rest of the render is not
   * kept (GEGL caches the whole box, which it asks for at once). */
  auto write = [&] (gint row, gint rows, const guchar *band) {
    const GeglRectangle r = { region.x, region.y + row, region.width, rows };
    GeglRectangle part;
    if (! gegl_rectangle_intersect (&part, &r, &wanted))
      return;
    const guchar *first = band + (gsize) (part.y - r.y) * row_bytes
                          + (gsize) (part.x - r.x) * 4;
    gegl_buffer_set (output, &part, 0, fmt, first, row_bytes);
  };
  gint threads = 1;
  g_object_get (gegl_config (), "threads", &threads, nullptr);
  if (! paint (*op->painted, request_of (op), pixels, region.width, region.height,
               read, write, quillmoor_processors_up_to (threads)))
    gegl_buffer_copy (input, &wanted, GEGL_ABYSS_NONE, output, &wanted);
  return TRUE;
}

void
set_property (GObject *object, guint id, const GValue *value, GParamSpec *pspec)
{
  Op *op = op_of (object);
  const int n = filter_of (object).n_settings;
  const int i = static_cast<int> (id) - 1;
  if (i < n)
    op->settings[i] = G_VALUE_HOLDS_INT (value) ? g_value_get_int (value)
                                                : g_value_get_double (value);
  else if (i == n + extra_seed)
    /* GEGL's seed is unsigned in some versions, signed in others. */
    op->seed = G_VALUE_HOLDS_UINT (value) ? g_value_get_uint (value)
                                          : static_cast<guint> (g_value_get_int (value));
  else if (i == n + extra_tileable)
    op->tileable = g_value_get_boolean (value);
  else if (i == n + extra_pixel)
    op->pixel = g_value_get_int (value);
  else if (i >= n + extra_color && i < n + extra_region)
    {
      GeglColor *&c = op->colors[i - n - extra_color];
      GeglColor *now = GEGL_COLOR (g_value_dup_object (value));
      if (c)
        g_object_unref (c);
      c = now;
    }
  else if (i >= n + extra_region && i < n + extra_count)
    op->region[i - n - extra_region] = g_value_get_int (value);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

void
get_property (GObject *object, guint id, GValue *value, GParamSpec *pspec)
{
  Op *op = op_of (object);
  const int n = filter_of (object).n_settings;
  const int i = static_cast<int> (id) - 1;
  if (i < n)
    {
      if (G_VALUE_HOLDS_INT (value))
        g_value_set_int (value, static_cast<gint> (op->settings[i]));
      else
        g_value_set_double (value, op->settings[i]);
    }
  else if (i == n + extra_seed)
    {
      if (G_VALUE_HOLDS_UINT (value))
        g_value_set_uint (value, op->seed);
      else
        g_value_set_int (value, static_cast<gint> (op->seed));
    }
  else if (i == n + extra_tileable)
    g_value_set_boolean (value, op->tileable);
  else if (i == n + extra_pixel)
    g_value_set_int (value, op->pixel);
  else if (i >= n + extra_color && i < n + extra_region)
    g_value_set_object (value, op->colors[i - n - extra_color]);
  else if (i >= n + extra_region && i < n + extra_count)
    g_value_set_int (value, op->region[i - n - extra_region]);
  else
    G_OBJECT_WARN_INVALID_PROPERTY_ID (object, id, pspec);
}

void
finalize (GObject *object)
{
  for (GeglColor *c : op_of (object)->colors)
    if (c)
      g_object_unref (c);
  delete op_of (object)->painted;
  G_OBJECT_CLASS (parent_class)->finalize (object);
}

GeglColor *
default_color (int group)
{
  guint8 rgb[3];
  for (int k = 0; k < 3; ++k)
    rgb[k] = static_cast<guint8> (qm::palette[3 * group + k].default_value);
  GeglColor *c = gegl_color_new (nullptr);
  gegl_color_set_pixel (c, babl_format ("R'G'B' u8"), rgb);
  return c;
}

/* A dialog's label without its trailing colon. */
gchar *
nick_of (const char *label)
{
  gchar *nick = g_strdup (tr (label));
  const gsize len = std::strlen (nick);
  if (len > 0 && nick[len - 1] == ':')
    nick[len - 1] = '\0';
  return nick;
}

void
class_init (gpointer klass, gpointer data)
{
  parent_class = g_type_class_peek_parent (klass);
  const auto *filter = static_cast<const qm::FilterDescription *> (data);
  reinterpret_cast<OpClass *> (klass)->filter = filter;

  GObjectClass *object_class = G_OBJECT_CLASS (klass);
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->finalize = finalize;

  const GParamFlags flags = static_cast<GParamFlags> (G_PARAM_READWRITE | G_PARAM_CONSTRUCT
                                                      | GEGL_PARAM_PAD_INPUT);
  guint id = 1;
  g_assert (filter->n_settings <= qm::max_settings);
  for (int i = 0; i < filter->n_settings; ++i)
    {
      const qm::Setting &s = filter->settings[i];
      gchar *nick = nick_of (s.label);
      GParamSpec *pspec
        = s.type == qm::Type::integer
            ? gegl_param_spec_int (s.name, nick, tr (s.tooltip), (gint) s.accepted.lower,
                                   (gint) s.accepted.upper, (gint) s.default_value,
                                   (gint) s.dialog.range.lower,
                                   (gint) s.dialog.range.upper, 1.0, flags)
            : gegl_param_spec_double (s.name, nick, tr (s.tooltip), s.accepted.lower,
                                      s.accepted.upper, s.default_value,
                                      s.dialog.range.lower, s.dialog.range.upper,
                                      1.0, flags);
      g_free (nick);
      g_object_class_install_property (object_class, id++, pspec);
    }
  g_object_class_install_property (
    object_class, id++,
    gegl_param_spec_seed ("seed", tr (N_("Random seed")),
                          tr (N_("The same seed paints the same pattern")), flags));
  g_object_class_install_property (
    object_class, id++,
    g_param_spec_boolean ("tileable", tr (N_("Tileable")),
                          tr (N_("Paint a tile that repeats without a seam")), FALSE,
                          flags));
  g_object_class_install_property (
    object_class, id++,
    g_param_spec_int ("pixel", tr (N_("_Pixel size")),
                      tr (N_("Lay the pattern out on squares of this many pixels a side from the "
                             "region's top-left corner, each in one colour, for a digital look; 1 "
                             "paints the plain pattern")),
                      1, qm::Render::max_pixel, 1, flags));
  static const char *const color_labels[qm::palette_groups]
    = { N_("Background Color"), N_("Color 1"), N_("Color 2"), N_("Color 3") };
  for (int g = 0; g < qm::palette_groups; ++g)
    {
      GeglColor *c = default_color (g);
      g_object_class_install_property (
        object_class, id++,
        gegl_param_spec_color (qm::color_groups[g].property, tr (color_labels[g]),
                               tr (color_labels[g]), c, flags));
      g_object_unref (c);
    }
  static const char *const region_blurbs[4] = {
    N_("Left edge of the region the pattern is laid over"),
    N_("Top edge of the region the pattern is laid over"),
    N_("Width of the region the pattern is laid over; 0 for the whole input"),
    N_("Height of the region the pattern is laid over; 0 for the whole input"),
  };
  for (int k = 0; k < 4; ++k)
    {
      GParamSpec *pspec = gegl_param_spec_int (
        region_names[k], region_names[k], tr (region_blurbs[k]),
        k < 2 ? G_MININT : 0, G_MAXINT, 0, k < 2 ? -10000 : 0, 10000, 1.0, flags);
      /* Set by whoever puts the filter on a layer, never by hand: hidden
       * from GIMP's generated dialog, which evaluates this key. */
      gegl_param_spec_set_property_key (pspec, "visible", "0");
      gegl_param_spec_set_property_key (pspec, "unit", "pixel-coordinate");
      g_object_class_install_property (object_class, id++, pspec);
    }

  GeglOperationClass *op_class = GEGL_OPERATION_CLASS (klass);
  op_class->prepare = prepare;
  op_class->get_required_for_output = whole_input;
  op_class->get_cached_region = whole_cached;
  op_class->get_invalidated_by_change = whole_input;
  /* One render for the whole region; its own threads do the work. */
  op_class->threaded = FALSE;
  op_class->cache_policy = GEGL_CACHE_POLICY_ALWAYS;
  GEGL_OPERATION_FILTER_CLASS (klass)->process = process;

  gchar *name = g_strconcat ("quillmoor:", filter->name, nullptr);
  gchar *title = g_strconcat ("Quillmoor ", tr (filter->menu_label), nullptr);
  gegl_operation_class_set_keys (op_class,
                                 "name", name,
                                 "title", title,
                                 "categories", "render",
                                 "description", tr (filter->blurb),
                                 "reference-hash", reference_hash (*filter),
                                 nullptr);
  g_free (name);
  g_free (title);
}

void
instance_init (GTypeInstance *instance, gpointer)
{
  Op *op = op_of (instance);
  std::memset (op->settings, 0, sizeof op->settings);
  op->seed = 0;
  op->tileable = FALSE;
  op->pixel = 1;
  for (GeglColor *&c : op->colors)
    c = nullptr;
  std::memset (op->region, 0, sizeof op->region);
  op->painted = new Painted;
}

const GeglModuleInfo module_info = { GEGL_MODULE_ABI_VERSION };

} // namespace

extern "C" G_MODULE_EXPORT const GeglModuleInfo *
gegl_module_query (GTypeModule *)
{
  return &module_info;
}

extern "C" G_MODULE_EXPORT gboolean
gegl_module_register (GTypeModule *module)
{
  /* The catalogues sit beside the module, wherever it was installed. */
  Dl_info self {};
  if (dladdr (reinterpret_cast<void *> (&gegl_module_register), &self) && self.dli_fname)
    {
      gchar *dir = g_path_get_dirname (self.dli_fname);
      gchar *locale = g_build_filename (dir, "quillmoor-locale", nullptr);
      bindtextdomain (text_domain, locale);
      bind_textdomain_codeset (text_domain, "UTF-8");
      g_free (locale);
      g_free (dir);
    }
  for (const qm::FilterDescription *filter : qm::filters)
    {
      const GTypeInfo info = {
        sizeof (OpClass), nullptr, nullptr, class_init, nullptr, filter,
        sizeof (Op), 0, instance_init, nullptr,
      };
      gchar *type_name = g_strconcat ("QuillmoorOperation_", filter->name, nullptr);
      gegl_module_register_type (module, GEGL_TYPE_OPERATION_FILTER, type_name, &info,
                                 static_cast<GTypeFlags> (0));
      g_free (type_name);
    }
  return TRUE;
}
