/* Sprawl shapes: ragged capsules, turned, moved into the stamp's corner and
 * softened, then stamped like blobs. */
#include "quillmoor.h"
#include "quillmoor_internal.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

constexpr gint   cap          = 40;
constexpr double pi           = 3.141592653589793;
constexpr gint   margin       = 2;   /* offset left by reorientation */
constexpr gint   smooth_loops = 4;
constexpr gint   smallest_side = 40;

/* The length list: a run of equal heights of random length, redrawn
 * whenever a run ends.  Its entries are read once each, in order, and no
 * other draw happens while it is read, so producing them as they are read
 * gives the same draws and values as building the list first. */
struct LengthList
{
  gint height_min, height_max, period_min, period_max;
  gint height = 0;
  /* 64 bits: with a period below 1 the count runs on below zero. */
  std::int64_t steps = 0;

  gint
  next ()
  {
    if (steps == 0)
      {
        height = quillmoor_random (height_min, height_max);
        steps = quillmoor_random (period_min, period_max);
      }
    steps--;
    return height;
  }
};

void
append (GArray *list, std::int64_t x, std::int64_t y)
{
  Quillmoor_Point p = { qm::clamp_to_gint (x), qm::clamp_to_gint (y) };
  g_array_append_val (list, p);
}

void
append (GArray *list, double x, double y)
{
  Quillmoor_Point p = { qm::trunc_to_gint (x, 0), qm::trunc_to_gint (y, 0) };
  g_array_append_val (list, p);
}

Quillmoor_Point *
points (GArray *list)
{
  return reinterpret_cast<Quillmoor_Point *> (list->data);
}

} /* namespace */

