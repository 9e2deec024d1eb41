/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The pattern step every filter's render shares: the count rule for the
 * region, then the generator, on a canvas or on one byte per pixel. */
#include "quillmoor/quillmoor.h"
#include "quillmoor/quillmoor_request.h"
#include "workers.h"
#include "convert.h"
#include "generators.h"
#include "paint.h"
#include "shape_pipeline.h"
#include "targets.h"

#include <type_traits>
#include <cstring>
#include <cmath>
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
paint (qm::Draws &from, const Target &t, const Quillmoor_Shapes &s,
       const qm::Progress &progress, const qm::Spread *spread = nullptr)
{
  /* The turn of a blade's second stroke against its first, in degrees. */
  const gfloat blade_angle = 20.0f;
  const gint width = (gint) t.width;
  const gint height = (gint) t.height;

  switch (s.pattern)
    {
    case QUILLMOOR_GRASS:
      return qm::create_grass (
        from, t, blade_angle,
        quillmoor_grass_count (width, height, s.length, s.thickness, s.density),
        s.length, s.thickness, progress, spread);

    case QUILLMOOR_SPRAWL:
      return qm::create_sprawls (
        from, t, quillmoor_shape_count (width, height, s.size, s.density),
        s.size, progress, spread);

    case QUILLMOOR_BLOB:
      return qm::create_blobs (
        from, t, quillmoor_shape_count (width, height, s.size, s.density),
        s.size, progress, spread);
    }
  return 0;
}

/* Whether the shapes can be painted at all: a known kind, and a stamp for
 * blobs. */
bool
paintable (const Quillmoor_Shapes &s)
{
  /* A C caller may hand any integer as the kind: read as one, since in
   * C++ a value outside the enumeration may not be loaded as it. */
  std::underlying_type<Quillmoor_Pattern>::type kind;
  std::memcpy (&kind, &s.pattern, sizeof kind);
  switch (kind)
    {
    case QUILLMOOR_GRASS:
    case QUILLMOOR_SPRAWL:
      return true;
    case QUILLMOOR_BLOB:
      return s.size > 0;
    }
  return false;
}

} /* namespace */

extern "C" {

gint
quillmoor_paint_pattern (Quillmoor_Canvas *mc, const Quillmoor_Shapes *shapes,
                         GArray *color_list, Quillmoor_Progress progress)
{
  if (!paintable (*shapes))
    return 0;
  quillmoor_reseed ();
  return paint (qm::legacy_draws (), qm::CellTarget (mc, color_list), *shapes,
                progress);
}

} /* extern "C" */

namespace
{

/* The pattern as indices on a target of that kind. */
template <typename Target>
Quillmoor_Status
paint_bytes (const Quillmoor_Shapes &shapes, gint width, gint height,
             const qm::Spread &spread, const qm::Progress &progress,
             qm::Draws &from, const qm::Draws &seeded, guint8 **indices)
{
  *indices = NULL;
  /* The sizes a canvas can have. */
  if (width <= 0 || height <= 0
      || (std::int64_t) width * height > G_MAXINT)
    return QUILLMOOR_INVALID;
  const gsize count = (gsize) width * (gsize) height;
  /* Zeroed memory is the background already, and fresh pages come zeroed
   * from the system without being written. */
  auto *cell = static_cast<guint8 *> (g_try_malloc0 (count));
  if (cell == NULL)
    return QUILLMOOR_NO_MEMORY;
  quillmoor_prefer_huge_pages (cell, count);

  if (progress)
    progress (0.0);
  Target t;
  t.cell = cell;
  t.width = (std::size_t) width;
  t.height = (std::size_t) height;
  if (!paintable (shapes))
    {
      g_free (cell);
      return QUILLMOOR_INVALID;
    }
  from = seeded;
  if (!paint (from, t, shapes, progress, &spread))
    {
      g_free (cell);
      return spread.cancelled () ? QUILLMOOR_CANCELLED : QUILLMOOR_NO_MEMORY;
    }
  *indices = cell;
  return QUILLMOOR_PAINTED;
}

/* The C entry points' painting: the legacy stream, reseeded. */
guint8 *
paint_legacy (gint width, gint height, const Quillmoor_Shapes *shapes,
              gboolean tile, const qm::Spread &spread,
              Quillmoor_Progress progress)
{
  guint8 *cells;
  qm::paint_indices (*shapes, width, height, tile, spread, progress,
                     qm::legacy_draws (), qm::legacy_seeded (), &cells);
  return cells;
}

} /* namespace */

namespace qm
{

Quillmoor_Status
paint_indices (const Quillmoor_Shapes &shapes, gint width, gint height,
               bool tile, const Spread &spread, const Progress &progress,
               Draws &from, const Draws &seeded, guint8 **indices)
{
  return tile ? paint_bytes<TorusTarget> (shapes, width, height, spread,
                                          progress, from, seeded, indices)
              : paint_bytes<IndexTarget> (shapes, width, height, spread,
                                          progress, from, seeded, indices);
}

} /* namespace qm */

extern "C" {

guint8 *
quillmoor_paint_indices (gint width, gint height,
                         const Quillmoor_Shapes *shapes,
                         Quillmoor_Progress progress)
{
  return paint_legacy (width, height, shapes, FALSE, qm::Spread (), progress);
}

guint8 *
quillmoor_paint_tile_indices (gint width, gint height,
                              const Quillmoor_Shapes *shapes,
                              Quillmoor_Progress progress)
{
  return paint_legacy (width, height, shapes, TRUE, qm::Spread (), progress);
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
  return paint_legacy (width, height, shapes, tile, spread, progress);
}

void
quillmoor_request_init (Quillmoor_Request *request)
{
  *request = Quillmoor_Request ();
  request->shapes = { QUILLMOOR_GRASS, 20, 0, 30, 3 };
  request->width = 1;
  request->height = 1;
  request->threads = 0;
  const qm::Spread tuned;
  request->deep_shapes = tuned.deep_shapes;
  request->walk_segment_shapes = tuned.walk.segment_shapes;
  request->walk_bound = tuned.walk.bound;
  request->deep_blades = tuned.deep_blades;
}

Quillmoor_Status
quillmoor_paint (const Quillmoor_Request *request, guint8 **indices)
{
  const Quillmoor_Request &r = *request;
  *indices = NULL;
  if (std::isnan (r.deep_shapes) || r.deep_shapes < 0
      || std::isnan (r.deep_blades) || r.deep_blades < 0
      || r.walk_segment_shapes < 0 || r.walk_bound < 0)
    return QUILLMOOR_INVALID;
  qm::Spread spread;
  spread.threads = r.threads > 0 ? r.threads : qm::processors_here ();
  spread.cancel = r.cancel;
  spread.deep_shapes = r.deep_shapes;
  spread.deep_blades = r.deep_blades;
  spread.walk.segment_shapes = r.walk_segment_shapes;
  spread.walk.bound = r.walk_bound;
  const qm::Progress progress = r.progress != NULL
                                  ? qm::Progress (r.progress, r.progress_data)
                                  : qm::Progress ();
  /* The call's own stream: nothing else reads or changes it. */
  qm::Draws from {};
  return qm::paint_indices (r.shapes, r.width, r.height, r.tile, spread,
                            progress, from,
                            r.seed_from_clock ? qm::Draws::from_clock ()
                                              : qm::Draws::seeded (r.seed),
                            indices);
}

} /* extern "C" */
