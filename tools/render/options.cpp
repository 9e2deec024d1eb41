#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "handles.h"

namespace qmr
{

namespace
{

/* What the command line said, before the pattern's defaults fill the gaps. */
struct Given
{
  std::optional<gint>            density, length, thickness, size;
  std::optional<gfloat>          bright_scale, bright_offset;
  std::optional<Quillmoor_Color> background, colors[3];
  std::optional<Region>          region;
  std::optional<guint>           seed;
  std::optional<gint>            canvas_width, canvas_height;
  bool                           quiet = false;
};

/* Accepted ranges.  They cover every value the filters' dialogs offer; the
 * upper bounds only keep a typo from asking for billions of shapes. */
constexpr gint   max_density = 1000;
constexpr gint   max_extent = 1000;     /* length, width, size */
constexpr double max_brightness = 100.0;
constexpr gint   max_canvas_side = 65535;

std::string
quoted (const gchar *value)
{
  return std::string ("\"") + value + "\"";
}

/* A decimal integer with nothing around it. */
bool
parse_int64 (const std::string &text, gint64 *out)
{
  if (text.empty () || ! (g_ascii_isdigit (text[0]) || text[0] == '-'
                          || text[0] == '+'))
    return false;
  gchar *end = nullptr;
  errno = 0;
  const gint64 v = g_ascii_strtoll (text.c_str (), &end, 10);
  if (errno != 0 || end == text.c_str () || *end != '\0')
    return false;
  *out = v;
  return true;
}

bool
parse_ranged (const std::string &text, gint64 lo, gint64 hi, gint *out)
{
  gint64 v;
  if (! parse_int64 (text, &v) || v < lo || v > hi)
    return false;
  *out = static_cast<gint> (v);
  return true;
}

/* Splits "a<sep>b<sep>c" into exactly n parts. */
std::optional<std::vector<std::string>>
split (const gchar *value, const gchar *sep, guint n)
{
  StrvPtr parts (g_strsplit (value, sep, -1));
  if (g_strv_length (parts.get ()) != n)
    return std::nullopt;
  std::vector<std::string> out;
  for (guint i = 0; i < n; ++i)
    out.emplace_back (parts.get ()[i]);
  return out;
}

int
hex_digit (char c)
{
  return g_ascii_xdigit_value (c);
}

std::optional<Quillmoor_Color>
parse_color (const gchar *value)
{
  if (value[0] == '#')
    {
      if (std::strlen (value) != 7)
        return std::nullopt;
      guchar channel[3];
      for (int i = 0; i < 3; ++i)
        {
          const int hi = hex_digit (value[1 + 2 * i]);
          const int lo = hex_digit (value[2 + 2 * i]);
          if (hi < 0 || lo < 0)
            return std::nullopt;
          channel[i] = static_cast<guchar> (hi * 16 + lo);
        }
      return Quillmoor_Color { channel[0], channel[1], channel[2] };
    }
  auto parts = split (value, ",", 3);
  if (! parts)
    return std::nullopt;
  gint c[3];
  for (int i = 0; i < 3; ++i)
    if (! parse_ranged ((*parts)[i], 0, 255, &c[i]))
      return std::nullopt;
  return Quillmoor_Color { static_cast<guchar> (c[0]),
                           static_cast<guchar> (c[1]),
                           static_cast<guchar> (c[2]) };
}

/* Every option goes through a callback, so that a refused value names the
 * option and its range in one line instead of GLib's generic text. */
gboolean
fail (GError **error, const gchar *option_name, const gchar *expected,
      const gchar *value)
{
  g_set_error (error, G_OPTION_ERROR, G_OPTION_ERROR_BAD_VALUE,
               "%s: expected %s, got %s", option_name, expected,
               quoted (value).c_str ());
  return FALSE;
}

template <std::optional<gint> Given::*field, gint lo, gint hi>
gboolean
int_option (const gchar *option_name, const gchar *value, gpointer data,
            GError **error) noexcept
{
  gint v;
  if (! parse_ranged (value, lo, hi, &v))
    {
      StrPtr range (g_strdup_printf ("an integer from %d to %d", lo, hi));
      return fail (error, option_name, range.get (), value);
    }
  static_cast<Given *> (data)->*field = v;
  return TRUE;
}

template <std::optional<gfloat> Given::*field>
gboolean
float_option (const gchar *option_name, const gchar *value, gpointer data,
              GError **error) noexcept
{
  gchar *end = nullptr;
  errno = 0;
  const gdouble v = g_ascii_strtod (value, &end);
  if (errno != 0 || end == value || *end != '\0' || ! std::isfinite (v)
      || g_ascii_isspace (value[0]) || v < -max_brightness
      || v > max_brightness)
    {
      StrPtr range (g_strdup_printf ("a number from %g to %g",
                                     -max_brightness, max_brightness));
      return fail (error, option_name, range.get (), value);
    }
  /* The filters hold these in single precision. */
  static_cast<Given *> (data)->*field = static_cast<gfloat> (v);
  return TRUE;
}

template <int slot>
gboolean
color_option (const gchar *option_name, const gchar *value, gpointer data,
              GError **error) noexcept
{
  auto c = parse_color (value);
  if (! c)
    return fail (error, option_name,
                 "#rrggbb or r,g,b with each channel from 0 to 255", value);
  auto &given = *static_cast<Given *> (data);
  if (slot < 0)
    given.background = *c;
  else
    given.colors[slot] = *c;
  return TRUE;
}

gboolean
region_option (const gchar *option_name, const gchar *value, gpointer data,
               GError **error) noexcept
{
  auto parts = split (value, ",", 4);
  Region r;
  if (! parts || ! parse_ranged ((*parts)[0], 0, G_MAXINT, &r.x)
      || ! parse_ranged ((*parts)[1], 0, G_MAXINT, &r.y)
      || ! parse_ranged ((*parts)[2], 1, G_MAXINT, &r.width)
      || ! parse_ranged ((*parts)[3], 1, G_MAXINT, &r.height))
    return fail (error, option_name,
                 "X,Y,W,H with X and Y from 0, W and H from 1", value);
  static_cast<Given *> (data)->region = r;
  return TRUE;
}

gboolean
seed_option (const gchar *option_name, const gchar *value, gpointer data,
             GError **error) noexcept
{
  gint64 v;
  if (! parse_int64 (value, &v) || v < 0 || v > G_MAXUINT)
    {
      StrPtr range (g_strdup_printf ("an integer from 0 to %u", G_MAXUINT));
      return fail (error, option_name, range.get (), value);
    }
  static_cast<Given *> (data)->seed = static_cast<guint> (v);
  return TRUE;
}

gboolean
canvas_option (const gchar *option_name, const gchar *value, gpointer data,
               GError **error) noexcept
{
  StrPtr lower (g_ascii_strdown (value, -1));
  auto parts = split (lower.get (), "x", 2);
  gint w, h;
  if (! parts || ! parse_ranged ((*parts)[0], 1, max_canvas_side, &w)
      || ! parse_ranged ((*parts)[1], 1, max_canvas_side, &h)
      || static_cast<gint64> (w) * h > G_MAXINT)
    {
      StrPtr range (g_strdup_printf (
        "WxH with W and H from 1 to %d and W*H at most %d", max_canvas_side,
        G_MAXINT));
      return fail (error, option_name, range.get (), value);
    }
  auto &given = *static_cast<Given *> (data);
  given.canvas_width = w;
  given.canvas_height = h;
  return TRUE;
}

gboolean
quiet_option (const gchar *, const gchar *, gpointer data, GError **) noexcept
{
  static_cast<Given *> (data)->quiet = true;
  return TRUE;
}

#define QMR_CALLBACK(f) reinterpret_cast<gpointer> (static_cast<GOptionArgFunc> (f))

const GOptionEntry entries[] = {
  { "density", 0, 0, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK ((int_option<&Given::density, 0, max_density>)),
    "Density factor of the shape count, 0 to 1000 (grass 20, sprawl and blob 40)",
    "N" },
  { "length", 0, 0, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK ((int_option<&Given::length, 1, max_extent>)),
    "Grass: length of each stroke of a blade in pixels, 1 to 1000 (30)", "N" },
  { "width", 0, 0, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK ((int_option<&Given::thickness, 1, max_extent>)),
    "Grass: thickness of the strokes in pixels, 1 to 1000 (3)", "N" },
  { "size", 0, 0, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK ((int_option<&Given::size, 1, max_extent>)),
    "Sprawl and blob: side of a shape's square stamp in pixels, 1 to 1000 "
    "(sprawl 50, blob 40)", "N" },
  { "bright-scale", 0, 0, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK (float_option<&Given::bright_scale>),
    "How strongly the picture's light and shade show through, -100 to 100 "
    "(grass 1.0, sprawl and blob 0.5)", "F" },
  { "bright-offset", 0, 0, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK (float_option<&Given::bright_offset>),
    "Brightening of the pattern colours, -100 to 100 (grass and sprawl 0.0, "
    "blob 0.1)", "F" },
  { "bg", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (color_option<-1>),
    "Background colour (102,51,0)", "COLOUR" },
  { "color1", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (color_option<0>),
    "Pattern colour 1 (153,153,102)", "COLOUR" },
  { "color2", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (color_option<1>),
    "Pattern colour 2 (51,102,0)", "COLOUR" },
  { "color3", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (color_option<2>),
    "Pattern colour 3 (0,0,0)", "COLOUR" },
  { "region", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (region_option),
    "Paint only this rectangle of the image (default: all of it)",
    "X,Y,W,H" },
  { "seed", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (seed_option),
    "Seed of the pattern, 0 to 4294967295 (default: the current time in "
    "seconds, as the plug-ins use)", "N" },
  { "canvas", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (canvas_option),
    "Paint over a mid-grey canvas of this size instead of an INPUT file",
    "WxH" },
  { "quiet", 'q', G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK (quiet_option), "No progress and no notes on stderr",
    nullptr },
  { nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr },
};

#undef QMR_CALLBACK

const gchar summary[] =
  "Paints a camouflage pattern over an image, shaded by the image's own light\n"
  "and shadow, exactly as the Quillmoor filters do in GIMP.\n"
  "\n"
  "PATTERN is grass, sprawl or blob.  INPUT is a PNG or JPEG file; OUTPUT is\n"
  "always written as PNG, with the input's alpha kept.  With --canvas give\n"
  "only PATTERN OUTPUT.  A COLOUR is #rrggbb or r,g,b.";

const gchar description[] =
  "The same seed, settings, region size and source pixels give the same\n"
  "pixels as the plug-in.\n"
  "\n"
  "Exit status: 0 on success, 1 when INPUT cannot be read or OUTPUT cannot\n"
  "be written (OUTPUT is then left as it was), 2 for bad options.";

bool
pattern_from_name (const std::string &name, Pattern *pattern)
{
  for (Pattern p : { Pattern::grass, Pattern::sprawl, Pattern::blob })
    if (name == pattern_name (p))
      {
        *pattern = p;
        return true;
      }
  return false;
}

ParseResult
usage_error (std::string message)
{
  return { exit_usage, std::move (message) };
}

} // namespace

ParseResult
parse_options (int argc, char **argv, Options *options)
{
  Given given;

  std::unique_ptr<GOptionContext, void (*) (GOptionContext *)> context (
    g_option_context_new ("PATTERN INPUT OUTPUT"), g_option_context_free);
  GOptionGroup *group = g_option_group_new (nullptr, nullptr, nullptr,
                                            &given, nullptr);
  g_option_group_add_entries (group, entries);
  g_option_context_set_main_group (context.get (), group);
  g_option_context_set_summary (context.get (), summary);
  g_option_context_set_description (context.get (), description);

  GError *raw_error = nullptr;
  if (! g_option_context_parse (context.get (), &argc, &argv, &raw_error))
    {
      ErrorPtr error (raw_error);
      return usage_error (error->message);
    }

  /* What GOptionContext left: the program name and the operands. */
  const int operands = argc - 1;
  const bool canvas = given.canvas_width.has_value ();
  const int wanted = canvas ? 2 : 3;
  if (operands != wanted)
    return usage_error (canvas
                          ? "expected PATTERN OUTPUT with --canvas (see --help)"
                          : "expected PATTERN INPUT OUTPUT (see --help)");

  Pattern pattern;
  if (! pattern_from_name (argv[1], &pattern))
    return usage_error (std::string ("PATTERN: expected grass, sprawl or blob, got ")
                        + quoted (argv[1]));

  if (pattern != Pattern::grass && (given.length || given.thickness))
    return usage_error (std::string (given.length ? "--length" : "--width")
                        + ": applies to grass only");
  if (pattern == Pattern::grass && given.size)
    return usage_error ("--size: applies to sprawl and blob only");

  Settings s = default_settings (pattern);
  s.density = given.density.value_or (s.density);
  s.length = given.length.value_or (s.length);
  s.thickness = given.thickness.value_or (s.thickness);
  s.size = given.size.value_or (s.size);
  s.bright_scale = given.bright_scale.value_or (s.bright_scale);
  s.bright_offset = given.bright_offset.value_or (s.bright_offset);
  s.background = given.background.value_or (s.background);
  for (int i = 0; i < 3; ++i)
    s.colors[i] = given.colors[i].value_or (s.colors[i]);

  Options &o = *options;
  o.settings = s;
  o.has_canvas = canvas;
  if (canvas)
    {
      o.canvas_width = *given.canvas_width;
      o.canvas_height = *given.canvas_height;
      o.output = argv[2];
    }
  else
    {
      o.input = argv[2];
      o.output = argv[3];
    }
  o.has_region = given.region.has_value ();
  if (o.has_region)
    o.region = *given.region;
  o.has_seed = given.seed.has_value ();
  o.seed = given.seed.value_or (0);
  o.quiet = given.quiet;
  return {};
}

std::string
check_region (const Region &r, gint image_width, gint image_height)
{
  if (static_cast<gint64> (r.x) + r.width <= image_width
      && static_cast<gint64> (r.y) + r.height <= image_height)
    return {};
  StrPtr text (g_strdup_printf (
    "--region: %d,%d,%d,%d does not fit the %dx%d image; expected X+W at "
    "most %d and Y+H at most %d",
    r.x, r.y, r.width, r.height, image_width, image_height, image_width,
    image_height));
  return text.get ();
}

} // namespace qmr
