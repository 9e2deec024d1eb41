/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Each Quillmoor filter described once, as data every host reads: the GIMP
 * 2.10 plug-ins, the GIMP 3 plug-ins, quillmoor-render and the benchmarks.
 * GLib and the core only; nothing here talks to a host. */
#ifndef QUILLMOOR_FILTERS_H
#define QUILLMOOR_FILTERS_H

#include <cstddef>
#include <string>
#include <type_traits>

#include <glib.h>

#include "quillmoor/quillmoor.h"
#include "quillmoor/quillmoor_colors.h"
#include "quillmoor_filter_list.h"

/* Marks a text for translation where it is declared; the host translates
 * it where it shows it. */
#ifndef N_
#define N_(String) (String)
#endif

/* ---- The settings records ---------------------------------------------
 * Stored whole in GIMP's data store, each field in the host's byte order:
 * the filter's own settings in argument order, then the twelve palette
 * channels.  The layouts are fixed; each description checks its record at
 * compile time. */

typedef struct
{
  gint32 grass_length;
  gint32 grass_thickness;
  gint32 grass_density;
  gfloat bright_scale;
  gfloat bright_offset;
  QUILLMOOR_COLOR_FIELDS
} QuillmoorGrassVals;

typedef struct
{
  gint32 density_of_sprawls;
  gint32 size_of_sprawl;
  gfloat bright_scale;
  gfloat bright_offset;
  QUILLMOOR_COLOR_FIELDS
} QuillmoorSprawlVals;

typedef struct
{
  gint32 density_of_blobs;
  gint32 size_of_blob;
  gfloat bright_scale;
  gfloat bright_offset;
  QUILLMOOR_COLOR_FIELDS
} QuillmoorBlobVals;

static_assert (sizeof (QuillmoorGrassVals) == 68, "the stored Grass record is 68 bytes");
static_assert (sizeof (QuillmoorSprawlVals) == 64, "the stored Sprawl record is 64 bytes");
static_assert (sizeof (QuillmoorBlobVals) == 64, "the stored Blob record is 64 bytes");

/* Room for any filter's record. */
typedef union
{
  QuillmoorGrassVals  grass;
  QuillmoorSprawlVals sprawl;
  QuillmoorBlobVals   blob;
} QuillmoorAnyVals;

