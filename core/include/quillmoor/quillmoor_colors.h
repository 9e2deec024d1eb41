/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The palette record shared by the four plug-ins through the host's data store. */
#ifndef QUILLMOOR_COLORS_H
#define QUILLMOOR_COLORS_H

#include <glib.h>

G_BEGIN_DECLS

#define QUILLMOOR_COLORS_KEY "quillmoor_colors"

/* The twelve palette channels, in the order every record that carries a
 * palette keeps them: last, after its own fields. */
#define QUILLMOOR_COLOR_FIELDS \
  gint32 bgcolor_red;          \
  gint32 bgcolor_green;        \
  gint32 bgcolor_blue;         \
  gint32 color1_red;           \
  gint32 color1_green;         \
  gint32 color1_blue;          \
  gint32 color2_red;           \
  gint32 color2_green;         \
  gint32 color2_blue;          \
  gint32 color3_red;           \
  gint32 color3_green;         \
  gint32 color3_blue;

/* Stored whole as 52 bytes: the flag, then background, colour 1, colour 2
 * and colour 3, each as red, green, blue, in the host's byte order. */
typedef struct
{
  gint32 custom_colors;
  QUILLMOOR_COLOR_FIELDS
} QuillmoorColorVals;

#define QUILLMOOR_COLORS_SIZE 52
#define QUILLMOOR_COLOR_CHANNELS 12

G_END_DECLS

#ifdef __cplusplus
static_assert (sizeof (QuillmoorColorVals) == QUILLMOOR_COLORS_SIZE,
               "the stored palette record is 52 bytes");
#endif

#endif /* QUILLMOOR_COLORS_H */
