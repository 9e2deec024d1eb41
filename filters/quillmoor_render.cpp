/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "quillmoor_render.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>

#include "background.h"

namespace qm
{

// Paints a pattern of colour indices, then shades a picture's pixels with it, using statistics
// gathered from the whole picture. A Render takes its shapes and look from the settings when it is
// built, so later changes to those settings do not reach it. The order is fixed: paint the
// pattern, add the statistics of the unshaded rows, then shade. render_region drives this band by
// band in one buffer, either on the calling thread alone or with background work overlapping the
// host's reads and writes.
Look
look_of (const Settings &settings)
{
  Look look {};
  const FilterDescription &filter = settings.filter ();
  for (int i = 0; i < palette_groups; ++i)
    look.palette[i] = settings.palette.colors[i];
  for (int i = 0; i < filter.n_settings; ++i)
    {
      const Setting &s = filter.settings[i];
      if (s.feeds == Feeds::bright_scale)
        look.scale = static_cast<gfloat> (settings.get (s));
      else if (s.feeds == Feeds::bright_offset)
        look.offset = static_cast<gfloat> (settings.get (s));
    }
  return look;
}

Render::Render (const Settings &settings, gint width, gint height)
  : shapes_ (shapes_of (settings)), look_ (look_of (settings)), width_ (width),
    height_ (height)
{
  quillmoor_stats_sum_init (&sum_);
}

namespace
{

/* A side scaled down by pixel, to the nearest, kept at 1 or more where it
 * was: a blob size below 1 stays refused. */
gint
scaled_side (gint side, gint pixel)
{
  // At pixel 4 a side of 7 becomes (7 + 2) / 4 = 2, and a side of 1, which would round to 0, is
  // held at 1.
  if (side < 1)
    return side;
  const gint s = (side + pixel / 2) / pixel;
  return s < 1 ? 1 : s;
}

} // namespace

bool
Render::paint_pattern (Quillmoor_Progress progress)
{
  if (progress == nullptr)
    return paint_pattern (nullptr, nullptr);
  // The other overload's callback carries a data pointer, so the plain function travels through
  // it. The pointer refers to this call's own parameter and is valid only until the call returns.
  return paint_pattern (
    [] (gdouble fraction, gpointer data) {
      (*static_cast<Quillmoor_Progress *> (data)) (fraction);
    },
    &progress);
}

bool
Render::paint_pattern (Quillmoor_Report progress, gpointer data)
{
  Quillmoor_Request request;
  quillmoor_request_init (&request);
  request.shapes = shapes_;
  request.width = width_;
  request.height = height_;
  if (pixel_ > 1)
    {
      /* The density is shapes per area of shapes, so the same density on
       * the smaller canvas with smaller shapes covers it alike. */
      request.shapes.size = scaled_side (shapes_.size, pixel_);
      request.shapes.length = scaled_side (shapes_.length, pixel_);
      request.shapes.thickness = scaled_side (shapes_.thickness, pixel_);
      // Rounded up so that a partial last cell still exists: width 10 at pixel 4 gives 3 cells,
      // and column 9 reads cell 2. Plain division would give 2 cells and make the enlarging loop
      // read past the row.
      request.width = (width_ - 1) / pixel_ + 1;
      request.height = (height_ - 1) / pixel_ + 1;
    }
  request.seed = seed_;
  request.seed_from_clock = seed_from_clock_;
  request.tile = tile_;
  /* 1 or less: on this thread alone, as the request's 1 is. */
  request.threads = std::max (processors_, 1);
  request.cancel = cancel_;
  request.progress = progress;
  request.progress_data = data;
  guint8 *indices = nullptr;
  quillmoor_paint (&request, &indices);
  // Without enlarging, pattern_ takes over the painted buffer directly. A failed paint lands here
  // too, leaving pattern_ null and returning false.
  if (pixel_ <= 1 || indices == nullptr)
    {
      pattern_.reset (indices);
      return pattern_ != nullptr;
    }

  /* Each cell of the smaller pattern enlarged to a square. */
  std::unique_ptr<guint8, GFree> cells (indices);
  // Checks the product for overflow and gives null instead of aborting when memory runs out. The
  // smaller pattern is freed by cells on either return.
  pattern_.reset (static_cast<guint8 *> (
    g_try_malloc_n ((gsize) width_, (gsize) height_)));
  if (! pattern_)
    return false;
  const gint w = request.width;
  for (gint y = 0; y < height_; ++y)
    {
      guint8 *row = pattern_.get () + (gsize) y * width_;
      // Rows within a cell repeat the row above. Row 0 always takes the other path, so the copy
      // never reads before the buffer.
      if (y % pixel_ != 0)
        {
          std::memcpy (row, row - width_, (gsize) width_);
          continue;
        }
      const guint8 *from = cells.get () + (gsize) (y / pixel_) * w;
      for (gint x = 0; x < width_; ++x)
        row[x] = from[x / pixel_];
    }
  return true;
}

void
Render::add_stats (const guchar *pixels, guint bpp, gint64 count)
{
  quillmoor_stats_sum_add (&sum_, pixels, bpp, count);
}

const Quillmoor_ImageStats &
Render::stats ()
{
  // The result is worked out once and kept, so rows added after the first call no longer change
  // it. Every add_stats call must come before any shading.
  if (! has_stats_)
    {
      quillmoor_stats_sum_result (&sum_, &stats_);
      has_stats_ = true;
    }
  return stats_;
}

void
Render::shade_rows (guchar *rows, guint bpp, gint first_row, gint row_count,
                    Quillmoor_Progress progress)
{
  quillmoor_shade_index_rows (rows, bpp, pattern_.get (), look_.palette,
                              width_, height_, first_row, row_count,
                              look_.scale, look_.offset, &stats (), progress);
}

void
Render::shade_rect (guchar *pixels, gsize stride, guint bpp, gint x, gint y,
                    gint w, gint h)
{
  // The far edges are tested by subtraction, so a large w or h cannot overflow x + w or y + h. A
  // rectangle not wholly inside the picture, or a missing pattern, leaves the pixels untouched.
  if (! pattern_ || x < 0 || y < 0 || w <= 0 || h <= 0 || w > width_ - x
      || h > height_ - y)
    return;
  /* Each pixel is shaded against itself alone, so a part of a row is
   * shaded as the whole pass would shade it. */
  for (gint r = 0; r < h; ++r)
    quillmoor_shade_indices (pixels + (gsize) r * stride, bpp,
                             pattern_.get () + (gsize) (y + r) * width_ + x,
                             look_.palette, w, 1, look_.scale, look_.offset,
                             &stats (), nullptr);
}

bool
render_region (Render &render, guchar *buffer, guint bpp, Bands bands,
               const ReadRows &read, const WriteRows &write,
               Quillmoor_Progress progress, gint processors)
{
  // The buffer must hold the whole region, width x height x bpp bytes with no padding between
  // rows. If the pattern cannot be painted the result is false and write is never called.
  const gint height = render.height ();
  const gsize row_bytes = (gsize) render.width () * bpp;
  auto band_end = [&] (gint row) {
    // Bands end on multiples of the band height in the host's coordinates, not the region's. With
    // origin 10 and height 64 the first band ends at row 54 and the next at 118, each capped at
    // the region's height.
    const gint host_row = bands.origin + row;
    const gint end = (host_row / bands.height + 1) * bands.height - bands.origin;
    return end < height ? end : height;
  };
  auto rows_at = [&] (gint row) { return buffer + (gsize) row * row_bytes; };
  auto add_stats = [&] (gint row, gint next) {
    render.add_stats (rows_at (row), bpp, (gint64) (next - row) * render.width ());
  };
  render.set_processors (processors);

  if (processors <= 1)
    {
      if (! render.paint_pattern (progress))
        return false;
      if (progress)
        progress (0.33);
      for (gint row = 0, next; row < height; row = next)
        {
          next = band_end (row);
          read (row, next - row, rows_at (row));
          add_stats (row, next);
        }
    }
  else
    {
      /* The painting thread, once the pattern is done, also gathers the
       * statistics of the bands read so far and then of each as it comes,
       * in their order; where it ran here, before any read, this thread
       * gathers them. */
      std::mutex lock;
      std::condition_variable more;
      // rows_read and gather_here are shared between the threads and are touched only under lock
      // once the painter has started.
      gint rows_read = 0;
      bool gather_here = false;
      const std::thread::id caller = std::this_thread::get_id ();
      Background painter (progress);
      bool painted = false;
      painter.start ([&] (Quillmoor_Progress p) {
        /* The buffer's first touch is here rather than in the reads:
         * fresh pages can cost more than the transfers. */
        quillmoor_map_pages (buffer, row_bytes * height);
        // Painted without holding the lock, so the reading thread can go on publishing bands
        // meanwhile.
        painted = render.paint_pattern (p);
        std::unique_lock<std::mutex> held (lock);
        if (std::this_thread::get_id () == caller)
          gather_here = true;
        // When the work runs on the calling thread, waiting for rows here would never end, since
        // that same thread has yet to read them.
        if (! painted || gather_here)
          return;
        for (gint row = 0, next; row < height; row = next)
          {
            next = band_end (row);
            // The condition looks at rows_read itself, so a band announced before this wait began
            // is not missed.
            more.wait (held, [&] { return rows_read >= next; });
            // Released while summing so that reads are not held up. The reader has finished with
            // the bands below rows_read, so their pixels no longer change.
            held.unlock ();
            add_stats (row, next);
            held.lock ();
          }
      });
      for (gint row = 0, next; row < height; row = next)
        {
          next = band_end (row);
          read (row, next - row, rows_at (row));
          bool here;
          {
            // The count is raised only after read has filled the band, and under the lock, so the
            // gathering thread sees complete pixels. One side alone adds statistics in a run, so
            // the sum itself needs no lock.
            std::lock_guard<std::mutex> held (lock);
            rows_read = next;
            here = gather_here;
          }
          if (here)
            add_stats (row, next);
          else
            more.notify_one ();
          painter.relay ();
        }
      painter.finish ();
      // painted is written by the background work without the lock, so it is looked at only after
      // finish.
      if (! painted)
        return false;
      if (progress)
        progress (0.33);
    }
  // Fixes the statistics while the buffer still holds unshaded pixels; shading works in place and
  // would alter them. The shading thread then finds the result ready.
  render.stats ();
  if (progress)
    progress (0.66);

  if (processors <= 1)
    for (gint row = 0, next; row < height; row = next)
      {
        next = band_end (row);
        render.shade_rows (rows_at (row), bpp, row, next - row, progress);
        write (row, next - row, static_cast<const guchar *> (rows_at (row)));
      }
  else
    {
      Background shader (progress);
      shader.start ([&] (Quillmoor_Progress p) {
        for (gint row = 0, next; row < height; row = next)
          {
            next = band_end (row);
            // Shades the band in place and marks it only afterwards, because the mark hands its
            // rows to the writing thread.
            render.shade_rows (rows_at (row), bpp, row, next - row, p);
            shader.mark_done ();
          }
      });
      gint band = 0;
      for (gint row = 0, next; row < height; row = next, ++band)
        {
          next = band_end (row);
          // Band 0 needs one mark, band 1 two, and so on, so a band is written only once its
          // shading is complete, while later bands may still be in progress.
          shader.wait_for_marks (band + 1);
          write (row, next - row, static_cast<const guchar *> (rows_at (row)));
        }
      shader.finish ();
    }
  if (progress)
    progress (1.0);
  return true;
}

} // namespace qm
