/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Each Quillmoor filter described once, as data every host reads: the GIMP
 * 2.10 plug-ins, the GIMP 3 plug-ins, quillmoor-render and the benchmarks.
 * GLib and the core only; nothing here talks to a host. */
#ifndef QUILLMOOR_FILTERS_H
#define QUILLMOOR_FILTERS_H

#include <cstddef>
#include <string>

#include <glib.h>

#include "quillmoor/quillmoor.h"
#include "quillmoor/quillmoor_colors.h"
#include "quillmoor_filter_list.h"

/* Marks a text for translation where it is declared; the host translates
 * it where it shows it. */
#ifndef N_
#define N_(String) (String)
#endif

namespace qm
{

enum class Type
{
  integer,  /* held as a gint32, truncated toward zero */
  real      /* held as a gfloat, narrowed from double */
};

/* The pattern parameter or shading value a setting feeds. */
enum class Feeds
{
  density,
  length,
  thickness,
  size,
  bright_scale,
  bright_offset
};

struct Range
{
  double lower;
  double upper;
};

/* A GIMP 2.10 dialog's scale entry. */
struct Slider
{
  int    row;     /* rows need not follow the settings' order */
  Range  range;
  double step;
  double page;
  int    digits;
};

struct Setting
{
  Type        type;

  /* GIMP 2.10's argument, name and description exactly as registered. */
  const char *arg_name;
  const char *arg_blurb;
  /* [-a-z0-9] only: GIMP 3's argument name, quillmoor-render's option. */
  const char *name;
  /* One line, untranslated, for the option's --help.  (A GIMP host shows
   * label and tooltip, which are translated.) */
  const char *summary;

  double default_value;
  Slider dialog;
  /* What quillmoor-render and the GIMP 3 dialogs accept: every value of
   * the 2.10 dialog's that can paint and more, but no typo asking for
   * billions of shapes. */
  Range accepted;

  const char *label;    /* N_() */
  const char *tooltip;  /* N_() */
  Feeds       feeds;
};

/* The shading's two settings, which every filter has under the same names
 * and texts; only their defaults and the 2.10 dialog's rows and ranges
 * differ. */
struct ShadingSetting
{
  double default_value;
  int    row;
  Range  range;
};

constexpr Setting
bright_scale_setting (ShadingSetting own)
{
  return { .type = Type::real,
           .arg_name = "Brightness Scale", .arg_blurb = "bright_scale",
           .name = "bright-scale",
           .summary = "How strongly the picture's light and shade show through",
           .default_value = own.default_value,
           .dialog = { .row = own.row, .range = own.range, .step = 0.01,
                       .page = 0.1, .digits = 2 },
           .accepted = { -100, 100 },
           .label = N_("Brightness Scale Factor"),
           .tooltip = N_("Brightness Scale Factor"),
           .feeds = Feeds::bright_scale };
}

constexpr Setting
bright_offset_setting (ShadingSetting own)
{
  return { .type = Type::real,
           .arg_name = "Brightness Offset", .arg_blurb = "bright_offset",
           .name = "bright-offset",
           .summary = "Brightening of the pattern colours as a share of full scale",
           .default_value = own.default_value,
           .dialog = { .row = own.row, .range = own.range, .step = 0.01,
                       .page = 0.1, .digits = 2 },
           .accepted = { -100, 100 },
           .label = N_("Brightness Offset"), .tooltip = N_("Brightness Offset"),
           .feeds = Feeds::bright_offset };
}

struct FilterDescription
{
  const char *name;            /* "grass": quillmoor-render's PATTERN */
  const char *procedure;       /* "Quillmoor_Grass" */
  const char *program;         /* "Quillmoor-Grass": menu domain, window
                                  role, data directory */
  const char *help_domain;
  const char *menu_label;      /* N_() */
  const char *blurb;           /* N_(): one sentence, in menus and search */
  const char *help;            /* N_(): what it paints and its own settings,
                                  for the procedure browser; help_text adds
                                  the shading and the palette */
  const char *settings_key;    /* data-store keys */
  const char *ui_key;
  const char *progress_text;   /* N_() */
  const char *dialog_title;    /* N_() */
  const char *frame_title;     /* N_() */
  int         table_rows;      /* the dialog's table as created */

  Quillmoor_Pattern pattern;
  const Setting    *settings;  /* in argument order */
  int               n_settings;
};

/* ---- The palette --------------------------------------------------------
 * Twelve channels: the background's red, green and blue, then each pattern
 * colour's. */

struct Channel
{
  /* GIMP 2.10's argument, name and description exactly as registered. */
  const char *arg_name;   /* "BGColor_Red" */
  const char *arg_blurb;  /* "bgcolor_red" */
  gint32      default_value;
};

/* Background, then the three pattern colours. */
struct ColorGroup
{
  const char *name;      /* [-a-z0-9]: "bg", "color1" ... */
  const char *property;  /* the GEGL operations' colour: "bgcolor", "color1" ... */
  const char *summary;   /* untranslated one line */
};

constexpr int palette_groups = 4;
constexpr int palette_channels = 3 * palette_groups;

/* The palette every filter paints with until the user picks another. */
inline constexpr Channel palette[palette_channels] = {
  { .arg_name = "BGColor_Red", .arg_blurb = "bgcolor_red", .default_value = 102 },
  { .arg_name = "BGColor_Green", .arg_blurb = "bgcolor_green", .default_value = 51 },
  { .arg_name = "BGColor_Blue", .arg_blurb = "bgcolor_blue", .default_value = 0 },
  { .arg_name = "Color1_Red", .arg_blurb = "color1_red", .default_value = 153 },
  { .arg_name = "Color1_Green", .arg_blurb = "color1_green", .default_value = 153 },
  { .arg_name = "Color1_Blue", .arg_blurb = "color1_blue", .default_value = 102 },
  { .arg_name = "Color2_Red", .arg_blurb = "color2_red", .default_value = 51 },
  { .arg_name = "Color2_Green", .arg_blurb = "color2_green", .default_value = 102 },
  { .arg_name = "Color2_Blue", .arg_blurb = "color2_blue", .default_value = 0 },
  { .arg_name = "Color3_Red", .arg_blurb = "color3_red", .default_value = 0 },
  { .arg_name = "Color3_Green", .arg_blurb = "color3_green", .default_value = 0 },
  { .arg_name = "Color3_Blue", .arg_blurb = "color3_blue", .default_value = 0 },
};

/* The four colours a filter paints with, 8 bits a channel. */
struct Palette
{
  Quillmoor_Color colors[palette_groups];  /* background, colours 1 to 3 */

