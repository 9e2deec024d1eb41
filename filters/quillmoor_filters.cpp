/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The palette, and what every host does with a description. */
#include "quillmoor_filters.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace qm
{

// Turns the static filter descriptions into the values a render works with. A Settings starts from
// its description's defaults and keeps a pointer to that description, which therefore has to
// outlive it. Values go in and out as doubles but are stored as integer or float according to each
// setting's type, and shapes_of then gathers the integer ones for the painter. Palette code
// numbers the channels as three times the colour group plus the component, so defaults, comparison
// and presets share one order.
const ColorGroup color_groups[palette_groups] = {
  { .name = "bg", .property = "bgcolor", .summary = "Background colour" },
  { .name = "color1", .property = "color1", .summary = "Pattern colour 1" },
  { .name = "color2", .property = "color2", .summary = "Pattern colour 2" },
  { .name = "color3", .property = "color3", .summary = "Pattern colour 3" },
};

/* What every filter's help says after its own settings. */
static const char *const common_help =
  N_("Brightness Scale: how strongly the picture's light and shadow show "
     "through (0: not at all).  Brightness Offset: added to the pattern "
     "colors as a fraction of full brightness; below 0 it darkens them.  "
     "BGColor, Color1, Color2 and Color3 (_Red, _Green, _Blue): the "
     "background and the three pattern colors, each channel from 0 to 255.  "
     "Interactive and last-values runs paint with the palette chosen in "
     "Assign Colors, once one has been chosen.");

std::string
help_text (const FilterDescription &filter,
           const char *(*translate) (const char *))
{
  // With no translate function the text passes through unchanged. The two parts are looked up
  // separately because each is a message of its own, then joined by two spaces.
  auto tr = [translate] (const char *text) {
    return translate ? translate (text) : text;
  };
  return std::string (tr (filter.help)) + "  " + tr (common_help);
}

// Expands the same list that declares the filters and counts them in the header, so the array's
// order and filter_count follow that list together.
#define QM_FILTER_ADDRESS(name) &name##_filter,
const FilterDescription *const filters[filter_count] = {
  QUILLMOOR_FILTER_LIST (QM_FILTER_ADDRESS)
};
#undef QM_FILTER_ADDRESS

const FilterDescription *
find_filter (const char *name)
{
  for (const FilterDescription *f : filters)
    if (std::strcmp (f->name, name) == 0)
      return f;
  return nullptr;
}

const Setting *
find_setting (const FilterDescription &filter, const char *name)
{
  for (int i = 0; i < filter.n_settings; ++i)
    if (std::strcmp (filter.settings[i].name, name) == 0)
      return &filter.settings[i];
  return nullptr;
}

guint8
Palette::channel (int i) const
{
  // Channel 7, for instance, is colors[2] (7 / 3) and its green (7 % 3 == 1). Nothing checks i
  // here: it must lie from 0 to palette_channels - 1.
  const Quillmoor_Color &c = colors[i / 3];
  return i % 3 == 0 ? c.red : i % 3 == 1 ? c.green : c.blue;
}

void
Palette::set_channel (int i, guint8 value)
{
  Quillmoor_Color &c = colors[i / 3];
  (i % 3 == 0 ? c.red : i % 3 == 1 ? c.green : c.blue) = value;
}

bool
operator== (const Palette &a, const Palette &b)
{
  for (int i = 0; i < palette_channels; ++i)
    if (a.channel (i) != b.channel (i))
      return false;
  return true;
}

Palette
default_palette ()
{
  Palette p {};
  for (int i = 0; i < palette_channels; ++i)
    p.set_channel (i, static_cast<guint8> (palette[i].default_value));
  return p;
}

Settings::Settings (const FilterDescription &filter)
  : palette (default_palette ()), filter_ (&filter), values_ {}
{
  // set finds its slot through filter_, which the initializers above have already stored. The
  // description may hold at most max_settings settings, the size of values_.
  for (int i = 0; i < filter.n_settings; ++i)
    set (filter.settings[i], filter.settings[i].default_value);
}

int
Settings::index_of (const Setting &setting) const
{
  // The slot is the setting's position in the filter's own array, so callers must pass a reference
  // into that array; an equal copy elsewhere has no valid index.
  const std::ptrdiff_t i = &setting - filter_->settings;
  g_assert (i >= 0 && i < filter_->n_settings);
  return static_cast<int> (i);
}

double
Settings::get (const Setting &setting) const
{
  const Value &v = values_[index_of (setting)];
  return setting.type == Type::real ? static_cast<double> (v.real) : v.integer;
}

void
Settings::set (const Setting &setting, double value)
{
  // The limits are tested before the cast because converting an out-of-range double to an integer
  // is undefined. As an integer, -2.7 becomes -2 and 3e9 becomes G_MAXINT32; a NaN given to a real
  // setting fails both comparisons and is stored as NaN.
  Value &v = values_[index_of (setting)];
  if (setting.type == Type::real)
    /* Beyond the float range: the infinity of its sign, as GIMP 2.10's
     * FLOAT arguments are taken. */
    v.real = value > FLT_MAX    ? INFINITY
             : value < -FLT_MAX ? -INFINITY
                                : static_cast<gfloat> (value);
  else if (value >= G_MAXINT32)
    v.integer = G_MAXINT32;
  else if (value <= G_MININT32)
    v.integer = G_MININT32;
  else
    /* NaN is no number of shapes: none. */
    v.integer = value == value ? static_cast<gint32> (value) : 0;
}

bool
Settings::get (const char *name, double *value) const
{
  // An unknown name leaves *value untouched, so a caller may preload it with a fallback.
  const Setting *s = find_setting (*filter_, name);
  if (s)
    *value = get (*s);
  return s != nullptr;
}

bool
Settings::set (const char *name, double value)
{
  const Setting *s = find_setting (*filter_, name);
  if (s)
    set (*s, value);
  return s != nullptr;
}

bool
operator== (const Settings &a, const Settings &b)
{
  // Descriptions are compared by address, and first, because the loop below uses a's setting count
  // for both sides.
  if (&a.filter () != &b.filter () || a.palette != b.palette)
    return false;
  for (int i = 0; i < a.filter ().n_settings; ++i)
    if (a.get (a.filter ().settings[i]) != b.get (b.filter ().settings[i]))
      return false;
  return true;
}

Quillmoor_Shapes
shapes_of (const Settings &settings)
{
  const FilterDescription &filter = settings.filter ();
  // A parameter that no integer setting feeds stays 0. Real settings are skipped below; look_of
  // reads those.
  Quillmoor_Shapes shapes = { filter.pattern, 0, 0, 0, 0 };
  for (int i = 0; i < filter.n_settings; ++i)
    {
      const Setting &s = filter.settings[i];
      if (s.type != Type::integer)
        continue;
      const gint v = static_cast<gint> (settings.get (s));
      switch (s.feeds)
        {
        case Feeds::density:   shapes.density = v;   break;
        case Feeds::length:    shapes.length = v;    break;
        case Feeds::thickness: shapes.thickness = v; break;
        case Feeds::size:      shapes.size = v;      break;
        default:                                     break;
        }
    }
  return shapes;
}

const char *
why_nothing_paints (const Settings &settings)
{
  const Quillmoor_Shapes shapes = shapes_of (settings);
  // Only the blob pattern is tested, so other patterns give null whatever their size. The text
  // comes back untranslated, for the host to translate.
  if (shapes.pattern == QUILLMOOR_BLOB && shapes.size < 1)
    return N_("A Size below 1 paints nothing: each blob needs a stamp of at "
              "least one pixel.  Choose a Size of 1 or more.");
  return nullptr;
}

} // namespace qm
