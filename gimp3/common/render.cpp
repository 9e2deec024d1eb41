/* The render driver: the one render recipe over pixels moved through GEGL
 * buffers, band by band of tile rows, into the shadow buffer, merged as one
 * undo step. */
#include "framework.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "i18n3.h"
#include "quillmoor_render.h"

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

/* The recipe's steps with the plug-in's own work beside GIMP's: the
 * pattern is painted on a worker thread while the main thread reads the
 * source bands, and bands are shaded on it while the main thread writes
 * the bands shaded before.  Every libgimp call stays on the main thread;
 * the progress the worker's steps report is kept and reported there, the
 * same values in the same order as the steps one after the other give. */
std::vector<double> *progress_sink;

gboolean
keep_progress (gdouble fraction)
{
  progress_sink->push_back (fraction);
  return TRUE;
}

void
report (const std::vector<double> &fractions)
{
  for (double f : fractions)
    gimp_progress_update (f);
}

template <typename Read, typename Write>
bool
render_overlapped (qm::Render &render, guchar *buffer, guint bpp,
                   const Region &region, Read &read, Write &write)
{
  const gint band = (gint) gimp_tile_height ();
  const gsize row_bytes = (gsize) region.width * bpp;
  /* Bands of tile rows, so each band fills whole shadow tiles. */
  std::vector<std::pair<gint, gint>> bands;
  for (gint row = 0; row < region.height; )
    {
      const gint next = MIN (((region.y + row) / band + 1) * band - region.y,
                             region.height);
      bands.emplace_back (row, next - row);
      row = next;
    }

  std::vector<double> painted;
  bool ok = false;
  progress_sink = &painted;
  std::thread painter ([&] { ok = render.paint_pattern (keep_progress); });
  for (const auto &b : bands)
    {
      guchar *rows = buffer + (gsize) b.first * row_bytes;
      read (b.first, b.second, rows);
      render.add_stats (rows, bpp, (gint64) b.second * region.width);
    }
  painter.join ();
  report (painted);
  if (! ok)
    return false;
  gimp_progress_update (0.33);
  render.stats ();
  gimp_progress_update (0.66);

  std::vector<std::vector<double>> shaded (bands.size ());
  std::mutex lock;
  std::condition_variable done;
  std::size_t n_shaded = 0;
  std::thread shader ([&] {
    for (std::size_t i = 0; i < bands.size (); ++i)
      {
        progress_sink = &shaded[i];
        render.shade_rows (buffer + (gsize) bands[i].first * row_bytes, bpp,
                           bands[i].first, bands[i].second, keep_progress);
        std::lock_guard<std::mutex> hold (lock);
        n_shaded = i + 1;
        done.notify_one ();
      }
  });
  for (std::size_t i = 0; i < bands.size (); ++i)
    {
      {
        std::unique_lock<std::mutex> hold (lock);
        done.wait (hold, [&] { return n_shaded > i; });
      }
      report (shaded[i]);
      write (bands[i].first, bands[i].second,
             static_cast<const guchar *> (buffer + (gsize) bands[i].first * row_bytes));
    }
  shader.join ();
  gimp_progress_update (1.0);
  return true;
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
    return failed (no_memory_message);
  Block<guchar> buffer (static_cast<guchar *> (g_try_malloc (row_bytes * region.height)));
  if (! buffer)
    return failed (no_memory_message);
  quillmoor_prefer_huge_pages (buffer.get (), row_bytes * region.height);

  Ref<GeglBuffer> src (gimp_drawable_get_buffer (drawable));
  Ref<GeglBuffer> shadow (gimp_drawable_get_shadow_buffer (drawable));
  if (! src || ! shadow)
    return failed (no_memory_message);
  auto rect = [&] (gint row, gint rows) {
    return GeglRectangle { region.x, region.y + row, region.width, rows };
  };
  auto read = [&] (gint row, gint rows, guchar *pixels) {
    const GeglRectangle r = rect (row, rows);
    gegl_buffer_get (src.get (), &r, 1.0, fmt, pixels, GEGL_AUTO_ROWSTRIDE,
                     GEGL_ABYSS_NONE);
  };
  auto write = [&] (gint row, gint rows, const guchar *pixels) {
    const GeglRectangle r = rect (row, rows);
    gegl_buffer_set (shadow.get (), &r, 0, fmt, pixels, GEGL_AUTO_ROWSTRIDE);
  };

  gimp_progress_init (_(job.filter->progress_text));
  qm::Render render (*job.filter, &job.vals, region.width, region.height);
  if (job.tileable)
    render.paint_as_tile ();
  seed_pattern (job.seed);
  if (! render_overlapped (render, buffer.get (), bpp, region, read, write))
    return failed (no_memory_message);
  gegl_buffer_flush (shadow.get ());
  shadow.reset ();

  if (! gimp_drawable_merge_shadow (drawable, TRUE))
    {
      /* TRANSLATORS: %s is GIMP's own reason. */
      static const char *const refused = N_("GIMP did not accept the painted pixels: %s");
      g_set_error (error, GIMP_PLUG_IN_ERROR, 0, _(refused),
                   gimp_pdb_get_last_error (gimp_get_pdb ()));
      return false;
    }
  gimp_drawable_update (drawable, region.x, region.y, region.width, region.height);
  return true;
}

} // namespace qm3