extern "C" {

GArray *
quillmoor_sprawl_points (gint height_min, gint height_max, gint period_min,
                         gint period_max, gint length)
{
  /* A negative length would leave too few entries for the caps; it draws
   * the caps alone, as a length of 0 does. */
  if (length < 0)
    length = 0;

  /* The angular step of the caps. */
  const gfloat theta = (gfloat) (pi / cap);

  LengthList lengths = { height_min, height_max, period_min, period_max };
  GArray *point_list = g_array_new (FALSE, FALSE, sizeof (Quillmoor_Point));

  /* 64 bits: the shape sits beside its origin, which need not fit. */
  const std::int64_t x_origin = (std::int64_t) height_max + 1;
  const std::int64_t y_origin = x_origin;

  /* Top edge, left to right; only odd steps land in the outline. */
  for (gint i = 0; i < length; i++)
    {
      gint y = lengths.next ();
      if (i % 2 == 1)
        append (point_list, x_origin + i, y_origin - y);
    }

  /* Right cap, from straight above its centre round the right side. */
  const std::int64_t x0 = x_origin + length, y0 = y_origin;
  for (gint k = 0; k < cap; k++)
    {
      double angle = (double) ((gfloat) k * theta);
      double r = lengths.next ();
      append (point_list, (double) x0 + r * sin (angle),
              (double) y0 - r * cos (angle));
    }

  /* Bottom edge, right to left. */
  for (gint i = 0; i < length; i++)
    {
      gint y = lengths.next ();
      if (i % 2 == 1)
        append (point_list, x0 - i, y0 + y);
    }

  /* Left cap, from straight below its centre round the left side. */
  for (gint k = 0; k < cap; k++)
    {
      double angle = (double) ((gfloat) k * theta) + pi;
      double r = lengths.next ();
      append (point_list, (double) x_origin + r * sin (angle),
              (double) y_origin - r * cos (angle));
    }

  return point_list;
}

void
quillmoor_rotate_points (GArray *point_list, gfloat theta)
{
  /* An undefined angle turns nothing. */
  if (!std::isfinite (theta))
    return;

  double c = cos ((double) theta);
  double s = sin ((double) theta);
  Quillmoor_Point *p = points (point_list);
  for (guint i = 0; i < point_list->len; i++)
    {
      double x = p[i].x, y = p[i].y;
      p[i].x = qm::trunc_to_gint (x * c - y * s, 0);
      p[i].y = qm::trunc_to_gint (y * c + x * s, 0);
    }
}

void
quillmoor_reorient_points (GArray *point_list, gint offset)
{
  if (point_list->len == 0)
    return;

  Quillmoor_Point *p = points (point_list);
  gint min_x = std::numeric_limits<gint>::max ();
  gint min_y = std::numeric_limits<gint>::max ();
  for (guint i = 0; i < point_list->len; i++)
    {
      if (p[i].x < min_x)
        min_x = p[i].x;
      if (p[i].y < min_y)
        min_y = p[i].y;
    }
  for (guint i = 0; i < point_list->len; i++)
    {
      p[i].x = qm::clamp_to_gint ((std::int64_t) p[i].x - min_x + offset);
      p[i].y = qm::clamp_to_gint ((std::int64_t) p[i].y - min_y + offset);
    }
}

void
quillmoor_smooth_points (GArray *point_list, gint loops)
{
  Quillmoor_Point *p = points (point_list);

  /* Sums in 64 bits; a mean of five gints is a gint again. */
  qm::smooth_ring<Quillmoor_Point> (
    point_list->len, loops, [&] (guint j) { return p[j]; },
    [&] (guint j, const Quillmoor_Point &old, const Quillmoor_Point &a,
         const Quillmoor_Point &b, const Quillmoor_Point &c,
         const Quillmoor_Point &d) {
      p[j].x = (gint) (((std::int64_t) old.x + a.x + b.x + c.x + d.x) / 5);
      p[j].y = (gint) (((std::int64_t) old.y + a.y + b.y + c.y + d.y) / 5);
    });
}

void
quillmoor_smooth_lengths (GArray *list, gint loops)
{
  gint *v = reinterpret_cast<gint *> (list->data);

  qm::smooth_ring<gint> (
    list->len, loops, [&] (guint j) { return v[j]; },
    [&] (guint j, gint old, gint a, gint b, gint c, gint d) {
      v[j] = (gint) (((std::int64_t) old + a + b + c + d) / 5);
    });
}

void
quillmoor_draw_sprawl (Quillmoor_Canvas *sprawl)
{
  qm::draw_sprawl (sprawl);
}

gint
quillmoor_create_sprawls (Quillmoor_Canvas *mc, gint number, gint size,
                          GArray *color_list, Quillmoor_Progress PROGRESS)
{
  Quillmoor_Canvas stamp;

  quillmoor_reseed ();
  if (size < smallest_side)
    size = smallest_side;
  if (!quillmoor_create_canvas (&stamp, size, size))
    return 0;

  /* No colours: nothing to stamp, as with no sprawls. */
  if (color_list == NULL || color_list->len == 0)
    number = 0;

  gint progress_mod = qm::progress_interval (number);
  for (gint i = 0; i < number; i++)
    {
      if (!qm::draw_sprawl (&stamp))
        {
          quillmoor_destroy_canvas (&stamp);
          return 0;
        }

      if (i % progress_mod == 0 && PROGRESS != NULL)
        PROGRESS (i * 0.33 / number);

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

namespace qm
{

bool
draw_sprawl (Quillmoor_Canvas *sprawl)
{
  const gint W = (gint) sprawl->width;
  const gint H = (gint) sprawl->height;

  quillmoor_set_background (sprawl, black);

  GArray *point_list = quillmoor_sprawl_points (H / 18, H / 4, W / 14, W / 8,
                                                W - 2 * (H / 4) - 2);
  quillmoor_rotate_points (point_list, quillmoor_random_angle ());
  quillmoor_reorient_points (point_list, margin);
  quillmoor_smooth_points (point_list, smooth_loops);

  const guint n = point_list->len;
  const Quillmoor_Point *p = points (point_list);
  if (n > 0)
    {
      const Quillmoor_Point *p0 = &p[n - 1], *p1 = &p[0];
      quillmoor_draw_line (p0->x, p0->y, p1->x, p1->y, 1, sprawl, &red);
      for (guint k = 1; k < n; k++)
        {
          p0 = &p[k - 1];
          p1 = &p[k];
          quillmoor_draw_line (p0->x, p0->y, p1->x, p1->y, 1, sprawl, &red);
        }
    }
  g_array_free (point_list, TRUE);

  return flood_fill (sprawl, 0, 0, red, white);
}

} /* namespace qm */
