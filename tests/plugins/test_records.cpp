/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The GIMP 2.10 settings records against the descriptions: each field is
 * the setting of its slot, and a record and its Settings carry the same
 * values both ways, byte for byte. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "records.h"

namespace
{

// N is deduced from the slot array, so a table whose length differs from the description's is
// caught by the count check. The trace adds the filter's name to each failure, and the slot's
// field name tells which entry disagrees.
template <std::size_t N>
void
expect_slots_are_settings (const qm::FilterDescription &filter,
                           const qm::RecordSlot (&slots)[N], std::size_t size)
{
  SCOPED_TRACE (filter.name);
  // Fatal because the loop indexes filter.settings up to N. The return leaves only this helper, so
  // the caller still checks its remaining filters.
  ASSERT_EQ (static_cast<std::size_t> (filter.n_settings), N);
  EXPECT_EQ (qm::record_size (filter), size);
  for (std::size_t i = 0; i < N; ++i)
    {
      EXPECT_STREQ (slots[i].setting, filter.settings[i].name) << slots[i].field;
      EXPECT_EQ (slots[i].type, filter.settings[i].type) << slots[i].field;
    }
}

TEST (Records, EachSlotHoldsItsDescriptionsSetting)
{
  expect_slots_are_settings (qm::grass_filter, qm::grass_slots, sizeof (QuillmoorGrassVals));
  expect_slots_are_settings (qm::sprawl_filter, qm::sprawl_slots, sizeof (QuillmoorSprawlVals));
  expect_slots_are_settings (qm::blob_filter, qm::blob_slots, sizeof (QuillmoorBlobVals));
}

TEST (Records, DefaultsAreTheStoredBytes)
{
  const QuillmoorBlobVals blob = qm::record_of_settings<QuillmoorBlobVals> (
    qm::Settings (qm::blob_filter));
  const gint32 want_ints[2] = { 40, 40 };
  EXPECT_EQ (0, std::memcmp (&blob, want_ints, sizeof want_ints));
  // The float nearest 0.1 has the bits 0x3DCCCCCD, listed here lowest byte first, so the
  // comparison holds on a little-endian machine.
  const guchar offset_bytes[4] = { 0xCD, 0xCC, 0xCC, 0x3D };  /* 0.1f */
  EXPECT_EQ (0, std::memcmp (&blob.bright_offset, offset_bytes, 4));
  EXPECT_EQ (blob.bright_scale, 0.5f);
  // Walks on from the first channel field as if it began an array: the channels must lie next to
  // each other, as gint32, in palette order.
  const gint32 *channels = &blob.bgcolor_red;
  for (int i = 0; i < qm::palette_channels; ++i)
    EXPECT_EQ (channels[i], qm::palette[i].default_value);

  const QuillmoorGrassVals grass = qm::record_of_settings<QuillmoorGrassVals> (
    qm::Settings (qm::grass_filter));
  EXPECT_EQ (grass.grass_length, 30);
  EXPECT_EQ (grass.grass_thickness, 3);
  EXPECT_EQ (grass.grass_density, 20);
}

TEST (Records, ARecordAndItsSettingsCarryTheSameValues)
{
  QuillmoorGrassVals r = qm::record_of_settings<QuillmoorGrassVals> (
    qm::Settings (qm::grass_filter));
  r.grass_length = 77;
  // Negative on purpose: the conversion must carry -3 through without clamping it.
  r.grass_thickness = -3;
  r.grass_density = 1000;
  r.bright_scale = 2.75f;
  r.bright_offset = -0.3f;
  r.color2_green = 250;
  const qm::Settings s = qm::settings_of_record (r);
  EXPECT_EQ (&s.filter (), &qm::grass_filter);
  const Quillmoor_Shapes shapes = qm::shapes_of (s);
  EXPECT_EQ (shapes.length, 77);
  EXPECT_EQ (shapes.thickness, -3);
  EXPECT_EQ (shapes.density, 1000);
  double v = 0;
  ASSERT_TRUE (s.get ("bright-offset", &v));
  // The record holds a float, and -0.3f widened to double is not the double -0.3, so the expected
  // value takes the same path.
  EXPECT_EQ (v, (double) -0.3f);
  EXPECT_EQ (s.palette.colors[2].green, 250);
  const QuillmoorGrassVals back = qm::record_of_settings<QuillmoorGrassVals> (s);
  EXPECT_EQ (0, std::memcmp (&back, &r, sizeof r));
}

TEST (Records, AChannelKeepsItsLowEightBits)
{
  /* A 2.10 script may send any integer; the filters always painted its
   * low byte. */
  QuillmoorSprawlVals r = qm::record_of_settings<QuillmoorSprawlVals> (
    qm::Settings (qm::sprawl_filter));
  r.bgcolor_red = 300;
  r.color3_blue = -1;
  const qm::Settings s = qm::settings_of_record (r);
  // 300 is 256 + 44, so 44 remains; -1 has all bits set and gives 255.
  EXPECT_EQ (s.palette.colors[0].red, 300 & 0xff);
  EXPECT_EQ (s.palette.colors[3].blue, 0xff);
}

TEST (Records, SettingsWrittenByDescriptionMatchTheFields)
{
  qm::Settings s (qm::sprawl_filter);
  // Conversion to an integer field drops the fraction towards zero: -7.9 becomes -7, not -8.
  s.set ("density", -7.9);
  s.set ("size", 12);
  // Channels count three to a colour: 5 = 1 * 3 + 2, the blue of colour 1.
  s.palette.set_channel (5, 9);
  QuillmoorSprawlVals r;
  // A non-zero fill, so that a checked field the conversion failed to write would not pass by
  // chance.
  std::memset (&r, 0xaa, sizeof r);
  qm::record_of_settings (s, &r);
  EXPECT_EQ (r.density_of_sprawls, -7);
  EXPECT_EQ (r.size_of_sprawl, 12);
  EXPECT_EQ (r.color1_blue, 9);
  EXPECT_EQ (qm::record_setting (qm::sprawl_filter, &r, 1), 12);
  EXPECT_EQ (qm::record_channels (qm::sprawl_filter, &r), &r.bgcolor_red);
}

} // namespace
