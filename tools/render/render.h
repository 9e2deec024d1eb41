/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The filters' render over a plain pixel buffer. */
#ifndef QUILLMOOR_RENDER_RENDER_H
#define QUILLMOOR_RENDER_RENDER_H

#include <functional>
#include <vector>

#include "quillmoor_filters.h"

namespace qmr
{

/* One filter's settings, as its plug-in paints them, and the command
 * line's own. */
struct Settings
{
  qm::Settings values { qm::blob_filter };
  /* The side of the squares the pattern is laid out on; 1 for none. */
  gint         pixel = 1;

  const qm::FilterDescription &filter () const { return values.filter (); }
};

/* The settings a filter starts from before any option changes them. */
Settings default_settings (const qm::FilterDescription &filter);

/* Source rows first to first + count - 1 put into rows. */
using RowReader = std::function<void (gint first, gint count, guchar *rows)>;

/* Paints the pattern over width x height pixels of bpp (3 or 4) bytes, rows
 * packed, exactly as the plug-in paints its region: same steps in the same
 * order, so the same seed gives the same bytes.  Bytes after the third of a
 * pixel are kept.  false when memory ran out or the generator refused; the
 * buffer is then unchanged.  With tile the pattern repeats without a
 * seam.  With read, the pixels are put in place by read band by band, in
 * order, while the pattern, which does not need them, is painted beside;
 * painting stops, and the render fails, once *stop (when given) is
 * non-zero. */
bool render_pattern (const Settings &settings, guint seed, bool tile,
                     guchar *pixels, guint bpp, gint width, gint height,
                     Quillmoor_Progress progress, const RowReader &read = {},
                     const gint *stop = nullptr);

/* The pattern alone, as the render above paints it, and the four colours it
 * is painted in: width x height indices (0 the background, 1 to 3 the
 * pattern colours), rows packed.  false when memory ran out or the
 * generator refused. */
bool paint_indices (const Settings &settings, guint seed, bool tile, gint width,
                    gint height, Quillmoor_Progress progress,
                    std::vector<guint8> *indices, Quillmoor_Color palette[4]);

} // namespace qmr

#endif
