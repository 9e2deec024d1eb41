/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The render driver: the one render recipe over pixels moved through GEGL
 * buffers, band by band of tile rows, into the shadow buffer, merged as one
 * undo step. */
#include "render.h"

#include "framework.h"

#include "i18n3.h"
#include "messages.h"
#include "test_hooks.h"
#include "quillmoor_render.h"
#include "quillmoor/quillmoor_request.h"

namespace qm3
{

const Babl *
pixel_format (GimpDrawable *drawable)
{
  /* The bytes the GIMP 2.10 filters and the command line shade, in the
   * drawable's own colour space: no conversion for 8-bit images. */
  return babl_format_with_space (gimp_drawable_has_alpha (drawable)
                                   ? "R'G'B'A u8" : "R'G'B' u8",
                                 gimp_drawable_get_format (drawable));
}

namespace
{

/* GIMP's progress, logged for the tests. */
gboolean
report (gdouble fraction)
{
  log_progress (fraction);
  return gimp_progress_update (fraction);
}

} // namespace

bool
render_drawable (const Job &job, GimpDrawable *drawable, const Region &region,
                 GError **error)
{
  auto failed = [error] (const char *message) {
    g_set_error_literal (error, GIMP_PLUG_IN_ERROR, 0, _(message));
    return false;
  };

  const Babl *fmt = pixel_format (drawable);
  const guint bpp = babl_format_get_bytes_per_pixel (fmt);
  const gsize row_bytes = (gsize) region.width * bpp;
  if ((gsize) region.height > G_MAXSIZE / row_bytes)
    return failed (qm::messages::no_memory);
  /* Small pages, as in the GIMP 2.10 driver: read and written in order. */
  Block<guchar> buffer (static_cast<guchar *> (g_try_malloc (row_bytes * region.height)));
  if (! buffer)
    return failed (qm::messages::no_memory);

  Ref<GeglBuffer> src (gimp_drawable_get_buffer (drawable));
  Ref<GeglBuffer> shadow (gimp_drawable_get_shadow_buffer (drawable));
  if (! src || ! shadow)
    return failed (qm::messages::no_memory);
  auto rect = [&] (gint row, gint rows) {
    return GeglRectangle { region.x, region.y + row, region.width, rows };
  };
  auto read = [&] (gint row, gint rows, guchar *pixels) {
    const GeglRectangle r = rect (row, rows);
    gegl_buffer_get (src.get (), &r, 1.0, fmt, pixels, GEGL_AUTO_ROWSTRIDE,
                     GEGL_ABYSS_NONE);
  };
  auto write = [&] (gint row, gint rows, const guchar *pixels) {
    /* Every read is done by the first write.  GEGL keeps each tile read in
     * its cache for as long as the buffer lives: letting it go here keeps
     * the region from being held a second time beside the shadow's tiles. */
    src.reset ();
    const GeglRectangle r = rect (row, rows);
    gegl_buffer_set (shadow.get (), &r, 0, fmt, pixels, GEGL_AUTO_ROWSTRIDE);
  };

  gimp_progress_init (_(job.settings.filter ().progress_text));
  qm::Render render (job.settings, region.width, region.height);
  prepare_render (render, job);
  /* Band by band of tile rows, so each band fills whole shadow tiles; the
   * pattern and the shading beside the transfers on GIMP's number of
   * threads above 1. */
  const qm::Bands bands = { region.y, (gint) gimp_tile_height () };
  if (! qm::render_region (render, buffer.get (), bpp, bands, read, write,
                           report,
                           quillmoor_processors_up_to (gimp_get_num_processors ())))
    return failed (qm::messages::no_memory);
  gegl_buffer_flush (shadow.get ());
  shadow.reset ();

  if (! gimp_drawable_merge_shadow (drawable, TRUE))
    {
      g_set_error (error, GIMP_PLUG_IN_ERROR, 0, _(qm::messages::refused_pixels),
                   gimp_pdb_get_last_error (gimp_get_pdb ()));
      return false;
    }
  gimp_drawable_update (drawable, region.x, region.y, region.width, region.height);
  return true;
}

} // namespace qm3
