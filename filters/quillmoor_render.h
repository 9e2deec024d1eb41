/* One filter's render of one region, in the steps every host takes: paint
 * the pattern as indices, gather the statistics of the source pixels,
 * shade.  Where the pixels come from and go to, and where progress is
 * shown, are the caller's part. */
#ifndef QUILLMOOR_RENDER_H
#define QUILLMOOR_RENDER_H

#include <memory>

#include "quillmoor_filters.h"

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

  /* Step 1: paints the pattern for the whole region, reporting 0 and then
   * the generator's progress up to 0.33 (not 0.33 itself).  false when the
   * memory cannot be had or the generator refuses (a blob size below 1).
   * Touches no pixels and calls nothing but progress, which may be null:
   * it may run on a worker thread with a null progress.  The pattern is
   * kept for every later step, so a preview paints it once. */
  bool paint_pattern (Quillmoor_Progress progress);
  /* Before step 1: paint the pattern as a tile that repeats without a
   * seam. */
  void paint_as_tile () { tile_ = true; }
  bool has_pattern () const { return pattern_ != nullptr; }

  /* Step 2: the source pixels, count of them of bpp bytes, in the region's
   * row order and before any is shaded; runs of any length. */
  void add_stats (const guchar *pixels, guint bpp, gint64 count);
  /* Step 3: the statistics of all pixels added; fixed from the first call
   * on. */
  const Quillmoor_ImageStats &stats ();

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
  std::unique_ptr<guint8, GFree>    pattern_;
  Quillmoor_StatsSum                sum_;
  bool                              has_stats_ = false;
  Quillmoor_ImageStats              stats_ {};
};

/* The whole recipe over a region whose pixels are in buffer (width x height
 * pixels of bpp bytes, rows packed), band by band: band rows are counted
 * from band_origin, so a band of a host's tile height ends where a tile
 * row ends.  For each band, read (if given) puts its source rows into
 * buffer and write (if given) takes them shaded.  Progress: 0 and the
 * generator's, 0.33, 0.66, the shading's, 1.0.  false when painting fails;
 * then nothing has been read, shaded or written. */
struct Bands
{
  gint origin;   /* the region's first row in the host's rows */
  gint height;   /* rows per band; the region's height for one band */
};

template <typename Read, typename Write>
bool
render_region (Render &render, guchar *buffer, guint bpp, Bands bands,
               Read &&read, Write &&write, Quillmoor_Progress progress)
{
  if (! render.paint_pattern (progress))
    return false;
  if (progress)
    progress (0.33);

  const gint height = render.height ();
  const gsize row_bytes = (gsize) render.width () * bpp;
  auto band_end = [&] (gint row) {
    const gint host_row = bands.origin + row;
    const gint end = (host_row / bands.height + 1) * bands.height - bands.origin;
    return end < height ? end : height;
  };

  for (gint row = 0, next; row < height; row = next)
    {
      next = band_end (row);
      guchar *rows = buffer + (gsize) row * row_bytes;
      read (row, next - row, rows);
      render.add_stats (rows, bpp, (gint64) (next - row) * render.width ());
    }
  render.stats ();
  if (progress)
    progress (0.66);

  for (gint row = 0, next; row < height; row = next)
    {
      next = band_end (row);
      guchar *rows = buffer + (gsize) row * row_bytes;
      render.shade_rows (rows, bpp, row, next - row, progress);
      write (row, next - row, static_cast<const guchar *> (rows));
    }
  if (progress)
    progress (1.0);
  return true;
}

/* For a host whose pixels are all in buffer already, and stay there. */
inline void no_rows (gint, gint, const guchar *) {}

} // namespace qm

#endif
