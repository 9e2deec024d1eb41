/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The records the GIMP 2.10 plug-ins keep: each filter's settings record,
 * stored whole in GIMP's data store with every field in the host's byte
 * order, and the companions beside it.  The layouts are fixed; the
 * settings records are read and written here only, as Settings. */
#ifndef QUILLMOOR_RECORDS_H
#define QUILLMOOR_RECORDS_H

#include <cstddef>
#include <cstring>
#include <type_traits>

#include <glib.h>

#include "quillmoor/quillmoor_colors.h"
#include "quillmoor_filters.h"

typedef struct
{
  gint32 image_id;
} PlugInImageVals;

typedef struct
{
  gint32 drawable_id;
} PlugInDrawableVals;

/* Stored as 4 bytes under each plug-in's UI key; nothing else reads it. */
typedef struct
{
  gboolean chain_active;
} PlugInUIVals;

static_assert (sizeof (PlugInUIVals) == 4, "the stored UI record is 4 bytes");

/* Each filter's settings in argument order, then the twelve palette
 * channels. */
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
static_assert (sizeof (QuillmoorColorVals) == QUILLMOOR_COLORS_SIZE
                 && QUILLMOOR_COLOR_CHANNELS == qm::palette_channels,
               "the palette record is the flag and the twelve channels");

