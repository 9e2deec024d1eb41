/* The pattern step every filter's render shares: the count rule for the
 * region, then the generator, on a canvas or on one byte per pixel. */
#include "quillmoor.h"
#include "convert.h"
#include "generators.h"
#include "shape_pipeline.h"
#include "targets.h"

#include <cstdint>

namespace
{

/* The region's pixel count in single precision.  The rule takes it as an
 * unsigned 32-bit product; the exact 64-bit product converts to the same
 * float whenever it is below 2^32, and above that it does not wrap round
 * to a small count.  A region with no pixels asks for no shapes. */
float
region_pixels (gint width, gint height)
{
  if (width <= 0 || height <= 0)
    return 0.0f;
  return (float) ((std::uint64_t) width * (std::uint64_t) height);
}

/* P / divisor x density in single precision, truncated towards zero and
 * saturated to the gint range; no count for a zero divisor or an undefined
 * result. */
gint
count_for (gint width, gint height, float divisor, gint density)
{
  if (divisor == 0.0f)
    return 0;
  const float Q = region_pixels (width, height) / divisor;
  const float N = Q * (float) density;
  return qm::trunc_to_gint ((double) N, 0);
}

} /* namespace */

extern "C" {

gint
quillmoor_grass_count (gint width, gint height, gint length, gint thickness,
                       gint density)
{
  /* 64 bits: the 32-bit sum can only overflow for values it cannot
   * represent anyway. */
  const std::int64_t S = (std::int64_t) length + thickness;
  return count_for (width, height, (float) ((double) S * (double) S * 2),
                    density);
}

gint
quillmoor_shape_count (gint width, gint height, gint size, gint density)
{
  return count_for (width, height,
                    (float) ((double) size * (double) size * 4.0), density);
}

} /* extern "C" */

namespace
{

template <typename Target>
gint
paint (const Target &t, const Quillmoor_Shapes &s, Quillmoor_Progress progress,
       const qm::Spread *spread = nullptr)
{
  /* The turn of a blade's second stroke against its first, in degrees. */
  const gfloat blade_angle = 20.0f;
  const gint width = (gint) t.width;
  const gint height = (gint) t.height;

  switch (s.pattern)
    {
    case QUILLMOOR_GRASS:
      return qm::create_grass (
        t, blade_angle,
        quillmoor_grass_count (width, height, s.length, s.thickness, s.density),
        s.length, s.thickness, progress, spread);

    case QUILLMOOR_SPRAWL:
      return qm::create_sprawls (
        t, quillmoor_shape_count (width, height, s.size, s.density), s.size,
        progress, spread);

    case QUILLMOOR_BLOB:
      if (s.size <= 0)
        return 0;
      return qm::create_blobs (
        t, quillmoor_shape_count (width, height, s.size, s.density), s.size,
        progress, spread);
    }
  return 0;
}

} /* namespace */

extern "C" {

gint
quillmoor_paint_pattern (Quillmoor_Canvas *mc, const Quillmoor_Shapes *shapes,
                         GArray *color_list, Quillmoor_Progress progress)
{
  return paint (qm::CellTarget (mc, color_list), *shapes, progress);
}

} /* extern "C" */

namespace
{

/* The pattern as indices on a target of that kind. */
template <typename Target>
guint8 *
paint_bytes (gint width, gint height, const Quillmoor_Shapes *shapes,
             Quillmoor_Progress progress, const qm::Spread *spread = nullptr)
{
  /* The sizes a canvas can have. */
  if (width <= 0 || height <= 0
      || (std::int64_t) width * height > G_MAXINT)
    return NULL;
  const gsize count = (gsize) width * (gsize) height;
  /* Zeroed memory is the background already, and fresh pages come zeroed
   * from the system without being written. */
  auto *cell = static_cast<guint8 *> (g_try_malloc0 (count));
  if (cell == NULL)
    return NULL;
  quillmoor_prefer_huge_pages (cell, count);

  if (progress != NULL)
    progress (0.0);
  Target t;
  t.cell = cell;
  t.width = (std::size_t) width;
  t.height = (std::size_t) height;
  if (!paint (t, *shapes, progress, spread))
    {
      g_free (cell);
      return NULL;
    }
  return cell;
}

} /* namespace */

extern "C" {

guint8 *
quillmoor_paint_indices (gint width, gint height,
                         const Quillmoor_Shapes *shapes,
                         Quillmoor_Progress progress)
{
  return paint_bytes<qm::IndexTarget> (width, height, shapes, progress);
}

guint8 *
quillmoor_paint_tile_indices (gint width, gint height,
                              const Quillmoor_Shapes *shapes,
                              Quillmoor_Progress progress)
{
  return paint_bytes<qm::TorusTarget> (width, height, shapes, progress);
}

guint8 *
quillmoor_paint_indices_spread (gint width, gint height,
                                const Quillmoor_Shapes *shapes, gboolean tile,
                                gint threads, const gint *cancel,
                                Quillmoor_Progress progress)
{
  qm::Spread spread;
  spread.threads = threads;
  spread.cancel = cancel;
  return tile ? paint_bytes<qm::TorusTarget> (width, height, shapes, progress,
                                              &spread)
              : paint_bytes<qm::IndexTarget> (width, height, shapes, progress,
                                              &spread);
}

} /* extern "C" */
