/* The render driver: pixels from the drawable through GEGL buffers, band by
 * band of tile rows, into the shadow buffer, merged as one undo step. */
#include "framework.h"

#include "i18n3.h"
#include "render3.h"

namespace qm3
{

const Babl *
pixel_format (GimpDrawable *drawable)
{
  /* 8-bit R'G'B'(A) in the drawable's own colour space: the bytes the
   * GIMP 2.10 filters and the command line shade. */
  return babl_format_with_space (gimp_drawable_has_alpha (drawable)
                                   ? "R'G'B'A u8" : "R'G'B' u8",
                                 gimp_drawable_get_format (drawable));
}

Quillmoor_Shapes
render_shapes (const Render &r)
{
  return shapes_of (*r.filter, r.values);
}

void
render_colors (const Render &r, Quillmoor_Color palette[4])
{
  for (int i = 0; i < 4; ++i)
    palette[i] = { static_cast<guchar> (r.palette.channels[3 * i]),
                   static_cast<guchar> (r.palette.channels[3 * i + 1]),
                   static_cast<guchar> (r.palette.channels[3 * i + 2]) };
}

float
render_value (const Render &r, Role role)
{
  for (std::size_t i = 0; i < r.filter->n_settings; ++i)
    if (r.filter->settings[i].role == role)
      return static_cast<float> (r.values[i]);
  return 0;
}

guint8 *
paint_pattern (const Render &r, gint width, gint height, Quillmoor_Progress progress)
{
  if (r.seed >= 0)
    quillmoor_fix_seed (static_cast<guint> (r.seed));
  else
    quillmoor_use_clock_seed ();
  const Quillmoor_Shapes shapes = render_shapes (r);
  return quillmoor_paint_indices (width, height, &shapes, progress);
}

namespace
{

gint
band_end (gint row, gint band, gint end)
{
  return MIN ((row / band + 1) * band, end);
}

} // namespace

bool
region_stats (GimpDrawable *drawable, const Region &region, guchar *pixels,
              Quillmoor_ImageStats *stats)
{
  const Babl *fmt = pixel_format (drawable);
  const guint bpp = babl_format_get_bytes_per_pixel (fmt);
  Ref<GeglBuffer> src (gimp_drawable_get_buffer (drawable));
  if (! src)
    return false;
  /* Without a buffer for the region, one band is read at a time. */
  Block<guchar> band_rows;
  const gint band = (gint) gimp_tile_height ();
  if (! pixels)
    {
      band_rows.reset (static_cast<guchar *> (
        g_try_malloc ((gsize) band * region.width * bpp)));
      if (! band_rows)
        return false;
    }
  Quillmoor_StatsSum sum;
  quillmoor_stats_sum_init (&sum);
  const gint y_end = region.y + region.height;
  for (gint row = region.y, next; row < y_end; row = next)
    {
      next = band_end (row, band, y_end);
      guchar *rows = pixels ? pixels + (gsize) (row - region.y) * region.width * bpp
                            : band_rows.get ();
      const GeglRectangle rect = { region.x, row, region.width, next - row };
      gegl_buffer_get (src.get (), &rect, 1.0, fmt, rows, GEGL_AUTO_ROWSTRIDE,
                       GEGL_ABYSS_NONE);
      quillmoor_stats_sum_add (&sum, rows, bpp, (gint64) (next - row) * region.width);
    }
  quillmoor_stats_sum_result (&sum, stats);
  return true;
}

bool
render_drawable (const Render &r, GimpDrawable *drawable, const Region &region,
                 GError **error)
{
  auto failed = [error] (const char *message) {
    g_set_error_literal (error, GIMP_PLUG_IN_ERROR, 0, _(message));
    return false;
  };
  static const char *const no_memory =
    N_("Error: A problem has been encountered within this plugin.  "
       "The problem was probably due to an error in memory allocation.");

  const Babl *fmt = pixel_format (drawable);
  const guint bpp = babl_format_get_bytes_per_pixel (fmt);
  const gsize pixels = (gsize) region.width * (gsize) region.height;
  if (pixels > G_MAXSIZE / bpp)
    return failed (no_memory);
  Block<guchar> buffer (static_cast<guchar *> (g_try_malloc (pixels * bpp)));
  if (! buffer)
    return failed (no_memory);
  quillmoor_prefer_huge_pages (buffer.get (), pixels * bpp);

  gimp_progress_init (_(r.filter->progress_text));
  Block<guint8> pattern (paint_pattern (r, region.width, region.height,
                                        gimp_progress_update));
  if (! pattern)
    return failed (no_memory);
  gimp_progress_update (0.33);

  Quillmoor_ImageStats stats;
  if (! region_stats (drawable, region, buffer.get (), &stats))
    return failed (no_memory);
  gimp_progress_update (0.66);

  Quillmoor_Color palette[4];
  render_colors (r, palette);
  const gfloat scale = render_value (r, Role::bright_scale);
  const gfloat offset = render_value (r, Role::bright_offset);
  {
    Ref<GeglBuffer> shadow (gimp_drawable_get_shadow_buffer (drawable));
    if (! shadow)
      return failed (no_memory);
    const gint band = (gint) gimp_tile_height ();
    const gint y_end = region.y + region.height;
    for (gint row = region.y, next; row < y_end; row = next)
      {
        next = band_end (row, band, y_end);
        guchar *rows = buffer.get () + (gsize) (row - region.y) * region.width * bpp;
        quillmoor_shade_index_rows (rows, bpp, pattern.get (), palette,
                                    region.width, region.height, row - region.y,
                                    next - row, scale, offset, &stats,
                                    gimp_progress_update);
        const GeglRectangle rect = { region.x, row, region.width, next - row };
        gegl_buffer_set (shadow.get (), &rect, 0, fmt, rows, GEGL_AUTO_ROWSTRIDE);
      }
    gegl_buffer_flush (shadow.get ());
  }
  gimp_progress_update (1.0);

  if (! gimp_drawable_merge_shadow (drawable, TRUE))
    {
      static const char *const refused = N_("GIMP did not take the painted pixels.");
      return failed (refused);
    }
  gimp_drawable_update (drawable, region.x, region.y, region.width, region.height);
  return true;
}

} // namespace qm3
