/* One filter's render of one region, in the steps every host takes: paint
 * the pattern as indices, gather the statistics of the source pixels,
 * shade.  Where the pixels come from and go to, and where progress is
 * shown, are the caller's part. */
#ifndef QUILLMOOR_RENDER_H
#define QUILLMOOR_RENDER_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "quillmoor_filters.h"
#include "quillmoor/quillmoor_request.h"

namespace qm
{

/* What the shading takes from a record: the background and the three
 * pattern colours, the brightness scale and offset. */
struct Look
{
  Quillmoor_Color palette[4];
  gfloat          scale;
  gfloat          offset;
};

Look look_of (const FilterDescription &filter, const void *vals);

class Render
{
public:
  /* A render of the record vals (read now, not kept) over a width x height
   * region. */
  Render (const FilterDescription &filter, const void *vals, gint width,
          gint height);

  gint width () const { return width_; }
  gint height () const { return height_; }

  /* Step 1: paints the pattern for the whole region through one
   * quillmoor_paint request, reporting 0 and then the generator's progress
   * up to 0.33 (not 0.33 itself).  false when the memory cannot be had,
   * the generator refuses (a blob size below 1) or it is cancelled.
   * Touches no pixels, no state beyond this render, and calls nothing but
   * progress, which may be null: renders may paint on several threads at
   * once.  The pattern is kept for every later step, so a preview paints
   * it once. */
  bool paint_pattern (Quillmoor_Progress progress);
  /* The same with a progress that takes user data. */
  bool paint_pattern (Quillmoor_Report progress, gpointer data);
  /* Before step 1: the pattern's seed; without one, the clock's at the
   * painting. */
  void set_seed (guint seed)
  {
    seed_ = seed;
    seed_from_clock_ = false;
  }
  void use_clock_seed () { seed_from_clock_ = true; }
  /* Before step 1: paint the pattern as a tile that repeats without a
   * seam. */
  void paint_as_tile () { tile_ = true; }
  /* Before step 1: lay the pattern out on squares of pixel x pixel cells
   * from the region's top-left corner, each in one colour: the pattern of
   * a region pixel times smaller, its shapes' sides scaled to match, each
   * cell enlarged to a square.  1 (the default) paints the plain pattern;
   * a pixel above max_pixel counts as max_pixel. */
  static constexpr gint max_pixel = 100;
  void set_pixel (gint pixel)
  {
    pixel_ = pixel < 1 ? 1 : pixel > max_pixel ? max_pixel : pixel;
  }
  /* Before step 1: build and paint the shapes on up to processors
   * threads, this one among them (the same pattern and progress calls,
   * all made on the thread that paints). */
  void set_processors (gint processors) { processors_ = processors; }
  /* Before step 1: stop painting, and fail, once *flag is non-zero; it
   * may be set from any thread. */
  void set_cancel (const gint *flag) { cancel_ = flag; }
  bool has_pattern () const { return pattern_ != nullptr; }
  /* After step 1: the pattern, width x height indices, rows packed (0 the
   * background, 1 to 3 the pattern colours). */
  const guint8 *pattern () const { return pattern_.get (); }
  const Look &look () const { return look_; }

  /* Step 2: the source pixels, count of them of bpp bytes, in the region's
   * row order and before any is shaded; runs of any length. */
  void add_stats (const guchar *pixels, guint bpp, gint64 count);
  /* Step 3: the statistics of all pixels added; fixed from the first call
   * on. */
  const Quillmoor_ImageStats &stats ();
  /* Steps 2 and 3 at once: the statistics another render gathered over the
   * same source pixels.  A preview painting a new pattern reuses them. */
  void use_stats (const Quillmoor_ImageStats &stats)
  {
    stats_ = stats;
    has_stats_ = true;
  }

  /* Step 4: shades rows first_row to first_row + row_count - 1 of the
   * region in place (rows holds just them, whole rows, packed); the
   * progress calls are those of the whole pass that fall in these rows, so
   * bands in order report from 0.66 towards 1.  Needs steps 1 and 3. */
  void shade_rows (guchar *rows, guint bpp, gint first_row, gint row_count,
                   Quillmoor_Progress progress);
  /* Shades the w x h rectangle at (x, y) of the region in place, rows
   * stride bytes apart, with no progress: exactly the pixels shade_rows
   * gives there.  For a preview of part of what OK paints.  A rectangle
   * not wholly inside the region, or before step 1, shades nothing. */
  void shade_rect (guchar *pixels, gsize stride, guint bpp, gint x, gint y,
                   gint w, gint h);

  /* Shades from now on with another record's colours and brightness, for a
   * record whose pattern settings are those the pattern was painted with:
   * a preview re-shades without painting again. */
  void set_look (const Look &look) { look_ = look; }

private:
  struct GFree
  {
    void operator() (void *p) const { g_free (p); }
  };