namespace qm
{

/* A record field and the setting it holds, for the checks below and the
 * tests that hold each record against its description. */
struct RecordSlot
{
  const char *field;
  std::size_t offset;
  Type        type;
  const char *setting;  /* the description's name */
};

template <typename T>
constexpr Type
slot_type ()
{
  static_assert (std::is_same<T, gint32>::value || std::is_same<T, gfloat>::value,
                 "settings are 32-bit integers or floats");
  return std::is_same<T, gfloat>::value ? Type::real : Type::integer;
}

#define QM_SLOT(Record, member, setting_name)                                   \
  RecordSlot { #member, offsetof (Record, member),                              \
               slot_type<decltype (Record::member)> (), setting_name }

inline constexpr RecordSlot grass_slots[] = {
  QM_SLOT (QuillmoorGrassVals, grass_length, "length"),
  QM_SLOT (QuillmoorGrassVals, grass_thickness, "width"),
  QM_SLOT (QuillmoorGrassVals, grass_density, "density"),
  QM_SLOT (QuillmoorGrassVals, bright_scale, "bright-scale"),
  QM_SLOT (QuillmoorGrassVals, bright_offset, "bright-offset"),
};
inline constexpr RecordSlot sprawl_slots[] = {
  QM_SLOT (QuillmoorSprawlVals, density_of_sprawls, "density"),
  QM_SLOT (QuillmoorSprawlVals, size_of_sprawl, "size"),
  QM_SLOT (QuillmoorSprawlVals, bright_scale, "bright-scale"),
  QM_SLOT (QuillmoorSprawlVals, bright_offset, "bright-offset"),
};
inline constexpr RecordSlot blob_slots[] = {
  QM_SLOT (QuillmoorBlobVals, density_of_blobs, "density"),
  QM_SLOT (QuillmoorBlobVals, size_of_blob, "size"),
  QM_SLOT (QuillmoorBlobVals, bright_scale, "bright-scale"),
  QM_SLOT (QuillmoorBlobVals, bright_offset, "bright-offset"),
};
#undef QM_SLOT

/* Every setting one 4-byte slot, in argument order from the first byte,
 * the palette after the last, its channels in the palette's order. */
template <typename Record, std::size_t N>
constexpr bool
layout_matches (const RecordSlot (&slots)[N])
{
  for (std::size_t i = 0; i < N; ++i)
    if (slots[i].offset != 4 * i)
      return false;
  return sizeof (Record) == 4 * (N + palette_channels)
         && offsetof (Record, bgcolor_red) == 4 * N
         && offsetof (Record, color3_blue) == 4 * (N + palette_channels - 1);
}
static_assert (layout_matches<QuillmoorGrassVals> (grass_slots),
               "the Grass settings are the record's slots in order");
static_assert (layout_matches<QuillmoorSprawlVals> (sprawl_slots),
               "the Sprawl settings are the record's slots in order");
static_assert (layout_matches<QuillmoorBlobVals> (blob_slots),
               "the Blob settings are the record's slots in order");
static_assert (offsetof (QuillmoorColorVals, bgcolor_red) == 4
                 && offsetof (QuillmoorColorVals, color3_blue) == 4 * palette_channels,
               "the palette channels in the order of the palette record");

/* The description of a settings record, known from its type. */
inline const FilterDescription &description_of (const QuillmoorGrassVals *) { return grass_filter; }
inline const FilterDescription &description_of (const QuillmoorSprawlVals *) { return sprawl_filter; }
inline const FilterDescription &description_of (const QuillmoorBlobVals *) { return blob_filter; }

/* ---- A record of filter, as bytes: by the layout checked above -------- */

inline std::size_t
record_size (const FilterDescription &filter)
{
  return 4 * (filter.n_settings + palette_channels);
}

/* Setting i's slot. */
inline void *
record_slot (const FilterDescription &filter, void *record, int i)
{
  g_assert (i >= 0 && i < filter.n_settings);
  return static_cast<guchar *> (record) + 4 * i;
}

/* The twelve palette channels: the last slots. */
inline gint32 *
record_channels (const FilterDescription &filter, void *record)
{
  return reinterpret_cast<gint32 *> (static_cast<guchar *> (record) + 4 * filter.n_settings);
}
inline const gint32 *
record_channels (const FilterDescription &filter, const void *record)
{
  return record_channels (filter, const_cast<void *> (record));
}

inline double
record_setting (const FilterDescription &filter, const void *record, int i)
{
  const void *at = record_slot (filter, const_cast<void *> (record), i);
  if (filter.settings[i].type == Type::real)
    {
      gfloat v;
      std::memcpy (&v, at, sizeof v);
      return v;
    }
  gint32 v;
  std::memcpy (&v, at, sizeof v);
  return v;
}

/* A record's settings; a channel keeps its low 8 bits, as the filters
 * always painted it. */
inline Settings
settings_of_record (const FilterDescription &filter, const void *record)
{
  Settings s (filter);
  for (int i = 0; i < filter.n_settings; ++i)
    s.set (filter.settings[i], record_setting (filter, record, i));
  const gint32 *channels = record_channels (filter, record);
  for (int i = 0; i < palette_channels; ++i)
    s.palette.set_channel (i, static_cast<guint8> (channels[i]));
  return s;
}

/* Writes settings into a record of its filter. */
inline void
record_of_settings (const Settings &s, void *record)
{
  const FilterDescription &filter = s.filter ();
  for (int i = 0; i < filter.n_settings; ++i)
    {
      const Setting &setting = filter.settings[i];
      void *at = record_slot (filter, record, i);
      if (setting.type == Type::real)
        {
          const gfloat v = static_cast<gfloat> (s.get (setting));
          std::memcpy (at, &v, sizeof v);
        }
      else
        {
          const gint32 v = static_cast<gint32> (s.get (setting));
          std::memcpy (at, &v, sizeof v);
        }
    }
  gint32 *channels = record_channels (filter, record);
  for (int i = 0; i < palette_channels; ++i)
    channels[i] = s.palette.channel (i);
}

/* The typed forms, the description known from the record. */
template <typename Record>
Settings
settings_of_record (const Record &record)
{
  return settings_of_record (description_of (&record), &record);
}

template <typename Record>
Record
record_of_settings (const Settings &s)
{
  Record r;
  g_assert (&s.filter () == &description_of (&r));
  record_of_settings (s, &r);
  return r;
}

} // namespace qm

#endif
