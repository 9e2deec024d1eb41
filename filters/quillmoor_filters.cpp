/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The palette, and what every host does with a description. */
#include "quillmoor_filters.h"

#include <cstring>

namespace qm
{

const ColorGroup color_groups[palette_groups] = {
  { .name = "bg", .summary = "Background colour" },
  { .name = "color1", .summary = "Pattern colour 1" },
  { .name = "color2", .summary = "Pattern colour 2" },
  { .name = "color3", .summary = "Pattern colour 3" },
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
  auto tr = [translate] (const char *text) {
    return translate ? translate (text) : text;
  };
  return std::string (tr (filter.help)) + "  " + tr (common_help);
}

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

double
get_setting (const Setting &s, const void *vals)
{
  const auto *at = static_cast<const guchar *> (vals) + s.offset;
  if (s.type == Type::real)
    {
      gfloat v;
      std::memcpy (&v, at, sizeof v);
      return v;
    }
  gint32 v;
  std::memcpy (&v, at, sizeof v);
  return v;
}

void
set_setting (const Setting &s, void *vals, double value)
{
  auto *at = static_cast<guchar *> (vals) + s.offset;
  if (s.type == Type::real)
    {
      const gfloat v = static_cast<gfloat> (value);
      std::memcpy (at, &v, sizeof v);
    }
  else
    {
      const gint32 v = static_cast<gint32> (value);
      std::memcpy (at, &v, sizeof v);
    }
}

void
set_defaults (const FilterDescription &filter, void *vals)
{
  for (int i = 0; i < filter.n_settings; ++i)
    set_setting (filter.settings[i], vals, filter.settings[i].default_value);
  gint32 *channels = color_slots (filter, vals);
  for (int i = 0; i < palette_channels; ++i)
    channels[i] = palette[i].default_value;
}

gint32 *
color_slots (const FilterDescription &filter, void *vals)
{
  return reinterpret_cast<gint32 *> (static_cast<guchar *> (vals)
                                     + filter.record_size
                                     - palette_channels * sizeof (gint32));
}

const gint32 *
color_slots (const FilterDescription &filter, const void *vals)
{
  return color_slots (filter, const_cast<void *> (vals));
}

Quillmoor_Shapes
shapes_of (const FilterDescription &filter, const void *vals)
{
  Quillmoor_Shapes shapes = { filter.pattern, 0, 0, 0, 0 };
  for (int i = 0; i < filter.n_settings; ++i)
    {
      const Setting &s = filter.settings[i];
      if (s.type != Type::integer)
        continue;
      const gint v = static_cast<gint> (get_setting (s, vals));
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
why_nothing_paints (const FilterDescription &filter, const void *vals)
{
  const Quillmoor_Shapes shapes = shapes_of (filter, vals);
  if (shapes.pattern == QUILLMOOR_BLOB && shapes.size < 1)
    return N_("A Size below 1 paints nothing: each blob needs a stamp of at "
              "least one pixel.  Choose a Size of 1 or more.");
  return nullptr;
}

} // namespace qm
