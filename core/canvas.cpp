/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The canvas of colour cells and the drawing primitives. */
#include "quillmoor/quillmoor.h"
#include "cells.h"
#include "line_walk.h"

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
  quillmoor_prefer_huge_pages (block, (gsize) count * sizeof (Quillmoor_Color));
  quillmoor_prefer_huge_pages (table,
                               (gsize) count * sizeof (Quillmoor_Color *));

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
  /* A second destroy, or drawing on the record, then finds no cells. */
  mc->buffer = NULL;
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

  if (cell == NULL)
    return;
  const std::size_t width = mc->width;
  const Quillmoor_Color colour = *c;
  qm::walk_line (x0, y0, x1, y1, thickness, mc->width, mc->height,
                 [&] (std::size_t x, std::size_t y) {
                   cell[y * width + x] = colour;
                 });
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

  /* The canvas holds at most G_MAXINT cells, so both sides fit a gint. */
  const gint width  = (gint) canvas->width;
  const gint height = (gint) canvas->height;
  auto fillable = [&] (const Quillmoor_Color &c) {
    return !same (c, border) && !same (c, flood);
  };

  /* A scanline fill: each listed cell widens into the whole run of
   * fillable cells on its row, and the rows above and below list one cell
   * per run they share with it.  It fills the set of the depth-first
   * definition (every fillable cell joined to a fillable cell among the
   * start and its four neighbours) without its depth.  A cell can be listed
   * more than once, but only the first listing fills it. */
  std::vector<Quillmoor_Point> todo;
  try
    {
      const std::int64_t starts[5][2] = {
        { (std::int64_t) x - 1, y }, { x, (std::int64_t) y - 1 }, { x, y },
        { x, (std::int64_t) y + 1 }, { (std::int64_t) x + 1, y } };
      for (const auto &s : starts)
        if (s[0] >= 0 && s[1] >= 0 && s[0] < width && s[1] < height)
          todo.push_back ({ (gint) s[0], (gint) s[1] });

      while (!todo.empty ())
        {
          const Quillmoor_Point p = todo.back ();
          todo.pop_back ();
          Quillmoor_Color *row = cell + (std::size_t) p.y * width;
          if (!fillable (row[p.x]))
            continue;
          gint xl = p.x, xr = p.x;
          while (xl > 0 && fillable (row[xl - 1]))
            xl--;
          while (xr < width - 1 && fillable (row[xr + 1]))
            xr++;
          for (gint i = xl; i <= xr; i++)
            row[i] = flood;

          for (gint ny : { p.y - 1, p.y + 1 })
            {
              if (ny < 0 || ny >= height)
                continue;
              const Quillmoor_Color *next = cell + (std::size_t) ny * width;
              bool in_run = false;
              for (gint i = xl; i <= xr; i++)
                {
                  bool f = fillable (next[i]);
                  if (f && !in_run)
                    todo.push_back ({ i, ny });
                  in_run = f;
                }
            }
        }
    }
  catch (const std::bad_alloc &)
    {
      return false;
    }
  return true;
}

} /* namespace qm */
