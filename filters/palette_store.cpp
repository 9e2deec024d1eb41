/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "palette_store.h"

#include <cstring>

namespace qm
{

// Turns a palette into stored bytes and back. Encoding writes only the versioned layout: 4 bytes
// of magic, 1 of version and 12 channels, 17 in all. Decoding looks for the magic first and falls
// back on the exact size of 52 bytes, as the older record bears no mark.
std::vector<guint8>
encode_palette_store (const Palette &colors)
{
  std::vector<guint8> bytes (std::begin (palette_store_magic), std::end (palette_store_magic));
  bytes.push_back (palette_store_version);
  for (int i = 0; i < palette_channels; ++i)
    bytes.push_back (colors.channel (i));
  return bytes;
}

bool
decode_palette_store (const void *data, gsize size, Palette *into)
{
  if (! data)
    return false;
  const auto *bytes = static_cast<const guint8 *> (data);
  // Filled apart from into, so a record refused at a late channel leaves the caller's palette
  // untouched.
  Palette read {};
  if (size >= sizeof palette_store_magic
      && std::memcmp (bytes, palette_store_magic, sizeof palette_store_magic) == 0)
    {
      const guint8 version = bytes[sizeof palette_store_magic];
      if (version < 1 || size < palette_store_v1_size)
        return false;
      const guint8 *channels = bytes + sizeof palette_store_magic + 1;
      for (int i = 0; i < palette_channels; ++i)
        read.set_channel (i, channels[i]);
    }
  else if (size == palette_store_old_size)
    {
      gint32 record[1 + palette_channels];
      std::memcpy (record, bytes, sizeof record);
      if (record[0] == 0)
        return false;
      for (int i = 0; i < palette_channels; ++i)
        {
          const gint32 v = record[1 + i];
          // Tested before the cast, which would turn 256 into 0.
          if (v < 0 || v > 255)
            return false;
          read.set_channel (i, static_cast<guint8> (v));
        }
    }
  else
    return false;
  *into = read;
  return true;
}

} // namespace qm
