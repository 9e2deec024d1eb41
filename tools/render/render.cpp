#include "render.h"

#include "quillmoor_render.h"

namespace qmr
{

Settings
default_settings (const qm::FilterDescription &filter)
{
  Settings s;
  s.filter = &filter;
  qm::set_defaults (filter, &s.vals);
  return s;
}

bool
render_pattern (const Settings &settings, guint seed, bool tile,
                guchar *pixels, guint bpp, gint width, gint height,
                Quillmoor_Progress progress)
{
  if (bpp < 3 || width <= 0 || height <= 0)
    return false;

  /* The generator reseeds through the core's seam on entry; fixing it here
   * is what a plug-in whose clock reads `seed` gets. */
  quillmoor_fix_seed (seed);
  qm::Render render (*settings.filter, &settings.vals, width, height);
  if (tile)
    render.paint_as_tile ();
  /* The pixels are all here already: one band, nothing to read or write.
   * On every processor: the pattern painted beside the statistics, and
   * sprawls and blobs built on several threads. */
  return qm::render_region (render, pixels, bpp, qm::Bands { 0, height },
                            qm::no_rows, qm::no_rows, progress,
                            static_cast<gint> (g_get_num_processors ()));
}

} // namespace qmr
