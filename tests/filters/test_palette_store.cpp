/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The shared palette's store: what this build writes, what earlier GIMP 3
 * builds wrote and what a later one may write are read; anything else
 * leaves the palette as it was. */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "palette_store.h"

namespace
{

// Pins the bytes that encode_palette_store writes and the layouts that decode_palette_store
// accepts. The same palette, desert, is put into each good layout, and the bad ones are mostly
// good ones with a single thing spoilt. Decoding starts from the default palette, so success must
// replace it with desert and refusal must leave it whole; desert therefore has to differ from the
// defaults.
const guint8 desert[qm::palette_channels] = { 200, 175, 130, 225, 205, 160,
                                              160, 120, 80,  100, 75,  50 };

qm::Palette
palette_of (const guint8 *channels)
{
  qm::Palette p {};
  for (int i = 0; i < qm::palette_channels; ++i)
    p.set_channel (i, channels[i]);
  return p;
}

/* The unversioned record: a flag and twelve gint32 in the host's order. */
std::vector<guint8>
old_record (gint32 flag, const gint32 *channels)
{
  // Thirteen gint32 make 52 bytes, and an array has no padding, so its bytes are the record
  // exactly.
  gint32 record[1 + qm::palette_channels];
  record[0] = flag;
  std::memcpy (record + 1, channels, sizeof (gint32) * qm::palette_channels);
  const auto *bytes = reinterpret_cast<const guint8 *> (record);
  return std::vector<guint8> (bytes, bytes + sizeof record);
}

// Widens the byte channels to gint32. The flag counts as set when it isn't zero: the tests below
// expect 1 and -5 to be read and 0 to be refused.
std::vector<guint8>
old_desert (gint32 flag = 1)
{
  gint32 channels[qm::palette_channels];
  for (int i = 0; i < qm::palette_channels; ++i)
    channels[i] = desert[i];
  return old_record (flag, channels);
}

TEST (PaletteStore, WritesTheMagicTheVersionAndTheChannels)
{
  const std::vector<guint8> bytes = qm::encode_palette_store (palette_of (desert));
  // Four bytes of magic, one of version and twelve channels: 17 bytes.
  const std::vector<guint8> want = { 'Q', 'M', 'P', 'L', 1, 200, 175, 130, 225, 205, 160,
                                     160, 120, 80, 100, 75, 50 };
  EXPECT_EQ (bytes, want);
  EXPECT_EQ (bytes.size (), qm::palette_store_v1_size);
}

TEST (PaletteStore, ReadsEveryLayoutThatHoldsAPalette)
{
  std::vector<guint8> later = qm::encode_palette_store (palette_of (desert));
  // Byte 4, right after the magic, is the version.
  later[4] = 2;
  /* What a later version may have added after version 1's fields. */
  later.insert (later.end (), { 'n', 'a', 'm', 'e', 0, 7, 7, 7 });
  std::vector<guint8> later_52 (later);
  // Padded to the old record's length, so size alone can't tell the two apart and the magic has to
  // decide.
  later_52.resize (qm::palette_store_old_size, 0xee);
  const struct
  {
    const char          *what;
    std::vector<guint8>  bytes;
  } cases[] = {
    { "version 1", qm::encode_palette_store (palette_of (desert)) },
    { "an older build's record", old_desert () },
    { "an older record flagged otherwise than 1", old_desert (-5) },
    { "a later version", later },
    { "a later version as long as the old record", later_52 },
  };
  for (const auto &c : cases)
    {
      qm::Palette got = qm::default_palette ();
      EXPECT_TRUE (qm::decode_palette_store (c.bytes.data (), c.bytes.size (), &got)) << c.what;
      EXPECT_EQ (got, palette_of (desert)) << c.what;
    }
}

TEST (PaletteStore, RefusesWhatHoldsNoPalette)
{
  const std::vector<guint8> v1 = qm::encode_palette_store (palette_of (desert));
  std::vector<guint8> truncated (v1.begin (), v1.end () - 1);
  std::vector<guint8> version_0 (v1);
  version_0[4] = 0;
  std::vector<guint8> other_magic (v1);
  other_magic[3] = 'X';
  // The other channels stay at a valid 0, so only the one spoilt value can cause the refusal.
  gint32 out_of_range[qm::palette_channels] = { 0 };
  // The first value too large for a byte; a plain cast would turn it into 0 and hide it.
  out_of_range[7] = 256;
  gint32 negative[qm::palette_channels] = { 0 };
  negative[11] = -1;
  // The old layout must match its length exactly, 51 and 53 bytes both being refused, whereas a
  // later version may grow.
  std::vector<guint8> old_short = old_desert ();
  old_short.pop_back ();
  std::vector<guint8> old_long = old_desert ();
  old_long.push_back (0);
  const struct
  {
    const char          *what;
    std::vector<guint8>  bytes;
  } cases[] = {
    { "nothing", {} },
    { "the magic alone", { 'Q', 'M', 'P', 'L' } },
    { "version 1 cut short", truncated },
    { "version 0", version_0 },
    { "another magic", other_magic },
    { "garbage", std::vector<guint8> (17, 0x5a) },
    { "an old record without its flag", old_desert (0) },
    { "an old record with a channel above 255", old_record (1, out_of_range) },
    { "an old record with a negative channel", old_record (1, negative) },
    { "an old record cut short", old_short },
    { "an old record with a byte more", old_long },
  };
  for (const auto &c : cases)
    {
      qm::Palette got = qm::default_palette ();
      EXPECT_FALSE (qm::decode_palette_store (c.bytes.data (), c.bytes.size (), &got)) << c.what;
      // The bad channels sit at indexes 7 and 11, so a decoder that stored channels while still
      // checking them would leave a half-changed palette here.
      EXPECT_EQ (got, qm::default_palette ()) << c.what;
    }
  qm::Palette got = qm::default_palette ();
  // The length is that of a valid version 1 store, so the null pointer itself must be what is
  // refused.
  EXPECT_FALSE (qm::decode_palette_store (nullptr, 17, &got));
}

} // namespace
