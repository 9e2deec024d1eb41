/* The canvas of colour cells and the drawing primitives. */
#include "quillmoor.h"
#include "quillmoor_internal.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

extern "C" {

gint
quillmoor_create_canvas (Quillmoor_Canvas *mc, gint width, gint height)
{
  mc->width  = (guint) width;
  mc->height = (guint) height;
  mc->buffer = NULL;

  /* A negative side would read as a huge unsigned one; the cell count is a
   * gint everywhere downstream (statistics, shading, indices), so a larger
   * canvas is refused rather than wrapped. */
  if (width <= 0 || height <= 0)
    return 0;
  std::int64_t count = (std::int64_t) width * height;
  if (count > G_MAXINT)
    return 0;

  /* One block for all cells: the interface keeps a distinct cell per entry,
   * without millions of 3-byte allocations.  g_try_malloc_n checks the
   * products and fails cleanly where g_malloc would end the process. */
  auto *block = static_cast<Quillmoor_Color *> (
    g_try_malloc_n ((gsize) count, sizeof (Quillmoor_Color)));
  if (block == NULL)
    return 0;
  auto **table = static_cast<Quillmoor_Color **> (
    g_try_malloc_n ((gsize) count, sizeof (Quillmoor_Color *)));
  if (table == NULL)
    {
      g_free (block);
      return 0;
    }

  for (std::int64_t i = 0; i < count; i++)
    table[i] = block + i;
  mc->buffer = table;
  return 1;
}

void
quillmoor_destroy_canvas (Quillmoor_Canvas *mc)
{
  if (mc->buffer == NULL)
    return;
  g_free (mc->buffer[0]);
  g_free (mc->buffer);
}

void
quillmoor_set_background (Quillmoor_Canvas *mc, Quillmoor_Color c)
{
  Quillmoor_Color *cell = qm::cells (mc);

  if (cell == NULL)
    return;
  std::fill (cell, cell + qm::cell_count (mc), c);
}

void
quillmoor_plot (gint x, gint y, Quillmoor_Canvas *mc, const Quillmoor_Color *c)
{
  if (x >= 0 && y >= 0 && (guint) x < mc->width && (guint) y < mc->height
      && mc->buffer != NULL)
    qm::cells (mc)[(std::size_t) y * mc->width + (guint) x] = *c;
}

gint
quillmoor_same_color (const Quillmoor_Color *a, const Quillmoor_Color *b)
{
  if (a->red != b->red)
    return 0;
  if (a->green != b->green)
    return 0;
  if (a->blue != b->blue)
    return 0;
  return 1;
}

void
quillmoor_draw_line (gint x0, gint y0, gint x1, gint y1, gint thickness,
                     Quillmoor_Canvas *mc, const Quillmoor_Color *c)
{
  Quillmoor_Color *cell = qm::cells (mc);

  if (thickness <= 0 || cell == NULL)
    return;

  /* Bresenham in 64 bits, so that ends far apart cannot overflow; for
   * coordinates whose differences fit in 32 bits the pixels are those of
   * the 32-bit walk.  In major/minor terms: the walk steps along the major
   * axis, and each run extends from the minor coordinate towards +minor. */
  std::int64_t dx = (std::int64_t) x1 - x0;
  std::int64_t dy = (std::int64_t) y1 - y0;
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  bool steep = dy > dx;

  std::int64_t major0 = steep ? y0 : x0;
  std::int64_t major1 = steep ? y1 : x1;
  std::int64_t minor0 = steep ? x0 : y0;
  std::int64_t minor1 = steep ? x1 : y1;
  std::int64_t D      = steep ? dy : dx;
  std::int64_t de     = steep ? dx : dy;
  std::int64_t xstep  = major0 < major1 ? 1 : -1;
  std::int64_t ystep  = minor0 < minor1 ? 1 : -1;

  std::int64_t major_size = steep ? mc->height : mc->width;
  std::int64_t minor_size = steep ? mc->width : mc->height;

  /* Only steps whose major coordinate lies on the canvas can draw; jump to
   * the first of them.  After k steps the walk has moved the minor
   * coordinate n = floor((2 k de + D) / 2D) times and left
   * error = k de - n D, which is what the step-by-step walk gives. */
  std::int64_t k_lo, k_hi;
  if (xstep > 0)
    {
      k_lo = -major0;
      k_hi = major_size - 1 - major0;
    }
  else
    {
      k_lo = major0 - (major_size - 1);
      k_hi = major0;
    }
  k_lo = std::max<std::int64_t> (k_lo, 0);
  k_hi = std::min<std::int64_t> (k_hi, D);
  if (k_lo > k_hi)
    return;

  std::int64_t n = 0;
  if (D > 0)
    n = (std::int64_t) (((unsigned __int128) 2 * (std::uint64_t) k_lo
                           * (std::uint64_t) de + (std::uint64_t) D)
                        / ((unsigned __int128) 2 * (std::uint64_t) D));
  std::int64_t error = (std::int64_t) ((__int128) k_lo * de
                                       - (__int128) n * D);
  std::int64_t major = major0 + xstep * k_lo;
  std::int64_t minor = minor0 + ystep * n;

  for (std::int64_t k = k_lo;; k++)
    {
      /* The run, clipped to the canvas along the minor axis. */
      std::int64_t from = std::max<std::int64_t> (minor, 0);
      std::int64_t to   = std::min<std::int64_t> (minor + thickness,
                                                  minor_size);
      for (std::int64_t m = from; m < to; m++)
        {
          std::size_t x = (std::size_t) (steep ? m : major);
          std::size_t y = (std::size_t) (steep ? major : m);
          cell[y * mc->width + x] = *c;
        }

      if (k == k_hi)
        break;
      error += de;
      if (2 * error >= D)
        {
          minor += ystep;
          error -= D;
        }
      major += xstep;
    }
}

void
quillmoor_flood (Quillmoor_Canvas *canvas, gint x, gint y,
                 const Quillmoor_Color *border, const Quillmoor_Color *flood)
{
  qm::flood_fill (canvas, x, y, *border, *flood);
}

} /* extern "C" */

