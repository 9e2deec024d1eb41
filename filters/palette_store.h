/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The shared palette as GIMP 3's Assign Colors stores it, in a global
 * parasite: a versioned layout whose fields are only ever appended, so any
 * build reads what a later one wrote, and the unversioned GIMP 2.10 palette
 * record that earlier GIMP 3 builds wrote, still in users' parasiterc. */
#ifndef QUILLMOOR_PALETTE_STORE_H
#define QUILLMOOR_PALETTE_STORE_H

#include <vector>

#include <glib.h>

#include "quillmoor_filters.h"

namespace qm
{

/* Version 1: the magic, the version byte, then the twelve channels in the
 * palette's order, one byte each.  A later version keeps these bytes and
 * adds its own after them. */
constexpr guint8 palette_store_magic[4] = { 'Q', 'M', 'P', 'L' };
constexpr guint8 palette_store_version = 1;
constexpr gsize  palette_store_v1_size = sizeof palette_store_magic + 1 + palette_channels;

/* The older layout: a gint32 flag (non-zero: a palette was chosen), then
 * the twelve channels as gint32, all in the host's byte order. */
constexpr gsize  palette_store_old_size = 4 * (1 + palette_channels);

std::vector<guint8> encode_palette_store (const Palette &colors);

/* The palette size bytes at data hold, in either layout; false, with
 * into untouched, for data that holds none: too short, of another
 * layout or version 0, an old record without its flag or with a channel
 * outside 0 to 255. */
bool decode_palette_store (const void *data, gsize size, Palette *into);

} // namespace qm

#endif
