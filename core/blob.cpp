/* Blob shapes: a polar outline from eight random control points, drawn into
 * a square stamp whose inside is then stamped onto the pattern. */
#include "quillmoor.h"
#include "quillmoor_internal.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace
{

constexpr int    control_points = 8;
constexpr int    buckets        = 62;
constexpr int    smooth_passes  = 3;
constexpr double pi             = 3.141592653589793;

} /* namespace */

extern "C" {

gint
quillmoor_draw_blob (Quillmoor_Canvas *blob)
{
  const gint W = (gint) blob->width;
  const gint H = (gint) blob->height;

  quillmoor_set_background (blob, qm::black);

  /* Control points, x before y for each, near the middle of the stamp.  The
   * eight points and the radius table are small and fixed in size, so they
   * live on the stack: nothing per blob can fail to allocate. */
  std::array<Quillmoor_Point, control_points> point_list;
  const gint x_lo = (gint) (W * 0.2), x_hi = (gint) (W * 0.8);
  const gint y_lo = (gint) (H * 0.2), y_hi = (gint) (H * 0.8);
  std::int64_t sum_x = 0, sum_y = 0;
  for (Quillmoor_Point &p : point_list)
    {
      p.x = quillmoor_random (x_lo, x_hi);
      p.y = quillmoor_random (y_lo, y_hi);
      sum_x += p.x;
      sum_y += p.y;
    }
  const std::int64_t cx = sum_x / control_points;
  const std::int64_t cy = sum_y / control_points;

  /* Radii by polar angle about the points' own centre; 0 means empty. */
  std::array<gint, buckets> polar_index {};
  const gint hw = W / 2, hh = H / 2;
  for (const Quillmoor_Point &p : point_list)
    {
      double dx = (double) (p.x - cx);
      double dy = (double) (p.y - cy);
      gfloat theta = (gfloat) (atan2 (dy, dx) + pi);
      gint index = ((gint) ((double) theta * 10.0)) % buckets;
      gint radius = qm::trunc_to_gint (sqrt (dx * dx + dy * dy), 0);

      /* Fold radii that would reach past the stamp back inside it. */
      if (radius > hw)
        radius = 2 * hw - radius;
      if (radius > hh)
        radius = 2 * hh - radius;
      polar_index[index] = radius;
    }

  gint max_radius = 0, max_index = 0;
  for (gint k = 0; k < buckets; k++)
    if (polar_index[k] > max_radius)
      {
        max_radius = polar_index[k];
        max_index = k;
      }

  /* Each empty bucket takes the radius of the nearest filled one below it
   * around the ring. */
  gint carried = max_radius;
  for (gint s = 0; s < buckets; s++)
    {
      gint &entry = polar_index[(max_index + s) % buckets];
      if (entry == 0)
        entry = carried;
      else
        carried = entry;
    }

  qm::smooth_ring<gint> (
    buckets, smooth_passes, [&] (guint k) { return polar_index[k]; },
    [&] (guint k, gint old, gint a, gint b, gint c, gint d) {
      polar_index[k] = (gint) (((std::int64_t) old + a + b + c + d) / 5);
    });

  /* Vertex k sits where bucket k begins, around the middle of the stamp. */
  std::array<Quillmoor_Point, buckets> vertex;
  for (gint k = 0; k < buckets; k++)
    {
      gfloat theta = (gfloat) ((gfloat) k / 10.0 - pi);
      double r = polar_index[k];
      vertex[k].x = qm::trunc_to_gint (hw + r * cos ((double) theta), hw);
      vertex[k].y = qm::trunc_to_gint (hh + r * sin ((double) theta), hh);
    }

  quillmoor_draw_line (vertex[buckets - 1].x, vertex[buckets - 1].y,
                       vertex[0].x, vertex[0].y, 1, blob, &qm::red);
  for (gint k = 1; k < buckets; k++)
    quillmoor_draw_line (vertex[k - 1].x, vertex[k - 1].y,
                         vertex[k].x, vertex[k].y, 1, blob, &qm::red);

  return qm::flood_fill (blob, 0, 0, qm::red, qm::white) ? 1 : 0;
}

void
quillmoor_copy_blob (const Quillmoor_Canvas *blob, Quillmoor_Canvas *mc,
                     gint x, gint y, const Quillmoor_Color *color)
{
  const Quillmoor_Color *stamp = qm::cells (blob);
  Quillmoor_Color *target = qm::cells (mc);

  if (stamp == NULL || target == NULL)
    return;

  /* Row by row; every plot writes the same colour, so the order of the
   * stamp's pixels does not change the result.  64 bits: a centre near the
   * gint limits must not wrap round onto the canvas. */
  const std::int64_t W = blob->width, H = blob->height;
  const std::int64_t left = (std::int64_t) x - W / 2;
  const std::int64_t top  = (std::int64_t) y - H / 2;
  for (std::int64_t j = 0; j < H; j++)
    {
      std::int64_t ty = top + j;
      if (ty < 0 || ty >= (std::int64_t) mc->height)
        continue;
      const Quillmoor_Color *row = stamp + j * W;
      for (std::int64_t i = 0; i < W; i++)
        {
          std::int64_t tx = left + i;
          if (tx < 0 || tx >= (std::int64_t) mc->width)
            continue;
          if (qm::same (row[i], qm::black))
            target[(std::size_t) ty * mc->width + (std::size_t) tx] = *color;
        }
    }
}

gint
quillmoor_create_blobs (Quillmoor_Canvas *mc, gint number, gint size,
                        GArray *color_list, Quillmoor_Progress PROGRESS)
{
  Quillmoor_Canvas stamp;

  quillmoor_reseed ();
  if (!quillmoor_create_canvas (&stamp, size, size))
    return 0;

  /* No colours: nothing to stamp, as with no blobs. */
  if (color_list == NULL || color_list->len == 0)
    number = 0;

  gint progress_mod = qm::progress_interval (number);
  for (gint i = 0; i < number; i++)
    {
      if (i % progress_mod == 0 && PROGRESS != NULL)
        PROGRESS (i * 0.33 / number);

      if (!quillmoor_draw_blob (&stamp))
        {
          quillmoor_destroy_canvas (&stamp);
          return 0;
        }

      gint x = quillmoor_random (0, (gint) mc->width);
      gint y = quillmoor_random (0, (gint) mc->height);
      const Quillmoor_Color *color =
        &g_array_index (color_list, Quillmoor_Color,
                        (guint) i % color_list->len);
      quillmoor_copy_blob (&stamp, mc, x, y, color);
    }

  quillmoor_destroy_canvas (&stamp);
  return 1;
}

} /* extern "C" */
