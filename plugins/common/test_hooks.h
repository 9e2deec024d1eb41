/* SPDX-License-Identifier: GPL-3.0-or-later */
/* What the GIMP 2.10 plug-ins log for the tests that drive them, when
 * G_MESSAGES_DEBUG names Quillmoor, and the knobs those tests turn: all in
 * one place. */
#ifndef QUILLMOOR_TEST_HOOKS_H
#define QUILLMOOR_TEST_HOOKS_H

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

namespace qm
{

/* When G_MESSAGES_DEBUG names Quillmoor, for the tests that compare what
 * the preview shows with what was painted for it: the view and where the
 * preview's drawing area lies in its window (the area shows the view
 * centred in it); and, when QUILLMOOR_PREVIEW_DUMP names a file, the
 * shown pixels, written there. */
void log_preview (GimpPreview *preview, const guchar *shown, gint x, gint y, gint width,
                  gint height, guint bpp);

} // namespace qm

#endif
