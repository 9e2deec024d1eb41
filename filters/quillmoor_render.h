/* SPDX-License-Identifier: GPL-3.0-or-later */
/* One filter's render of one region, in the steps every host takes: paint
 * the pattern as indices, gather the statistics of the source pixels,
 * shade.  Where the pixels come from and go to, and where progress is
 * shown, are the caller's part. */
#ifndef QUILLMOOR_RENDER_H
#define QUILLMOOR_RENDER_H

#include <functional>
#include <memory>

#include "quillmoor_filters.h"
#include "quillmoor/quillmoor_request.h"

namespace qm
{

/* What the shading takes from the settings: the background and the three
 * pattern colours, the brightness scale and offset. */
struct Look
{
  Quillmoor_Color palette[4];
  gfloat          scale;
  gfloat          offset;
};

Look look_of (const Settings &settings);

class Render
{
public:
  /* A render of settings (read now, not kept) over a width x height
   * region. */
  Render (const Settings &settings, gint width, gint height);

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

  /* Shades from now on with other settings' colours and brightness, for
   * settings whose pattern settings are those the pattern was painted with:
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
using ReadRows = std::function<void (gint row, gint rows, guchar *into)>;
using WriteRows = std::function<void (gint row, gint rows, const guchar *from)>;
bool render_region (Render &render, guchar *buffer, guint bpp, Bands bands,
                    const ReadRows &read, const WriteRows &write,
                    Quillmoor_Progress progress, gint processors = 1);

/* For a host whose pixels are all in buffer already, and stay there. */
inline void no_rows (gint, gint, const guchar *) {}

} // namespace qm

#endif
