/* The Grass pattern: V-shaped pairs of thick strokes from random roots. */
#include "quillmoor/quillmoor.h"
#include "convert.h"
#include "draws.h"
#include "generators.h"
#include "line_walk.h"
#include "progress.h"
#include "targets.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace
{

/* Blocks from g_try_new, released with g_free. */
struct GFree
{
  void operator() (void *p) const { g_free (p); }
};
template <typename T> using Owned = std::unique_ptr<T, GFree>;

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

/* Whether every cell of a stroke's runs lies on t, in rows lo to hi - 1. */
template <typename Target>
inline bool
stroke_inside (const Target &t, gint x0, gint y0, gint x1, gint y1,
               gint thickness, std::int64_t lo, std::int64_t hi)
{
  const std::int64_t dx = std::abs ((std::int64_t) x1 - x0);
  const std::int64_t dy = std::abs ((std::int64_t) y1 - y0);
  const bool steep = dy > dx;
  const std::int64_t extra = (std::int64_t) thickness - 1;
  const std::int64_t x_hi = (std::int64_t) std::max (x0, x1) + (steep ? extra : 0);
  const std::int64_t y_hi = (std::int64_t) std::max (y0, y1) + (steep ? 0 : extra);
  return thickness > 0 && std::min (x0, x1) >= 0 && std::min (y0, y1) >= lo
         && x_hi < (std::int64_t) t.width && y_hi < hi;
}

/* A blade's root and the ends of its two strokes. */
struct Blade
{
  gint x0, y0, x1, y1, x2, y2;
};

/* Both strokes of blade i, as quillmoor_draw_line paints them, where they
 * fall in rows lo to hi - 1. */
template <typename Target>
inline void
paint_blade (const Target &t, const Blade &b, gint i, gint thickness,
             std::int64_t lo, std::int64_t hi)
{
  /* By value: the cells written could otherwise alias the target. */
  const typename Target::Value v = t.value (i);
  auto put = [t, v, lo, hi] (std::size_t x, std::size_t y) {
    if ((std::int64_t) y >= lo && (std::int64_t) y < hi)
      t.put (x, y, v);
  };
  /* Most strokes lie wholly on a photo-sized pattern. */
  if (stroke_inside (t, b.x0, b.y0, b.x1, b.y1, thickness, lo, hi))
    inside_stroke (t, b.x0, b.y0, b.x1, b.y1, thickness, v);
  else
    qm::walk_line (b.x0, b.y0, b.x1, b.y1, thickness, t.width, t.height, put);
  if (stroke_inside (t, b.x0, b.y0, b.x2, b.y2, thickness, lo, hi))
    inside_stroke (t, b.x0, b.y0, b.x2, b.y2, thickness, v);
  else
    qm::walk_line (b.x0, b.y0, b.x2, b.y2, thickness, t.width, t.height, put);
}

/* The rows of the pattern painted together when the blades go band by
 * band: about 4 MiB of cells, which stay in the cache while their blades
 * are painted, and at least as many rows as a blade of a dialog's sizes
 * spans, so that few blades reach into a second band. */
constexpr std::int64_t band_bytes = 4 << 20;
constexpr std::int64_t band_rows_min = 256;

inline std::int64_t
band_rows (std::size_t width)
{
  return std::max (band_rows_min, band_bytes / (std::int64_t) width);
}

/* Paints the blades band by band of rows, each band's blades in their own
 * order: a cell ends with the last blade over it either way, so the cells
 * come out as painting blade after blade makes them.  False, with nothing
 * painted, when there is no memory for the bands' lists. */
template <typename Target>
bool
paint_in_bands (const Target &t, const Blade *blades, gint number,
                gint thickness)
{
  const std::int64_t height = (std::int64_t) t.height;
  const std::int64_t rows = band_rows (t.width);
  const std::size_t bands = (std::size_t) ((height + rows - 1) / rows);
  auto band_of = [height, rows] (std::int64_t y) {
    return (std::size_t) (std::min (std::max<std::int64_t> (y, 0), height - 1)
                          / rows);
  };
  /* The bands a blade's rows reach, its strokes' runs included. */
  auto reach = [&] (const Blade &b, std::size_t &first, std::size_t &last) {
    const std::int64_t top = std::min ({ b.y0, b.y1, b.y2 });
    const std::int64_t bottom = (std::int64_t) std::max ({ b.y0, b.y1, b.y2 })
                                + thickness - 1;
    first = band_of (top);
    last = band_of (bottom);
  };

  Owned<std::size_t> start (g_try_new0 (std::size_t, bands + 1));
  if (!start)
    return false;
  std::size_t total = 0;
  for (gint i = 0; i < number; i++)
    {
      std::size_t first, last;
      reach (blades[i], first, last);
      for (std::size_t k = first; k <= last; k++)
        start.get ()[k + 1]++;
      total += last - first + 1;
    }
  for (std::size_t k = 0; k < bands; k++)
    start.get ()[k + 1] += start.get ()[k];
  Owned<gint> listed (g_try_new (gint, total));
  if (!listed)
    return false;
  Owned<std::size_t> fill (g_try_new (std::size_t, bands));
  if (!fill)
    return false;
  std::copy (start.get (), start.get () + bands, fill.get ());
  for (gint i = 0; i < number; i++)
    {
      std::size_t first, last;
      reach (blades[i], first, last);
      for (std::size_t k = first; k <= last; k++)
        listed.get ()[fill.get ()[k]++] = i;
    }

  for (std::size_t k = 0; k < bands; k++)
    {
      const std::int64_t lo = (std::int64_t) k * rows;
      const std::int64_t hi = std::min (lo + rows, height);
      for (std::size_t j = start.get ()[k]; j < start.get ()[k + 1]; j++)
        {
          const gint i = listed.get ()[j];
          paint_blade (t, blades[i], i, thickness, lo, hi);
        }
    }
  return true;
}

} /* namespace */