namespace qm
{

enum class Type
{
  integer,  /* gint32; a GIMP 2.10 INT32 argument */
  real      /* gfloat; a GIMP 2.10 FLOAT argument, narrowed from double */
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
  int    row;     /* rows need not follow the record's order */
  Range  range;
  double step;
  double page;
  int    digits;
};

struct Setting
{
  /* The record field, filled in by QM_FIELD from the field itself. */
  const char *field;
  std::size_t offset;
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

template <typename T>
constexpr Type
type_of ()
{
  static_assert (std::is_same<T, gint32>::value || std::is_same<T, gfloat>::value,
                 "settings are 32-bit integers or floats");
  return std::is_same<T, gfloat>::value ? Type::real : Type::integer;
}

/* The record field a setting stands for, so that its name, offset and type
 * cannot disagree with the record. */
#define QM_FIELD(Record, member)                                  \
  .field = #member, .offset = offsetof (Record, member),          \
  .type = qm::type_of<decltype (Record::member)> ()

/* The shading's two settings, which every filter has under the same names
 * and texts; only their defaults and the 2.10 dialog's rows and ranges
 * differ. */
struct ShadingSetting
{
  double default_value;
  int    row;
  Range  range;
};

template <typename Record>
constexpr Setting
bright_scale_setting (ShadingSetting own)
{
  return { QM_FIELD (Record, bright_scale),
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

template <typename Record>
constexpr Setting
bright_offset_setting (ShadingSetting own)
{
  return { QM_FIELD (Record, bright_offset),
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
  const Setting    *settings;  /* in record and argument order */
  int               n_settings;
  std::size_t       record_size;
};

/* ---- The palette --------------------------------------------------------
 * Twelve channels, the last slots of every filter's record and the palette
 * record's fields after its flag. */

struct Channel
{
  /* The palette record's field, filled in by QM_CHANNEL; the name is also
   * GIMP 2.10's argument description. */
  const char *field;
  std::size_t offset;
  const char *arg_name;  /* "BGColor_Red" */
  gint32      default_value;
};

#define QM_CHANNEL(member) \
  .field = #member, .offset = offsetof (QuillmoorColorVals, member)

/* Background, then the three pattern colours. */
struct ColorGroup
{
  const char *name;      /* [-a-z0-9]: "bg", "color1" ... */
  const char *summary;   /* untranslated one line */
};

constexpr int palette_channels = QUILLMOOR_COLOR_CHANNELS;
constexpr int palette_groups = 4;

/* The palette every filter paints with until the user picks another. */
inline constexpr Channel palette[palette_channels] = {
  { QM_CHANNEL (bgcolor_red), .arg_name = "BGColor_Red", .default_value = 102 },
  { QM_CHANNEL (bgcolor_green), .arg_name = "BGColor_Green", .default_value = 51 },
  { QM_CHANNEL (bgcolor_blue), .arg_name = "BGColor_Blue", .default_value = 0 },
  { QM_CHANNEL (color1_red), .arg_name = "Color1_Red", .default_value = 153 },
  { QM_CHANNEL (color1_green), .arg_name = "Color1_Green", .default_value = 153 },
  { QM_CHANNEL (color1_blue), .arg_name = "Color1_Blue", .default_value = 102 },
  { QM_CHANNEL (color2_red), .arg_name = "Color2_Red", .default_value = 51 },
  { QM_CHANNEL (color2_green), .arg_name = "Color2_Green", .default_value = 102 },
  { QM_CHANNEL (color2_blue), .arg_name = "Color2_Blue", .default_value = 0 },
  { QM_CHANNEL (color3_red), .arg_name = "Color3_Red", .default_value = 0 },
  { QM_CHANNEL (color3_green), .arg_name = "Color3_Green", .default_value = 0 },
  { QM_CHANNEL (color3_blue), .arg_name = "Color3_Blue", .default_value = 0 },
};

constexpr bool
channels_in_record_order ()
{
  for (int i = 0; i < palette_channels; ++i)
    if (palette[i].offset != sizeof (gint32) * (i + 1))
      return false;
  return true;
}
static_assert (channels_in_record_order (),
               "the palette channels in the order of the palette record");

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

/* The description of a settings record, known from its type. */
inline const FilterDescription &description_of (const QuillmoorGrassVals *) { return grass_filter; }
inline const FilterDescription &description_of (const QuillmoorSprawlVals *) { return sprawl_filter; }
inline const FilterDescription &description_of (const QuillmoorBlobVals *) { return blob_filter; }

/* The procedure browser's text: the filter's help, then what the shading
 * settings and the palette arguments mean, each part put through translate
 * when one is given. */
std::string help_text (const FilterDescription &filter,
                       const char *(*translate) (const char *) = nullptr);

/* The description named name ("grass"), or null. */
const FilterDescription *find_filter (const char *name);
/* The setting of filter called name ("size"), or null. */
const Setting *find_setting (const FilterDescription &filter, const char *name);

/* ---- Reading and writing a record through its description ------------- */

double get_setting (const Setting &setting, const void *vals);
/* An integer setting takes value truncated toward zero, a real one value
 * in single precision. */
void   set_setting (const Setting &setting, void *vals, double value);

/* Fills a record with the filter's defaults and the default palette. */
void   set_defaults (const FilterDescription &filter, void *vals);

/* The twelve palette channels of a record: its last slots. */
gint32       *color_slots (const FilterDescription &filter, void *vals);
const gint32 *color_slots (const FilterDescription &filter, const void *vals);

/* What the core's painter takes from a record. */
Quillmoor_Shapes shapes_of (const FilterDescription &filter, const void *vals);

/* Why a record can paint nothing at all (N_(), for the user), or null: a
 * blob needs a stamp of at least one pixel. */
const char *why_nothing_paints (const FilterDescription &filter,
                                const void *vals);

/* ---- Checks of a description against its record, at compile time ----- */

/* Every setting one 4-byte slot, in record order from the first byte, the
 * palette after the last, and each dialog row used once. */
template <std::size_t N>
constexpr bool
layout_matches (const Setting (&settings)[N], std::size_t record_size)
{
  for (std::size_t i = 0; i < N; ++i)
    {
      if (settings[i].offset != 4 * i)
        return false;
      bool row_found = false;
      for (std::size_t j = 0; j < N; ++j)
        if (settings[j].dialog.row == static_cast<int> (i))
          {
            if (row_found)
              return false;
            row_found = true;
          }
      if (! row_found)
        return false;
    }
  return record_size == 4 * (N + palette_channels);
}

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

/* Names fit, the shading's settings are the floats, defaults lie in both
 * ranges, and the accepted range reaches
 * as high as the dialog's.  (It may start higher: a blob of size 0 can
 * never paint, and only the 2.10 dialog keeps offering it.) */
template <std::size_t N>
constexpr bool
settings_sound (const Setting (&settings)[N])
{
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
