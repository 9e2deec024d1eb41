/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "reference.h"

#include <cstdlib>
#include <utility>

namespace ref
{

namespace
{

// Keeps plain versions of the flood fill and the thick line that reach pixels through the buffer's
// pointer table. Lines go through plotted_cell, which clips, or wraps on the canvas last given to
// wrap_plots_on; the fill checks bounds itself and does not wrap. That pointer is shared state and
// holds until the next call replaces it.
const Quillmoor_Canvas *torus = nullptr;

bool
inside (const Quillmoor_Canvas *mc, gint x, gint y)
{
  return x >= 0 && y >= 0 && (guint) x < mc->width && (guint) y < mc->height;
}

Quillmoor_Color *
cell (Quillmoor_Canvas *mc, gint x, gint y)
{
  return mc->buffer[x + y * mc->width];
}

} /* namespace */

void
wrap_plots_on (const Quillmoor_Canvas *mc)
{
  torus = mc;
}

Quillmoor_Color *
plotted_cell (Quillmoor_Canvas *mc, std::int64_t x, std::int64_t y)
{
  const std::int64_t w = mc->width, h = mc->height;
  if (mc == torus)
    {
      // A remainder keeps the sign of x, so w is added before reducing again: with w = 10, x = -3
      // gives -3, then 7.
      x = (x % w + w) % w;
      y = (y % h + h) % h;
    }
  if (x < 0 || y < 0 || x >= w || y >= h)
    return nullptr;
  return mc->buffer[x + y * w];
}

namespace
{

void
plot (gint x, gint y, Quillmoor_Canvas *mc, const Quillmoor_Color *c)
{
  if (Quillmoor_Color *to = plotted_cell (mc, x, y))
    *to = *c;
}

void
fill_from (Quillmoor_Canvas *canvas, gint x, gint y,
           const Quillmoor_Color *border, const Quillmoor_Color *flood);

void
examine (Quillmoor_Canvas *canvas, gint x, gint y,
         const Quillmoor_Color *border, const Quillmoor_Color *flood)
{
  if (!inside (canvas, x, y))
    return;
  Quillmoor_Color *c = cell (canvas, x, y);
  // Cells are painted before their neighbours are examined, so stopping at the flood colour ends
  // the recursion.
  if (quillmoor_same_color (c, border) || quillmoor_same_color (c, flood))
    return;
  *c = *flood;
  fill_from (canvas, x, y, border, flood);
}

void
fill_from (Quillmoor_Canvas *canvas, gint x, gint y,
           const Quillmoor_Color *border, const Quillmoor_Color *flood)
{
  examine (canvas, x - 1, y, border, flood);
  examine (canvas, x, y - 1, border, flood);
  examine (canvas, x, y, border, flood);
  examine (canvas, x, y + 1, border, flood);
  examine (canvas, x + 1, y, border, flood);
}

} /* namespace */

void
flood (Quillmoor_Canvas *canvas, gint x, gint y,
       const Quillmoor_Color *border, const Quillmoor_Color *flood)
{
  fill_from (canvas, x, y, border, flood);
}

void
draw_line (gint x0, gint y0, gint x1, gint y1, gint thickness,
           Quillmoor_Canvas *mc, const Quillmoor_Color *c)
{
  gint dx = std::abs (x1 - x0);
  gint dy = std::abs (y1 - y0);
  bool steep = dy > dx;
  if (steep)
    {
      std::swap (x0, y0);
      std::swap (x1, y1);
      std::swap (dx, dy);
    }
  gint xstep = x0 < x1 ? 1 : -1;
  gint ystep = y0 < y1 ? 1 : -1;

  // Thickness grows one way, toward higher minor coordinates: downward in y for shallow lines,
  // along x for steep ones.
  auto run = [&] (gint major, gint minor) {
    for (gint t = 0; t < thickness; t++)
      if (steep)
        plot (minor + t, major, mc, c);
      else
        plot (major, minor + t, mc, c);
  };

  gint x = x0, y = y0, error = 0;
  run (x, y);
  while (x != x1)
    {
      error += dy;
      // From (0, 0) to (4, 2), error reaches 2 at x = 1 and x = 3, so y steps there and error
      // drops to -2.
      if (2 * error >= dx)
        {
          y += ystep;
          error -= dx;
        }
      x += xstep;
      run (x, y);
    }
}

} /* namespace ref */
