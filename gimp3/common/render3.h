/* The pieces of a render the final render and the preview share. */
#ifndef QUILLMOOR_GIMP3_RENDER_H
#define QUILLMOOR_GIMP3_RENDER_H

#include "framework.h"
#include "quillmoor.h"

namespace qm3
{

const Babl      *pixel_format  (GimpDrawable *drawable);
Quillmoor_Shapes render_shapes (const Render &r);
void             render_colors (const Render &r, Quillmoor_Color palette[4]);
float            render_value  (const Render &r, Role role);
/* The region's pattern for r's seed, one byte a pixel (g_free it). */
guint8          *paint_pattern (const Render &r, gint width, gint height,
                                Quillmoor_Progress progress);
/* The source statistics of the region; its pixels go to pixels when that
 * is not null (region.width x region.height in pixel_format). */
bool             region_stats  (GimpDrawable *drawable, const Region &region,
                                guchar *pixels, Quillmoor_ImageStats *stats);

} // namespace qm3

#endif
