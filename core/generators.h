/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The generators on any target, their shared stamp frame and outlines. */
#ifndef QUILLMOOR_GENERATORS_H
#define QUILLMOOR_GENERATORS_H

#include "draws.h"
#include "progress.h"
#include "stamp.h"
#include "targets.h"
#include "quillmoor/quillmoor.h"

#include <cstdint>
#include <new>
#include <vector>

namespace qm
{

/* The generators' draws: every function that draws takes the stream as a
 * Draws &from, the first parameter of a generator and the last of a
 * helper; a C entry point hands on the legacy stream, a request its own.
 *
 * The last step of shape i of a stamp generator: its centre drawn from
 * from anywhere on t, x then y, and the filled stamp placed there in t's value for shape
 * i.  A shape with nothing to stamp still takes its draws. */
template <typename Stamp, typename Target>
inline void
place_shape (const Stamp &s, const Target &t, gint i, Draws &from,
             bool has_inside = true)
{
  gint x = random_between (0, (gint) t.width, from);
  gint y = random_between (0, (gint) t.height, from);
  if (!has_inside)
    return;
  const typename Target::Value v = t.value (i);
  const std::int64_t left = (std::int64_t) x - s.W / 2;
  const std::int64_t top = (std::int64_t) y - s.H / 2;
  place (t, left, top, left + s.W - 1, top + s.H - 1,
         [&] (const auto &on, std::int64_t dx, std::int64_t dy) {
           stamp (s, on, (gint) (x + dx), (gint) (y + dy), v);
         });
}

/* The frame of the blob and sprawl generators: the
 * stamp canvas of the shapes' side (which decides the sizes that can be
 * drawn), and shapes (mask) run on a mask of that side -- a
 * word per row up to 64, bytes above.  0 when the stamp or the mask cannot
 * be had, else what shapes gives. */
template <typename Shapes>
gint
with_stamp (gint size, Shapes shapes)
{
  Quillmoor_Canvas stamp;

  if (!quillmoor_create_canvas (&stamp, size, size))
    return 0;

  gint result;
  try
    {
      if (size <= BitStamp::max_side)
        {
          BitStamp mask (size, size);
          result = shapes (mask);
        }
      else
        {
          StampMask mask (size, size);
          result = shapes (mask);
        }
    }
  catch (const std::bad_alloc &)
    {
      result = 0;
    }

  quillmoor_destroy_canvas (&stamp);
  return result;
}

/* The generators on any target, CellTarget, IndexTarget or TorusTarget,
 * drawing from from as it stands (the caller seeds it); the library's
 * create functions paint a canvas through them. */
struct Spread;
template <typename Target>
gint create_grass (Draws &from, const Target &t, gfloat angle, gint number,
                   gint length, gint thickness, Progress PROGRESS,
                   const Spread *spread = nullptr);
template <typename Target>
gint create_blobs (Draws &from, const Target &t, gint number, gint size,
                   Progress PROGRESS, const Spread *spread = nullptr);
template <typename Target>
gint create_sprawls (Draws &from, const Target &t, gint number, gint size,
                     Progress PROGRESS, const Spread *spread = nullptr);

/* The outlines of the two shapes, taking their draws from from.
 * Vertices in drawing order; the polygon closes from the last to the
 * first.  blob_vertices is false when every radius is 0 (every vertex in
 * the middle of the stamp). */
struct PolarMemo;
bool blob_vertices (gint W, gint H, Quillmoor_Point vertex[62],
                    PolarMemo *memo, Draws &from);
void sprawl_outline (gint W, gint H, std::vector<Quillmoor_Point> &points,
                     Draws &from);

} /* namespace qm */

#endif /* QUILLMOOR_GENERATORS_H */
