/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "decode.h"
#include "handles.h"
#include "quillmoor_render.h"

namespace qmr
{

namespace
{

/* What the command line said, before the pattern's defaults fill the gaps.
 * A setting's value is checked once the pattern, and so its range, is
 * known. */
struct Given
{
  // Kept in the order given, names without their dashes; parse_options applies them in that order,
  // so the last of a repeated option wins.
  std::vector<std::pair<std::string, std::string>> settings;  /* name, text */
  // Indexed by palette group. An empty one leaves the filter's default, or the colour that
  // --palette-from finds.
  std::optional<Quillmoor_Color> colors[qm::palette_groups];
  std::optional<Region>          region;
  // Empty both without --seed and after --seed -1; main then takes the clock.
  std::optional<guint>           seed;
  // canvas_width alone tells parse_options whether there is a canvas. A size on paper resets it,
  // and parse_options fills it again after the conversion to pixels.
  std::optional<gint>            canvas_width, canvas_height;
  /* A canvas given in mm, cm or in: its sides in that unit, made pixels
   * once --dpi is known. */
  std::optional<PhysicalCanvas>  paper;
  // Empty is not the same as default_dpi: the default applies only to a canvas on paper, and
  // without one no resolution is recorded.
  std::optional<double>          dpi;
  std::optional<gint64>          max_pixels;
  std::optional<std::string>     palette_from;
  std::optional<gint>            compression, quality, pixel;
  bool                           quiet = false;
  bool                           tile = false;
  bool                           version = false;
};

/* Values reach the callbacks as the bytes given; shown escaped unless they
 * are text. */
std::string
quoted (const gchar *value)
{
  // The -1 checks up to the closing zero byte. Text is shown as it is; a lone byte 0xFF, which is
  // not UTF-8, comes out as \377.
  if (g_utf8_validate (value, -1, nullptr))
    return std::string ("\"") + value + "\"";
  StrPtr escaped (g_strescape (value, nullptr));
  return std::string ("\"") + escaped.get () + "\"";
}

/* A decimal integer with nothing around it. */
bool
parse_int64 (const std::string &text, gint64 *out)
{
  // g_ascii_strtoll skips leading white space, so the first character is checked by hand: " 5" is
  // refused, "+5" and "-5" go on.
  if (text.empty () || ! (g_ascii_isdigit (text[0]) || text[0] == '-'
                          || text[0] == '+'))
    return false;
  gchar *end = nullptr;
  // Cleared first, since overflow shows only in errno: the value returned then is just the nearest
  // limit.
  errno = 0;
  const gint64 v = g_ascii_strtoll (text.c_str (), &end, 10);
  // end must stand on the closing zero: "12px" stops at the p, and a lone "-" has no digit and
  // leaves end at the start.
  if (errno != 0 || end == text.c_str () || *end != '\0')
    return false;
  *out = v;
  return true;
}

bool
parse_ranged (const std::string &text, gint64 lo, gint64 hi, gint *out)
{
  gint64 v;
  // The range is checked on the 64-bit value, so 4294967297 cannot wrap to 1 in the cast below; lo
  // and hi must themselves fit a gint.
  if (! parse_int64 (text, &v) || v < lo || v > hi)
    return false;
  *out = static_cast<gint> (v);
  return true;
}

/* Splits "a<sep>b<sep>c" into exactly n parts. */
std::optional<std::vector<std::string>>
split (const gchar *value, const gchar *sep, guint n)
{
  // No limit is given (-1), so that "1,2,3,4" makes four parts and fails for n = 3, rather than
  // leaving "3,4" in the last. An empty part counts: "1,,3" has three, and the number parser
  // refuses the middle one.
  StrvPtr parts (g_strsplit (value, sep, -1));
  if (g_strv_length (parts.get ()) != n)
    return std::nullopt;
  std::vector<std::string> out;
  for (guint i = 0; i < n; ++i)
    out.emplace_back (parts.get ()[i]);
  return out;
}

// -1 for a character that is no hex digit, which parse_color tests for; upper and lower case are
// both taken.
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
      // The length is checked before the digits are read, so no index below goes past the text; a
      // short "#rgb" is refused.
      if (std::strlen (value) != 7)
        return std::nullopt;
      guchar channel[3];
      for (int i = 0; i < 3; ++i)
        {
          // Channel i has its digits at 1 + 2i and 2 + 2i. In "#004a00" channel 1 reads "4" and
          // "a" at 3 and 4, which make 4 * 16 + 10 = 74.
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

/* A filter's setting from text, within what the filter accepts.  "" when
 * it fits; else what was expected. */
std::string
parse_setting (const qm::Setting &setting, const std::string &text,
               double *out)
{
  const qm::Range r = setting.accepted;
  if (setting.type == qm::Type::integer)
    {
      gint64 v;
      if (parse_int64 (text, &v) && v >= r.lower && v <= r.upper)
        {
          *out = static_cast<double> (v);
          return {};
        }
      StrPtr range (g_strdup_printf ("an integer from %g to %g", r.lower,
                                     r.upper));
      return range.get ();
    }
  const char *value = text.c_str ();
  gchar *end = nullptr;
  errno = 0;
  const gdouble v = g_ascii_strtod (value, &end);
  // Both ends of the range are allowed. g_ascii_strtod takes "inf", "nan" and leading blanks,
  // which the finite and space tests refuse; errno catches a value too large or too small for a
  // double.
  if (errno == 0 && end != value && *end == '\0' && std::isfinite (v)
      && ! g_ascii_isspace (value[0]) && v >= r.lower && v <= r.upper)
    {
      *out = v;
      return {};
    }
  StrPtr range (g_strdup_printf ("a number from %g to %g", r.lower, r.upper));
  return range.get ();
}

/* The option's name without its dashes. */
const gchar *
bare (const gchar *option_name)
{
  // GLib passes the name as "--seed" or "-q", while the filters' tables hold it without dashes.
  while (*option_name == '-')
    ++option_name;
  return option_name;
}

// One callback serves the settings of the filters, told apart by name. It is noexcept, as are the
// callbacks below, because GLib's C code calls them and an exception must not pass through it.
gboolean
setting_option (const gchar *option_name, const gchar *value, gpointer data,
                GError **) noexcept
{
  static_cast<Given *> (data)->settings.emplace_back (bare (option_name),
                                                      value);
  return TRUE;
}

gboolean
color_option (const gchar *option_name, const gchar *value, gpointer data,
              GError **error) noexcept
{
  auto c = parse_color (value);
  if (! c)
    return fail (error, option_name,
                 "#rrggbb or r,g,b with each channel from 0 to 255", value);
  auto &given = *static_cast<Given *> (data);
  // The option table takes its names from color_groups, so the name leads back to the group. A
  // repeated option overwrites the earlier colour.
  for (int i = 0; i < qm::palette_groups; ++i)
    if (std::strcmp (bare (option_name), qm::color_groups[i].name) == 0)
      given.colors[i] = *c;
  return TRUE;
}

gboolean
region_option (const gchar *option_name, const gchar *value, gpointer data,
               GError **error) noexcept
{
  auto parts = split (value, ",", 4);
  Region r;
  // The first bad part ends the chain, so r is used only when whole. Whether the rectangle fits is
  // left to check_region, once the image's size is known.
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
  // The range from -1 to G_MAXUINT needs 64 bits: neither gint nor guint holds both ends.
  if (! parse_int64 (value, &v) || v < -1 || v > G_MAXUINT)
    {
      StrPtr range (g_strdup_printf ("-1 (from the clock) or an integer from 0 to %u",
                                     G_MAXUINT));
      return fail (error, option_name, range.get (), value);
    }
  /* -1 is GIMP 3's seed for a new pattern each run: the clock's, as
   * without --seed. */
  auto &seed = static_cast<Given *> (data)->seed;
  if (v < 0)
    seed.reset ();
  else
    seed = static_cast<guint> (v);
  return TRUE;
}

/* A length unit's size in inches, for "30x20cm". */
struct Unit
{
  const char *name;
  double      per_inch;   /* units an inch */
};
constexpr Unit units[] = { { "mm", 25.4 }, { "cm", 2.54 }, { "in", 1.0 } };

gboolean
canvas_option (const gchar *option_name, const gchar *value, gpointer data,
               GError **error) noexcept
{
  // Lower case lets "30X20CM" pass too, for the x as for the unit.
  StrPtr lower (g_ascii_strdown (value, -1));
  std::string text = lower.get ();
  auto &given = *static_cast<Given *> (data);
  for (const Unit &u : units)
    if (text.size () > 2 && g_str_has_suffix (text.c_str (), u.name))
      {
        // The unit's two letters come off first: "30x20cm" gives "30x20", then 30 and 20. "30x20
        // cm" is refused, as a blank is left after the 20.
        auto parts = split (text.substr (0, text.size () - 2).c_str (), "x", 2);
        double side[2];
        bool ok = parts.has_value ();
        // ok ends the loop at the first bad side. Without two parts the loop does not start, so an
        // empty parts is not dereferenced.
        for (int i = 0; ok && i < 2; ++i)
          {
            const char *v = (*parts)[i].c_str ();
            gchar *end = nullptr;
            errno = 0;
            side[i] = g_ascii_strtod (v, &end);
            ok = errno == 0 && end != v && *end == '\0' && ! g_ascii_isspace (v[0])
                 && std::isfinite (side[i]) && side[i] > 0;
          }
        if (! ok)
          return fail (error, option_name,
                       "WxH in pixels, or WxHmm, WxHcm or WxHin with W and H "
                       "above 0", value);
        // The sides stay in their unit, because --dpi may still follow on the command line. Each
        // form of --canvas resets what the other has set, so the last one given wins.
        given.paper = PhysicalCanvas { side[0], side[1], u.name, u.per_inch };
        given.canvas_width.reset ();
        return TRUE;
      }
  auto parts = split (lower.get (), "x", 2);
  gint w, h;
  // The chain sets w and h before it multiplies them, and the product is taken in 64 bits: two
  // sides of 50000 make 2500000000, more than a gint holds.
  if (! parts || ! parse_ranged ((*parts)[0], 1, max_image_side, &w)
      || ! parse_ranged ((*parts)[1], 1, max_image_side, &h)
      || static_cast<gint64> (w) * h > max_image_pixels)
    {
      StrPtr range (g_strdup_printf (
        "WxH with W and H from 1 to %d and W*H at most %" G_GINT64_FORMAT
        ", or WxHmm, WxHcm or WxHin",
        max_image_side, max_image_pixels));
      return fail (error, option_name, range.get (), value);
    }
  given.canvas_width = w;
  given.canvas_height = h;
  given.paper.reset ();
  return TRUE;
}

gboolean
dpi_option (const gchar *option_name, const gchar *value, gpointer data,
            GError **error) noexcept
{
  gchar *end = nullptr;
  errno = 0;
  const double v = g_ascii_strtod (value, &end);
  // The same tests as for a fractional setting. A NaN compares false with both bounds, so isfinite
  // is needed to refuse it.
  if (errno != 0 || end == value || *end != '\0' || g_ascii_isspace (value[0])
      || ! std::isfinite (v) || v < min_dpi || v > max_dpi)
    {
      StrPtr range (g_strdup_printf ("a number from %g to %g", min_dpi, max_dpi));
      return fail (error, option_name, range.get (), value);
    }
  static_cast<Given *> (data)->dpi = v;
  return TRUE;
}

gboolean
max_pixels_option (const gchar *option_name, const gchar *value,
                   gpointer data, GError **error) noexcept
{
  gint64 v;
  if (! parse_int64 (value, &v) || v < 1 || v > max_image_pixels)
    {
      StrPtr range (g_strdup_printf ("an integer from 1 to %" G_GINT64_FORMAT,
                                     max_image_pixels));
      return fail (error, option_name, range.get (), value);
    }
  static_cast<Given *> (data)->max_pixels = v;
  return TRUE;
}

gboolean
compression_option (const gchar *option_name, const gchar *value,
                    gpointer data, GError **error) noexcept
{
  gint v;
  if (! parse_ranged (value, 0, 9, &v))
    return fail (error, option_name, "an integer from 0 to 9", value);
  static_cast<Given *> (data)->compression = v;
  return TRUE;
}

gboolean
quality_option (const gchar *option_name, const gchar *value, gpointer data,
                GError **error) noexcept
{
  gint v;
  if (! parse_ranged (value, 1, 100, &v))
    return fail (error, option_name, "an integer from 1 to 100", value);
  static_cast<Given *> (data)->quality = v;
  return TRUE;
}

gboolean
pixel_option (const gchar *option_name, const gchar *value, gpointer data,
              GError **error) noexcept
{
  gint v;
  if (! parse_ranged (value, 1, qm::Render::max_pixel, &v))
    {
      StrPtr range (g_strdup_printf ("an integer from 1 to %d",
                                     qm::Render::max_pixel));
      return fail (error, option_name, range.get (), value);
    }
  static_cast<Given *> (data)->pixel = v;
  return TRUE;
}

gboolean
quiet_option (const gchar *, const gchar *, gpointer data, GError **) noexcept
{
  static_cast<Given *> (data)->quiet = true;
  return TRUE;
}

gboolean
tile_option (const gchar *, const gchar *, gpointer data, GError **) noexcept
{
  static_cast<Given *> (data)->tile = true;
  return TRUE;
}

// Only noted here; parse_options looks at it before it counts the operands, so --version works
// alone.
gboolean
version_option (const gchar *, const gchar *, gpointer data, GError **) noexcept
{
  static_cast<Given *> (data)->version = true;
  return TRUE;
}

gboolean
palette_from_option (const gchar *option_name, const gchar *value,
                     gpointer data, GError **error) noexcept
{
  // An empty name is refused, since an empty palette_from in Options means that the option was not
  // given.
  if (value[0] == '\0')
    return fail (error, option_name, "an image file or \"input\"", value);
  static_cast<Given *> (data)->palette_from = value;
  return TRUE;
}


// GOptionEntry holds the callback as a gpointer, which has lost its type; the inner static_cast
// makes the compiler check the signature first.
#define QMR_CALLBACK(f) reinterpret_cast<gpointer> (static_cast<GOptionArgFunc> (f))

// Added after the generated options and shown by --help in this order. The null entry at the end
// closes the whole table, so new options go above it.
const GOptionEntry own_entries[] = {
  { "region", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (region_option),
    "Paint only this rectangle of the image (default: all of it)",
    "X,Y,W,H" },
  { "seed", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (seed_option),
    "Seed of the pattern, 0 to 4294967295; -1 or none: the current time in "
    "seconds, as the plug-ins use", "N" },
  { "canvas", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (canvas_option),
    "Paint over a mid-grey canvas of this size instead of an INPUT file: "
    "in pixels, or in mm, cm or in at --dpi (30x20cm)",
    "WxH" },
  { "dpi", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (dpi_option),
    "Resolution recorded in OUTPUT, and that of a --canvas in mm, cm or in, "
    "1 to 2400 (300 with such a canvas, else none)",
    "N" },
  { "max-pixels", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (max_pixels_option),
    "Refuse an INPUT image of more than N pixels, 1 to 2147483647 "
    "(500000000)", "N" },
  { "palette-from", 0, 0, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK (palette_from_option),
    "Take the colours that --bg and --colorN do not give from the pixels of "
    "this PNG or JPEG file, or with \"input\" from INPUT's own: around the "
    "--region when one is given, nearer pixels counting more, out to half "
    "its longer side (at least 32 pixels), as the plug-ins' From Image does "
    "around the selection; no two colours less than 10 apart in CIEDE2000; "
    "the palette is told on stderr",
    "FILE" },
  { "tile", 0, G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK (tile_option),
    "Paint the pattern as a tile that repeats without a seam: a shape that "
    "crosses an edge of the painted area goes on at the opposite edge",
    nullptr },
  { "pixel", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (pixel_option),
    "Lay the pattern out on squares of N x N pixels from the top-left "
    "corner, each in one colour, for a digital look; the shapes' sides "
    "scale with it, the shading stays per pixel; 1 to 100 (1: none)", "N" },
  { "compression", 0, 0, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK (compression_option),
    "PNG output: compression effort, 0 (none: fastest, largest) to 9 "
    "(slowest, smallest) (2)", "N" },
  { "quality", 0, 0, G_OPTION_ARG_CALLBACK, QMR_CALLBACK (quality_option),
    "JPEG output: quality, 1 to 100 (90)", "N" },
  { "quiet", 'q', G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK (quiet_option), "No progress and no notes on stderr",
    nullptr },
  { "version", 0, G_OPTION_FLAG_NO_ARG, G_OPTION_ARG_CALLBACK,
    QMR_CALLBACK (version_option), "Print the version and exit", nullptr },
  { nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr },
};

/* "grass", "grass and sprawl", "grass, sprawl and blob". */
std::string
names_of (const std::vector<const qm::FilterDescription *> &filters,
          const char *last = " and ")
{
  std::string out;
  for (std::size_t i = 0; i < filters.size (); ++i)
    {
      // last goes before the final name only: with " or " three names give "grass, sprawl or
      // blob", two give "grass or sprawl", and one has no separator.
      if (i > 0)
        out += i + 1 == filters.size () ? last : ", ";
      out += filters[i]->name;
    }
  return out;
}

std::string
value_text (const qm::Setting &s, double v)
{
  gchar buf[G_ASCII_DTOSTR_BUF_SIZE];
  if (s.type == qm::Type::integer)
    return std::to_string (static_cast<gint64> (v));
  g_ascii_formatd (buf, sizeof buf, "%g", v);
  std::string text = buf;
  // Shows that the setting takes fractions: 1 is written "1.0", while "0.25" and "1e+06" have a
  // point or an exponent already and stay.
  if (text.find_first_of (".e") == std::string::npos)
    text += ".0";
  return text;
}

std::string
range_text (const qm::Range &r)
{
  StrPtr text (g_strdup_printf ("%g to %g", r.lower, r.upper));
  return text.get ();
}

/* The filters that have a setting called name, in the command line's
 * order. */
std::vector<const qm::FilterDescription *>
filters_with (const char *name)
{
  // Serves the help text, and parse_options when it names the filters that an option refused for
  // the chosen pattern does suit.
  std::vector<const qm::FilterDescription *> out;
  for (const qm::FilterDescription *f : qm::filters)
    if (qm::find_setting (*f, name))
      out.push_back (f);
  return out;
}

/* One --help line for a setting option, from the descriptions: which
 * filters take it, its range and each filter's default. */
std::string
setting_help (const char *name)
{
  // name must be that of a setting some filter has, so that with holds at least one; its first
  // filter gives the summary and the type for the line.
  const auto with = filters_with (name);
  const qm::Setting &first = *qm::find_setting (*with[0], name);
  std::string text = first.summary;
  // A setting that not all filters have starts with their names: for grass and sprawl, a summary
  // "Edge width" would become "Grass and sprawl only: edge width".
  if (with.size () != G_N_ELEMENTS (qm::filters))
    {
      std::string who = names_of (with);
      who[0] = g_ascii_toupper (who[0]);
      text[0] = g_ascii_tolower (text[0]);
      text = who + " only: " + text;
    }

  bool same_range = true;
  for (const qm::FilterDescription *f : with)
    {
      const qm::Range r = qm::find_setting (*f, name)->accepted;
      // Stays true only while both bounds match the first filter's. One range then serves, as in
      // "0 to 10"; else each is named, as in "grass 0 to 10, blob 0 to 20".
      same_range &= r.lower == first.accepted.lower
                    && r.upper == first.accepted.upper;
    }
  std::string ranges;
  if (same_range)
    ranges = range_text (first.accepted);
  else
    for (const qm::FilterDescription *f : with)
      ranges += (ranges.empty () ? "" : ", ") + std::string (f->name) + " "
                + range_text (qm::find_setting (*f, name)->accepted);

  /* Filters with equal defaults are named together. */
  std::string defaults;
  // Marks the filters whose default is written. If grass, sprawl and blob had 3, 5 and 3, the
  // first round would take grass and blob, the second sprawl: "grass and blob 3, sprawl 5".
  std::vector<bool> told (with.size (), false);
  for (std::size_t i = 0; i < with.size (); ++i)
    {
      if (told[i])
        continue;
      const double v = qm::find_setting (*with[i], name)->default_value;
      std::vector<const qm::FilterDescription *> alike;
      for (std::size_t j = i; j < with.size (); ++j)
        if (! told[j] && qm::find_setting (*with[j], name)->default_value == v)
          {
            alike.push_back (with[j]);
            told[j] = true;
          }
      const std::string value = value_text (first, v);
      if (alike.size () == with.size ())
        defaults = value;
      else
        defaults += (defaults.empty () ? "" : ", ") + names_of (alike) + " "
                    + value;
    }
  return text + ", " + ranges + " (" + defaults + ")";
}

std::string
color_help (int group)
{
  // qm::palette lists three channels for each group in turn, so group 2 starts at entry 6.
  const qm::Channel *c = qm::palette + 3 * group;
  StrPtr text (g_strdup_printf ("%s (%d,%d,%d)", qm::color_groups[group].summary,
                                c[0].default_value, c[1].default_value,
                                c[2].default_value));
  return text.get ();
}

/* The option table: each filter setting once, by what it feeds, then the
 * palette, then the command line's own options.  Built once; its texts
 * live as long as the program. */
const GOptionEntry *
option_entries ()
{
  // Static, because the entries point into texts and GLib keeps those pointers; a later call finds
  // the table filled and returns it.
  static std::vector<std::string> texts;
  static std::vector<GOptionEntry> entries;
  if (! entries.empty ())
    return entries.data ();

  std::vector<const qm::Setting *> settings;
  for (const qm::FilterDescription *f : qm::filters)
    for (gint i = 0; i < f->n_settings; ++i)
      {
        const qm::Setting &s = f->settings[i];
        // Filters can share a setting's name, which is to stand in the table once; the first
        // filter that has it supplies the entry.
        bool seen = false;
        for (const qm::Setting *t : settings)
          seen |= std::strcmp (t->name, s.name) == 0;
        if (! seen)
          settings.push_back (&s);
      }
  // Stable, so that settings with the same feeds stay in the order of the filters' tables.
  std::stable_sort (settings.begin (), settings.end (),
                    [] (const qm::Setting *a, const qm::Setting *b) {
                      return a->feeds < b->feeds;
                    });

  // Room for one text per setting and per colour group, which is what the loops below add. Were
  // texts to grow, its strings could move and the c_str pointers already in entries would dangle.
  texts.reserve (settings.size () + qm::palette_groups);
  for (const qm::Setting *s : settings)
    {
      texts.push_back (setting_help (s->name));
      entries.push_back ({ s->name, 0, 0, G_OPTION_ARG_CALLBACK,
                           QMR_CALLBACK (setting_option), texts.back ().c_str (),
                           s->type == qm::Type::integer ? "N" : "F" });
    }
  for (int i = 0; i < qm::palette_groups; ++i)
    {
      texts.push_back (color_help (i));
      entries.push_back ({ qm::color_groups[i].name, 0, 0,
                           G_OPTION_ARG_CALLBACK, QMR_CALLBACK (color_option),
                           texts.back ().c_str (), "COLOUR" });
    }
  for (const GOptionEntry &e : own_entries)
    entries.push_back (e);
  /* Values as raw bytes: GLib would otherwise convert them to UTF-8 first
   * and refuse one that is not with a message that names no option. */
  for (GOptionEntry &e : entries)
    if (e.arg == G_OPTION_ARG_CALLBACK && ! (e.flags & G_OPTION_FLAG_NO_ARG))
      e.flags |= G_OPTION_FLAG_FILENAME;
  return entries.data ();
}

#undef QMR_CALLBACK

// The help texts spell these defaults and bounds out, so changing a constant stops the build as a
// reminder to change its text and the assertion.
static_assert (default_max_pixels == 500000000, "--max-pixels' help text");
static_assert (default_dpi == 300 && min_dpi == 1 && max_dpi == 2400,
               "--dpi's help text");
static_assert (default_compression == 2 && default_quality == 90,
               "--compression's and --quality's help text");

const gchar summary[] =
  "Paints a camouflage pattern over an image, shaded by the image's own light\n"
  "and shadow, exactly as the Quillmoor filters do in GIMP.\n"
  "\n"
  "PATTERN is grass, sprawl or blob.  INPUT is a PNG or JPEG file.  OUTPUT's\n"
  "extension names its format: .png (or none) PNG, .jpg, .jpeg or .jpe JPEG\n"
  "(alpha put over white), .tif or .tiff TIFF, .svg SVG; PNG and TIFF keep\n"
  "the input's alpha, all three its colour profile.  An SVG holds the flat\n"
  "pattern of the region in the palette's four colours, unshaded, as filled\n"
  "outlines for print and cutting.  With --canvas give only\n"
  "PATTERN OUTPUT.  A COLOUR is #rrggbb or r,g,b.";

const gchar description[] =
  "The same seed, settings, region size and source pixels give the same\n"
  "pixels as the plug-in.\n"
  "\n"
  "Exit status: 0 on success, 1 when INPUT cannot be read, is damaged or is\n"
  "larger than --max-pixels allows, or OUTPUT cannot be written (OUTPUT is\n"
  "then left as it was), 2 for bad options.";

ParseResult
usage_error (std::string message)
{
  return { exit_usage, std::move (message) };
}

} // namespace

ParseResult
parse_options (int argc, char **argv, Options *options)
{
  // The callbacks fill this through the data pointer of the option group, so it must outlive the
  // parse below.
  Given given;

  std::unique_ptr<GOptionContext, void (*) (GOptionContext *)> context (
    g_option_context_new ("PATTERN INPUT OUTPUT"), g_option_context_free);
  GOptionGroup *group = g_option_group_new (nullptr, nullptr, nullptr,
                                            &given, nullptr);
  g_option_group_add_entries (group, option_entries ());
  // From here the group belongs to the context, which frees it; it must not be freed apart.
  g_option_context_set_main_group (context.get (), group);
  g_option_context_set_summary (context.get (), summary);
  g_option_context_set_description (context.get (), description);

  GError *raw_error = nullptr;
  // GLib takes the options it knows out of argv and lowers argc, which leaves the operands. For
  // --help it prints the text and ends the program itself.
  if (! g_option_context_parse (context.get (), &argc, &argv, &raw_error))
    {
      ErrorPtr error (raw_error);
      return usage_error (error->message);
    }

  if (given.version)
    {
      options->show_version = true;
      return {};
    }

  /* What GOptionContext left: the program name and the operands, with the
   * "--" that ended the options still among them. */
  for (int i = 1; i < argc; ++i)
    if (std::strcmp (argv[i], "--") == 0)
      {
        for (int j = i; j + 1 < argc; ++j)
          argv[j] = argv[j + 1];
        --argc;
        break;
      }
  const int operands = argc - 1;
  /* A canvas on paper becomes pixels at the resolution asked for. */
  if (given.paper)
    {
      const PhysicalCanvas &p = *given.paper;
      const double dpi = given.dpi.value_or (default_dpi);
      // 30x20cm at 300 dpi: 30 / 2.54 * 300 = 3543.3 and 20 / 2.54 * 300 = 2362.2, so the canvas
      // is 3543 x 2362 pixels.
      const double w = std::round (p.width / p.per_inch * dpi);
      const double h = std::round (p.height / p.per_inch * dpi);
      // Compared as doubles, before the casts, because a double beyond gint's range has no defined
      // conversion. A side that rounds to 0, such as 0.01 mm at 300 dpi, is refused.
      if (w < 1 || h < 1 || w > max_image_side || h > max_image_side
          || w * h > static_cast<double> (max_image_pixels))
        {
          StrPtr text (g_strdup_printf (
            "--canvas: %gx%g%s at %g dpi is %.0fx%.0f pixels; expected W and "
            "H from 1 to %d and W*H at most %" G_GINT64_FORMAT,
            p.width, p.height, p.unit, dpi, w, h, max_image_side,
            max_image_pixels));
          return usage_error (text.get ());
        }
      given.canvas_width = static_cast<gint> (w);
      given.canvas_height = static_cast<gint> (h);
      // The default counts as given from here on, so that OUTPUT records the resolution at which
      // it has the size asked for.
      given.dpi = dpi;
    }
  const bool canvas = given.canvas_width.has_value ();
  const int wanted = canvas ? 2 : 3;
  if (operands != wanted)
    return usage_error (canvas
                          ? "expected PATTERN OUTPUT with --canvas (see --help)"
                          : "expected PATTERN INPUT OUTPUT (see --help)");

  const qm::FilterDescription *filter = qm::find_filter (argv[1]);
  if (! filter)
    {
      const std::vector<const qm::FilterDescription *> all (
        std::begin (qm::filters), std::end (qm::filters));
      return usage_error ("PATTERN: expected " + names_of (all, " or ")
                          + ", got " + quoted (argv[1]));
    }

  // Built in layers, each over the one before: the filter's defaults, the settings in the order
  // given, then the colours.
  Settings s = default_settings (*filter);
  for (const auto &[name, text] : given.settings)
    {
      const std::string option = "--" + name;
      const qm::Setting *setting = qm::find_setting (*filter, name.c_str ());
      // The option table holds the settings of the filters together, so GLib accepts an option
      // that this pattern lacks; it is refused here.
      if (! setting)
        return usage_error (option + ": applies to "
                            + names_of (filters_with (name.c_str ()))
                            + " only");
      double v = 0;
      const std::string expected = parse_setting (*setting, text, &v);
      if (! expected.empty ())
        return usage_error (option + ": expected " + expected + ", got "
                            + quoted (text.c_str ()));
      s.values.set (*setting, v);
    }
  // Without this refusal the palette would be taken from the grey canvas, as main reads "input"
  // from the image it has at hand.
  if (given.palette_from && *given.palette_from == palette_from_input
      && canvas)
    return usage_error ("--palette-from input: there is no INPUT with "
                        "--canvas; give an image file");
  for (int i = 0; i < qm::palette_groups; ++i)
    if (given.colors[i])
      s.values.palette.colors[i] = *given.colors[i];

  s.pixel = given.pixel.value_or (1);
  Options &o = *options;
  // From here *options is written, though a bad OUTPUT name can still fail; a caller is to use it
  // only when the status is exit_ok.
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
  // has_seed keeps a given 0 apart from no seed: the 0 put in below only fills the place, and main
  // then seeds from the clock.
  o.has_seed = given.seed.has_value ();
  o.seed = given.seed.value_or (0);
  o.quiet = given.quiet;
  o.max_pixels = given.max_pixels.value_or (default_max_pixels);
  o.palette_from = given.palette_from.value_or ("");
  o.tile = given.tile;
  const std::optional<FileFormat> format = format_of_path (o.output);
  if (! format)
    return usage_error ("OUTPUT: expected a name ending in " + output_extensions ()
                        + " (or none, for PNG), got " + quoted (o.output.c_str ()));
  o.encoding.format = *format;
#if ! defined(QUILLMOOR_HAVE_POTRACE)
  if (o.encoding.format == FileFormat::svg)
    return usage_error ("OUTPUT: this quillmoor-render was built without SVG "
                        "output (it needs libpotrace)");
#endif
  o.encoding.compression = given.compression.value_or (default_compression);
  o.encoding.quality = given.quality.value_or (default_quality);
  o.encoding.dpi = given.dpi.value_or (0);
  if (given.paper)
    o.paper = *given.paper;
  // Tells main which colours --palette-from must leave alone.
  for (int i = 0; i < qm::palette_groups; ++i)
    o.color_given[i] = given.colors[i].has_value ();
  return {};
}

std::string
check_region (const Region &r, gint image_width, gint image_height)
{
  // Added in 64 bits, as region_option lets X and W each reach G_MAXINT. The region may touch the
  // edge: in an image 100 pixels wide X 60 with W 40 fits, W 41 does not.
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