  Quillmoor_Shapes                  shapes_;
  Look                              look_;
  gint                              width_, height_;
  bool                              tile_ = false;
  gint                              pixel_ = 1;
  guint                             seed_ = 0;
  bool                              seed_from_clock_ = true;
  gint                              processors_ = 1;
  const gint                       *cancel_ = nullptr;
  std::unique_ptr<guint8, GFree>    pattern_;
  Quillmoor_StatsSum                sum_;
  bool                              has_stats_ = false;
  Quillmoor_ImageStats              stats_ {};
};

/* A job run on a thread of its own while the caller goes on.  What the job
 * reports through the progress it is handed is queued, and the host's
 * progress is called with it, in the job's order, only by the caller's
 * thread (relay, wait): a host whose progress must not be called from
 * elsewhere sees the calls it would see without the thread.  Several may
 * run at once, each relaying its own job's reports.  The job reports from
 * its own thread alone.  Destroying it waits for the job. */
class Background
{
public:
  explicit Background (Quillmoor_Progress host);
  Background (const Background &) = delete;
  Background &operator= (const Background &) = delete;
  ~Background ();

  /* Starts job; it is handed the queueing progress, or null when the host
   * has none.  Where no thread can be started the job runs to its end
   * before start returns, with the same reports. */
  void start (std::function<void (Quillmoor_Progress)> job);
  /* From the job: one more of its steps is done. */
  void mark_done ();
  /* Passes on what the job has reported so far. */
  void relay ();
  /* Waits until the job has marked marks steps done (or ended), relaying
   * as reports arrive. */
  void wait_for_marks (gint marks);
  /* Waits for the job to end, relaying as reports arrive. */
  void finish ();
  /* Whether the job has ended, waiting up to timeout for it; relays
   * nothing, for a job started without progress. */
  bool ended_within (std::chrono::milliseconds timeout);

private:
  static gboolean queue (gdouble fraction);
  void            relay_locked (std::unique_lock<std::mutex> &held);

  Quillmoor_Progress      host_;
  std::thread             thread_;
  std::mutex              lock_;
  std::condition_variable changed_;
  std::vector<gdouble>    pending_;
  gint                    marks_ = 0;
  bool                    ended_ = false;
};

struct Bands
{
  gint origin;   /* the region's first row in the host's rows */
  gint height;   /* rows per band; the region's height for one band */
};

/* The whole recipe over a region whose pixels are in buffer (width x height
 * pixels of bpp bytes, rows packed), band by band: band rows are counted
 * from band_origin, so a band of a host's tile height ends where a tile
 * row ends.  For each band, read (if given) puts its source rows into
 * buffer and write (if given) takes them shaded.  Progress: 0 and the
 * generator's, 0.33, 0.66, the shading's, 1.0.  false when painting fails;
 * then nothing has been shaded or written, nor read on one processor.
 *
 * With processors above 1 the pattern, which does not depend on the
 * pixels, is painted on a second thread while this one reads the bands,
 * whose statistics that thread then gathers, and band k + 1 is shaded
 * there while band k is written: the same pixels, and the same progress
 * calls in the same order, all made on this thread, as read and write
 * are.  That thread also maps the buffer's pages first (quillmoor_map_pages). */
template <typename Read, typename Write>
bool
render_region (Render &render, guchar *buffer, guint bpp, Bands bands,
               Read &&read, Write &&write, Quillmoor_Progress progress,
               gint processors = 1)
{
  const gint height = render.height ();
  const gsize row_bytes = (gsize) render.width () * bpp;
  auto band_end = [&] (gint row) {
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
      gint rows_read = 0;
      bool gather_here = false;
      const std::thread::id caller = std::this_thread::get_id ();
      Background painter (progress);
      bool painted = false;
      painter.start ([&] (Quillmoor_Progress p) {
        /* The buffer's first touch is here rather than in the reads:
         * fresh pages can cost more than the transfers. */
        quillmoor_map_pages (buffer, row_bytes * height);
        painted = render.paint_pattern (p);
        std::unique_lock<std::mutex> held (lock);
        if (std::this_thread::get_id () == caller)
          gather_here = true;
        if (! painted || gather_here)
          return;
        for (gint row = 0, next; row < height; row = next)
          {
            next = band_end (row);
            more.wait (held, [&] { return rows_read >= next; });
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
      if (! painted)
        return false;
      if (progress)
        progress (0.33);
    }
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
            render.shade_rows (rows_at (row), bpp, row, next - row, p);
            shader.mark_done ();
          }
      });
      gint band = 0;
      for (gint row = 0, next; row < height; row = next, ++band)
        {
          next = band_end (row);
          shader.wait_for_marks (band + 1);
          write (row, next - row, static_cast<const guchar *> (rows_at (row)));
        }
      shader.finish ();
    }
  if (progress)
    progress (1.0);
  return true;
}

/* For a host whose pixels are all in buffer already, and stay there. */
inline void no_rows (gint, gint, const guchar *) {}

} // namespace qm

#endif