extern "C" {

gint
quillmoor_create_grass (Quillmoor_Canvas *mc, gfloat angle, gint number,
                        gint length, gint thickness, GArray *color_list,
                        Quillmoor_Progress PROGRESS)
{
  quillmoor_reseed ();
  return qm::create_grass (qm::legacy_draws (), qm::CellTarget (mc, color_list),
                           angle, number, length, thickness, PROGRESS);
}

} /* extern "C" */

namespace qm
{

template <typename Target>
gint
create_grass (Draws &from, const Target &t, gfloat angle, gint number,
              gint length, gint thickness, Progress PROGRESS)
{
  if (t.n_colors == 0)
    return 1;

  gfloat rad_angle = (gfloat) ((double) angle * 0.017453292519943295);
  gint progress_mod = qm::progress_interval (number);
  gint width_1  = (gint) (t.width - 1);
  gint height_1 = (gint) (t.height - 1);

  /* On a pattern of single bytes larger than one band, blades of a
   * dialog's sizes are drawn first and painted band by band afterwards:
   * blade after blade over the whole pattern, nearly every run of cells
   * misses the cache. */
  const bool banded = std::is_same<Target, IndexTarget>::value
                      && t.cell != nullptr && number > 0
                      && (std::int64_t) t.height > band_rows (t.width)
                      && length <= band_rows_min && thickness > 0
                      && thickness <= band_rows_min;
  Owned<Blade> blades (banded ? g_try_new (Blade, (gsize) number) : nullptr);

  /* A copy of the stream, which the stores into cells cannot be taken to
   * change, put back after the last blade. */
  Draws d = from;
  for (gint i = 0; i < number; i++)
    {
      if (PROGRESS && i % progress_mod == 0)
        PROGRESS ((i * 0.33) / number);

      gint   x0       = qm::random_between (0, width_1, d);
      gint   y0       = qm::random_between (0, height_1, d);
      gfloat rotation = qm::random_angle (d);
      gfloat rotation2 = rotation + rad_angle;

      gint x1 = end_coordinate (x0 + length * cos ((double) rotation), x0);
      gint y1 = end_coordinate (y0 + length * sin ((double) rotation), y0);
      gint x2 = end_coordinate (x0 + length * cos ((double) rotation2), x0);
      gint y2 = end_coordinate (y0 + length * sin ((double) rotation2), y0);

      const Blade blade = { x0, y0, x1, y1, x2, y2 };
      if (blades)
        blades.get ()[i] = blade;
      else if (t.cell != nullptr)
        {
          /* The cells of its runs: a run goes right of a steep stroke's
           * cells and below a flat one's. */
          const std::int64_t extra = std::max (thickness, 1) - 1;
          qm::place (t, std::min ({ x0, x1, x2 }), std::min ({ y0, y1, y2 }),
                     std::max ({ x0, x1, x2 }) + extra,
                     std::max ({ y0, y1, y2 }) + extra,
                     [&] (const auto &on, std::int64_t dx, std::int64_t dy) {
                       const Blade shifted
                         = { (gint) (x0 + dx), (gint) (y0 + dy),
                             (gint) (x1 + dx), (gint) (y1 + dy),
                             (gint) (x2 + dx), (gint) (y2 + dy) };
                       paint_blade (on, shifted, i, thickness, 0,
                                    (std::int64_t) on.height);
                     });
        }
    }
  from = d;

  if (blades && !paint_in_bands (t, blades.get (), number, thickness))
    /* No memory for the bands: blade after blade after all. */
    for (gint i = 0; i < number; i++)
      paint_blade (t, blades.get ()[i], i, thickness, 0,
                   (std::int64_t) t.height);

  return 1;
}

template gint create_grass (Draws &, const CellTarget &, gfloat, gint, gint,
                            gint, Progress);
template gint create_grass (Draws &, const IndexTarget &, gfloat, gint, gint,
                            gint, Progress);
template gint create_grass (Draws &, const TorusTarget &, gfloat, gint, gint,
                            gint, Progress);

} /* namespace qm */