  /* Channel i of the twelve, in the order above. */
  guint8 channel (int i) const;
  void   set_channel (int i, guint8 value);
};

bool operator== (const Palette &a, const Palette &b);
inline bool operator!= (const Palette &a, const Palette &b) { return ! (a == b); }

/* The palette of the channels' defaults. */
Palette default_palette ();

extern const ColorGroup color_groups[palette_groups];

/* The filters, in the filter list's order (the command line's too): each
 * name's description is name_filter. */
#define QM_DECLARE_FILTER(name) extern const FilterDescription name##_filter;
QUILLMOOR_FILTER_LIST (QM_DECLARE_FILTER)
#undef QM_DECLARE_FILTER
#define QM_COUNT_FILTER(name) +1
constexpr int filter_count = 0 QUILLMOOR_FILTER_LIST (QM_COUNT_FILTER);
#undef QM_COUNT_FILTER
extern const FilterDescription *const filters[filter_count];

/* The procedure browser's text: the filter's help, then what the shading
 * settings and the palette arguments mean, each part put through translate
 * when one is given. */
std::string help_text (const FilterDescription &filter,
                       const char *(*translate) (const char *) = nullptr);

/* The description named name ("grass"), or null. */
const FilterDescription *find_filter (const char *name);
/* The setting of filter called name ("size"), or null. */
const Setting *find_setting (const FilterDescription &filter, const char *name);

/* ---- One render's settings ---------------------------------------------
 * A filter's settings, each held as its description's type says, and the
 * palette: what every host hands the render.  Starts from the
 * description's defaults and the default palette. */

constexpr int max_settings = 8;

class Settings
{
public:
  explicit Settings (const FilterDescription &filter);

  const FilterDescription &filter () const { return *filter_; }

  /* setting is one of filter ()'s settings. */
  double get (const Setting &setting) const;
  /* An integer setting takes value truncated toward zero (held within
   * gint32), a real one value in single precision (the infinity of its
   * sign beyond the float range). */
  void   set (const Setting &setting, double value);
  /* By the setting's name ("size"); false, and nothing changed, when the
   * filter has none of that name. */
  bool   get (const char *name, double *value) const;
  bool   set (const char *name, double value);

  Palette palette;

private:
  int index_of (const Setting &setting) const;

  union Value
  {
    gint32 integer;
    gfloat real;
  };

  const FilterDescription *filter_;
  Value                    values_[max_settings];
};

/* The same filter, every setting and the palette alike. */
bool operator== (const Settings &a, const Settings &b);
inline bool operator!= (const Settings &a, const Settings &b) { return ! (a == b); }

/* What the core's painter takes from the settings. */
Quillmoor_Shapes shapes_of (const Settings &settings);

/* Why the settings can paint nothing at all (N_(), for the user), or null:
 * a blob needs a stamp of at least one pixel. */
const char *why_nothing_paints (const Settings &settings);

/* ---- Checks of a description, at compile time -------------------------- */

constexpr bool
is_canonical_name (const char *name)
{
  if (*name == '\0')
    return false;
  for (; *name; ++name)
    if (! ((*name >= 'a' && *name <= 'z') || (*name >= '0' && *name <= '9')
           || *name == '-'))
      return false;
  return true;
}

/* Names fit, the settings fit a Settings, each dialog row is used once,
 * the shading's settings are the floats, defaults lie in both ranges, and
 * the accepted range reaches as high as the dialog's.  (It may start
 * higher: a blob of size 0 can never paint, and only the 2.10 dialog keeps
 * offering it.) */
template <std::size_t N>
constexpr bool
settings_sound (const Setting (&settings)[N])
{
  if (N > static_cast<std::size_t> (max_settings))
    return false;
  for (std::size_t row = 0; row < N; ++row)
    {
      int found = 0;
      for (const Setting &s : settings)
        found += s.dialog.row == static_cast<int> (row);
      if (found != 1)
        return false;
    }
  for (const Setting &s : settings)
    {
      if (! is_canonical_name (s.name))
        return false;
      const bool shading = s.feeds == Feeds::bright_scale
                           || s.feeds == Feeds::bright_offset;
      if (shading != (s.type == Type::real))
        return false;
      const Range d = s.dialog.range, a = s.accepted;
      if (! (d.lower <= s.default_value && s.default_value <= d.upper))
        return false;
      if (! (a.lower <= s.default_value && s.default_value <= a.upper
             && d.upper <= a.upper))
        return false;
    }
  return true;
}

} // namespace qm

#endif