namespace qm
{

bool
flood_fill (Quillmoor_Canvas *canvas, gint x, gint y,
            const Quillmoor_Color &border, const Quillmoor_Color &flood)
{
  Quillmoor_Color *cell = cells (canvas);
  if (cell == NULL)
    return true;

  const std::int64_t width  = canvas->width;
  const std::int64_t height = canvas->height;

  /* A cell is coloured when it goes on the list, so each is listed at most
   * once and the list never holds more entries than there are cells.  The
   * filled set is the same as that of the depth-first definition: every
   * fillable cell joined to a fillable cell among the start and its four
   * neighbours. */
  std::vector<std::size_t> todo;
  auto visit = [&] (std::int64_t cx, std::int64_t cy) {
    if (cx < 0 || cy < 0 || cx >= width || cy >= height)
      return;
    std::size_t i = (std::size_t) (cy * width + cx);
    if (same (cell[i], border) || same (cell[i], flood))
      return;
    cell[i] = flood;
    todo.push_back (i);
  };

  try
    {
      visit ((std::int64_t) x - 1, y);
      visit (x, (std::int64_t) y - 1);
      visit (x, y);
      visit (x, (std::int64_t) y + 1);
      visit ((std::int64_t) x + 1, y);
      while (!todo.empty ())
        {
          std::size_t i = todo.back ();
          todo.pop_back ();
          std::int64_t cx = (std::int64_t) (i % (std::size_t) width);
          std::int64_t cy = (std::int64_t) (i / (std::size_t) width);
          visit (cx - 1, cy);
          visit (cx, cy - 1);
          visit (cx, cy + 1);
          visit (cx + 1, cy);
        }
    }
  catch (const std::bad_alloc &)
    {
      return false;
    }
  return true;
}

} /* namespace qm */
