/* The Grass pattern: V-shaped pairs of thick strokes from random roots. */
#include "quillmoor.h"
#include "quillmoor_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{

/* An end coordinate as the stroke's integer end point: truncated towards
 * zero, saturated far off the canvas, and collapsed onto the root when the
 * direction is undefined (a NaN or infinite angle). */
inline gint
end_coordinate (double v, gint root)
{
  return qm::trunc_to_gint (v, root);
}

/* quillmoor_draw_line on t for a stroke that lies wholly on it, runs and
 * all: the unclipped walk along the cells, each run going down for a flat
 * stroke and right for a steep one. */
template <typename Target>
inline void
inside_stroke (const Target &t, gint x0, gint y0, gint x1, gint y1,
               gint thickness, typename Target::Value v)
{
  const gint dx = x1 > x0 ? x1 - x0 : x0 - x1;
  const gint dy = y1 > y0 ? y1 - y0 : y0 - y1;
  const std::ptrdiff_t W = (std::ptrdiff_t) t.width;
  const std::ptrdiff_t along = dy > dx ? 1 : W;
  auto *cell = t.cell;
  qm::walk_inside (x0, y0, x1, y1, W, [=] (std::ptrdiff_t o) {
    auto *q = cell + o;
    for (gint k = 0; k < thickness; k++, q += along)
      *q = v;
  });
}

/* Whether every cell of a stroke's runs lies on t. */
template <typename Target>
inline bool
stroke_inside (const Target &t, gint x0, gint y0, gint x1, gint y1,
               gint thickness)
{
  const std::int64_t dx = std::abs ((std::int64_t) x1 - x0);
  const std::int64_t dy = std::abs ((std::int64_t) y1 - y0);
  const bool steep = dy > dx;
  const std::int64_t extra = (std::int64_t) thickness - 1;
  const std::int64_t x_hi = (std::int64_t) std::max (x0, x1) + (steep ? extra : 0);
  const std::int64_t y_hi = (std::int64_t) std::max (y0, y1) + (steep ? 0 : extra);
  return thickness > 0 && std::min (x0, x1) >= 0 && std::min (y0, y1) >= 0
         && x_hi < (std::int64_t) t.width && y_hi < (std::int64_t) t.height;
}

} /* namespace */

extern "C" {

gint
quillmoor_create_grass (Quillmoor_Canvas *mc, gfloat angle, gint number,
                        gint length, gint thickness, GArray *color_list,
                        Quillmoor_Progress PROGRESS)
{
  return qm::create_grass (qm::CellTarget (mc, color_list), angle, number,
                           length, thickness, PROGRESS);
}

} /* extern "C" */

namespace qm
{

template <typename Target>
gint
create_grass (const Target &t, gfloat angle, gint number, gint length,
              gint thickness, Quillmoor_Progress PROGRESS)
{
  quillmoor_reseed ();

  if (t.n_colors == 0)
    return 1;

  gfloat rad_angle = (gfloat) ((double) angle * 0.017453292519943295);
  gint progress_mod = qm::progress_interval (number);
  gint width_1  = (gint) (t.width - 1);
  gint height_1 = (gint) (t.height - 1);

  for (gint i = 0; i < number; i++)
    {
      if (PROGRESS != NULL && i % progress_mod == 0)
        PROGRESS ((i * 0.33) / number);

      gint   x0       = qm::random_between (0, width_1);
      gint   y0       = qm::random_between (0, height_1);
      gfloat rotation = qm::random_angle ();
      gfloat rotation2 = rotation + rad_angle;

      gint x1 = end_coordinate (x0 + length * cos ((double) rotation), x0);
      gint y1 = end_coordinate (y0 + length * sin ((double) rotation), y0);
      gint x2 = end_coordinate (x0 + length * cos ((double) rotation2), x0);
      gint y2 = end_coordinate (y0 + length * sin ((double) rotation2), y0);

      if (t.cell == nullptr)
        continue;
      /* By value: the cells written could otherwise alias the target. */
      const typename Target::Value v = t.value (i);
      auto put = [t, v] (std::size_t x, std::size_t y) { t.put (x, y, v); };
      /* Most strokes lie wholly on a photo-sized pattern. */
      if (stroke_inside (t, x0, y0, x1, y1, thickness))
        inside_stroke (t, x0, y0, x1, y1, thickness, v);
      else
        qm::walk_line (x0, y0, x1, y1, thickness, t.width, t.height, put);
      if (stroke_inside (t, x0, y0, x2, y2, thickness))
        inside_stroke (t, x0, y0, x2, y2, thickness, v);
      else
        qm::walk_line (x0, y0, x2, y2, thickness, t.width, t.height, put);
    }

  return 1;
}

template gint create_grass (const CellTarget &, gfloat, gint, gint, gint,
                            Quillmoor_Progress);
template gint create_grass (const IndexTarget &, gfloat, gint, gint, gint,
                            Quillmoor_Progress);

} /* namespace qm */
