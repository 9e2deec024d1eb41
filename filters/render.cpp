#include "quillmoor_render.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace qm
{

namespace
{

// The casts keep the low eight bits, so a channel of 300 would become 44; values are expected
// within 0 to 255.
Quillmoor_Color
color_at (const gint32 *channels)
{
  return { static_cast<guchar> (channels[0]), static_cast<guchar> (channels[1]),
           static_cast<guchar> (channels[2]) };
}

} // namespace

Look
look_of (const FilterDescription &filter, const void *vals)
{
  Look look {};
  const gint32 *channels = color_slots (filter, vals);
  // The slots hold twelve values, three to a colour: palette[2] comes from channels 6, 7 and 8.
  for (int i = 0; i < 4; ++i)
    look.palette[i] = color_at (channels + 3 * i);
  for (int i = 0; i < filter.n_settings; ++i)
    {
      const Setting &s = filter.settings[i];
      if (s.feeds == Feeds::bright_scale)
        look.scale = static_cast<gfloat> (get_setting (s, vals));
      else if (s.feeds == Feeds::bright_offset)
        look.offset = static_cast<gfloat> (get_setting (s, vals));
    }
  return look;
}

Render::Render (const FilterDescription &filter, const void *vals, gint width,
                gint height)
  : shapes_ (shapes_of (filter, vals)), look_ (look_of (filter, vals)),
    width_ (width), height_ (height)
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
  if (pixel_ <= 1 || indices == nullptr)
    {
      pattern_.reset (indices);
      return pattern_ != nullptr;
    }

  /* Each cell of the smaller pattern enlarged to a square. */
  std::unique_ptr<guint8, GFree> cells (indices);
  pattern_.reset (static_cast<guint8 *> (
    g_try_malloc_n ((gsize) width_, (gsize) height_)));
  if (! pattern_)
    return false;
  const gint w = request.width;
  for (gint y = 0; y < height_; ++y)
    {
      guint8 *row = pattern_.get () + (gsize) y * width_;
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
  // Worked out once and then kept, so pixels added after the first call no longer change the
  // result.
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

// pixels points at the rectangle's own first pixel, while x and y place it in the pattern. With
// width_ 100, x 5 and y 10, row r = 2 starts at index 1205. A rectangle that leaves the picture is
// left unshaded.
void
Render::shade_rect (guchar *pixels, gsize stride, guint bpp, gint x, gint y,
                    gint w, gint h)
{
  // Comparing w with width_ - x avoids the overflow that x + w could bring; x is already known not
  // to be negative.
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

namespace
{

/* The job whose thread this is: a host's progress carries no user data,
 * and each job reports from its own thread. */
thread_local Background *reporting = nullptr;

} // namespace

Background::Background (Quillmoor_Progress host) : host_ (host) {}

Background::~Background ()
{
  if (thread_.joinable ())
    thread_.join ();
}

gboolean
Background::queue (gdouble fraction)
{
  Background *self = reporting;
  {
    std::lock_guard<std::mutex> hold (self->lock_);
    self->pending_.push_back (fraction);
  }
  self->changed_.notify_one ();
  return TRUE;
}

void
Background::start (std::function<void (Quillmoor_Progress)> job)
{
  const Quillmoor_Progress report = host_ ? queue : nullptr;
  auto run = [this, report] (const std::function<void (Quillmoor_Progress)> &j) {
    Background *const outer = reporting;
    reporting = this;
    j (report);
    reporting = outer;
    {
      std::lock_guard<std::mutex> hold (lock_);
      ended_ = true;
    }
    changed_.notify_one ();
  };
  try
    {
      thread_ = std::thread ([run, job] { run (job); });
    }
  catch (const std::system_error &)
    {
      /* No thread to be had: the job runs here and now, and its reports
       * wait for the caller's relay as they would have. */
      run (job);
    }
}

void
Background::mark_done ()
{
  {
    std::lock_guard<std::mutex> hold (lock_);
    ++marks_;
  }
  changed_.notify_one ();
}

// The lock must be held on entry and is held again on return. The loop repeats because the job may
// queue more while the host runs unlocked.
void
Background::relay_locked (std::unique_lock<std::mutex> &held)
{
  while (! pending_.empty ())
    {
      std::vector<gdouble> now;
      now.swap (pending_);
      /* Not held while the host runs: the job goes on meanwhile. */
      held.unlock ();
      for (gdouble fraction : now)
        host_ (fraction);
      held.lock ();
    }
}

void
Background::relay ()
{
  std::unique_lock<std::mutex> held (lock_);
  relay_locked (held);
}

// Also returns when the job ends early, so the caller cannot take the marks as reached.
void
Background::wait_for_marks (gint marks)
{
  std::unique_lock<std::mutex> held (lock_);
  for (;;)
    {
      relay_locked (held);
      if (marks_ >= marks || ended_)
        return;
      changed_.wait (held);
    }
}

void
Background::finish ()
{
  {
    std::unique_lock<std::mutex> held (lock_);
    for (;;)
      {
        relay_locked (held);
        if (ended_)
          break;
        changed_.wait (held);
      }
  }
  if (thread_.joinable ())
    thread_.join ();
}

// Reports that wake the wait only cause ended_ to be tested again; they stay queued for a later
// relay or finish.
bool
Background::ended_within (std::chrono::milliseconds timeout)
{
  std::unique_lock<std::mutex> held (lock_);
  return changed_.wait_for (held, timeout, [this] { return ended_; });
}

} // namespace qm
