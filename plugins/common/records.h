/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The companion records every Quillmoor plug-in keeps beside its settings. */
#ifndef QUILLMOOR_RECORDS_H
#define QUILLMOOR_RECORDS_H

#include <glib.h>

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

#endif
