/* The filters' render over a plain pixel buffer. */
#ifndef QUILLMOOR_RENDER_RENDER_H
#define QUILLMOOR_RENDER_RENDER_H

#include "quillmoor_filters.h"

namespace qmr
{

/* One filter's settings record, as its plug-in stores it. */
struct Settings
{
  const qm::FilterDescription *filter = &qm::blob_filter;
  QuillmoorAnyVals             vals {};
};

/* The settings a filter starts from before any option changes them. */
Settings default_settings (const qm::FilterDescription &filter);

/* Paints the pattern over width x height pixels of bpp (3 or 4) bytes, rows
 * packed, exactly as the plug-in paints its region: same steps in the same
 * order, so the same seed gives the same bytes.  Bytes after the third of a
 * pixel are kept.  false when memory ran out or the generator refused; the
 * buffer is then unchanged.  With tile the pattern repeats without a
 * seam. */
bool render_pattern (const Settings &settings, guint seed, bool tile,
                     guchar *pixels, guint bpp, gint width, gint height,
                     Quillmoor_Progress progress);

} // namespace qmr

#endif
