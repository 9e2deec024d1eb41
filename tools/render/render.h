/* The filters' render pipeline over a plain pixel buffer. */
#ifndef QUILLMOOR_RENDER_RENDER_H
#define QUILLMOOR_RENDER_RENDER_H

#include "quillmoor.h"

namespace qmr
{

enum class Pattern
{
  grass,
  sprawl,
  blob
};

const char *pattern_name (Pattern pattern);

/* One filter's settings record, in the units its procedure takes.  length
 * and thickness are read for grass only, size for sprawl and blob only. */
struct Settings
{
  Pattern         pattern = Pattern::blob;
  gint            density = 0;
  gint            length = 0;
  gint            thickness = 0;
  gint            size = 0;
  gfloat          bright_scale = 0.0f;
  gfloat          bright_offset = 0.0f;
  Quillmoor_Color background {};
  Quillmoor_Color colors[3] {};
};

/* The settings a filter starts from before any option changes them. */
Settings default_settings (Pattern pattern);

/* Paints the pattern over width x height pixels of bpp (3 or 4) bytes, rows
 * packed, exactly as the plug-in paints its region: same steps in the same
 * order, so the same seed gives the same bytes.  Bytes after the third of a
 * pixel are kept.  false when memory ran out or the generator refused; the
 * buffer is then unchanged. */
bool render_pattern (const Settings &settings, guint seed, guchar *pixels,
                     guint bpp, gint width, gint height,
                     Quillmoor_Progress progress);

} // namespace qmr

#endif
