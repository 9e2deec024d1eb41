/* SPDX-License-Identifier: GPL-3.0-or-later */
/* What the hosts read from a description: each setting reaches the pattern
 * parameter or shading value it names, and a record is read and written
 * through its fields. */
#include <gtest/gtest.h>

#include <cstring>

#include "quillmoor_render.h"

namespace
{

TEST (Descriptions, EachSettingFeedsWhatItSays)
{
  for (const qm::FilterDescription *filter : qm::filters)
    {
      SCOPED_TRACE (filter->name);
      QuillmoorAnyVals vals;
      qm::set_defaults (*filter, &vals);
      /* A distinct value in every setting: 11, 12, ... */
      for (gint i = 0; i < filter->n_settings; ++i)
        qm::set_setting (filter->settings[i], &vals, 11 + i);
      const Quillmoor_Shapes shapes = qm::shapes_of (*filter, &vals);
      const qm::Look look = qm::look_of (*filter, &vals);
      EXPECT_EQ (shapes.pattern, filter->pattern);
      for (gint i = 0; i < filter->n_settings; ++i)
        {
          const qm::Setting &s = filter->settings[i];
          SCOPED_TRACE (s.name);
          const double want = 11 + i;
          switch (s.feeds)
            {
            case qm::Feeds::density:       EXPECT_EQ (shapes.density, want);   break;
            case qm::Feeds::length:        EXPECT_EQ (shapes.length, want);    break;
            case qm::Feeds::thickness:     EXPECT_EQ (shapes.thickness, want); break;
            case qm::Feeds::size:          EXPECT_EQ (shapes.size, want);      break;
            case qm::Feeds::bright_scale:  EXPECT_EQ (look.scale, want);       break;
            case qm::Feeds::bright_offset: EXPECT_EQ (look.offset, want);      break;
            }
        }
    }
}

TEST (Descriptions, PaletteIsTheRecordsLastSlots)
{
  for (const qm::FilterDescription *filter : qm::filters)
    {
      SCOPED_TRACE (filter->name);
      QuillmoorAnyVals vals;
      std::memset (&vals, 0, sizeof vals);
      qm::set_defaults (*filter, &vals);
      gint32 *channels = qm::color_slots (*filter, &vals);
      for (int i = 0; i < qm::palette_channels; ++i)
        EXPECT_EQ (channels[i], qm::palette[i].default_value);
      channels[0] = 1, channels[4] = 2, channels[8] = 3, channels[9] = 4;
      const qm::Look look = qm::look_of (*filter, &vals);
      EXPECT_EQ (look.palette[0].red, 1);
      EXPECT_EQ (look.palette[1].green, 2);
      EXPECT_EQ (look.palette[2].blue, 3);
      EXPECT_EQ (look.palette[3].red, 4);
    }
}

TEST (Descriptions, SettingsKeepTheirStoredBytes)
{
  /* Floats in single precision, integers truncated, as the plug-ins'
   * records hold them. */
  QuillmoorBlobVals vals;
  qm::set_defaults (qm::blob_filter, &vals);
  const guchar offset_bytes[4] = { 0xCD, 0xCC, 0xCC, 0x3D };
  EXPECT_EQ (0, std::memcmp (&vals.bright_offset, offset_bytes, 4));
  qm::set_setting (*qm::find_setting (qm::blob_filter, "density"), &vals, -7.9);
  EXPECT_EQ (vals.density_of_blobs, -7);
  EXPECT_EQ (qm::get_setting (*qm::find_setting (qm::blob_filter, "bright-offset"), &vals),
             (double) 0.1f);
}

TEST (Descriptions, FoundByName)
{
  EXPECT_EQ (qm::find_filter ("sprawl"), &qm::sprawl_filter);
  EXPECT_EQ (qm::find_filter ("Sprawl"), nullptr);
  EXPECT_EQ (qm::find_setting (qm::grass_filter, "size"), nullptr);
  EXPECT_STREQ (qm::find_setting (qm::grass_filter, "width")->field, "grass_thickness");
}

} // namespace

/* A request set up with its defaults paints what the Grass filter does
 * with its own: the defaults are said once, in the filter's description. */
TEST (Descriptions, RequestDefaultsAreGrasssDefaults)
{
  Quillmoor_Request request;
  quillmoor_request_init (&request);
  QuillmoorAnyVals vals;
  qm::set_defaults (qm::grass_filter, &vals);
  const Quillmoor_Shapes want = qm::shapes_of (qm::grass_filter, &vals);
  EXPECT_EQ (request.shapes.pattern, want.pattern);
  EXPECT_EQ (request.shapes.density, want.density);
  EXPECT_EQ (request.shapes.length, want.length);
  EXPECT_EQ (request.shapes.thickness, want.thickness);
}
