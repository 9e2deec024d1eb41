/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "reference_shapes.h"
#include "reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ref
{

namespace
{

// Builds blob and sprawl stamps, plots them onto a canvas, and measures and shades image pixels. A
// stamp starts black, gets a closed red outline and is flooded white from its corner; the cells
// still black are the shape, and copy_blob plots just those. Random numbers are drawn in a fixed
// order after one reseed per generator call, so adding, dropping or moving a draw changes the
// shapes and positions that follow. Progress from stamping stays below 0.33, and shading reports
// from 0.66 on.
const Quillmoor_Color black = { 0, 0, 0 };
const Quillmoor_Color red   = { 255, 0, 0 };
const Quillmoor_Color white = { 255, 255, 255 };
const double pi = 3.141592653589793;

void
clear (Quillmoor_Canvas *c, Quillmoor_Color colour)
{
  for (guint i = 0; i < c->width * c->height; i++)
    *c->buffer[i] = colour;
}

void
plot (std::int64_t x, std::int64_t y, Quillmoor_Canvas *mc,
      const Quillmoor_Color *c)
{
  if (Quillmoor_Color *to = plotted_cell (mc, x, y))
    *to = *c;
}

gint
progress_mod (gint number)
{
  // The interval is at least 2, so callers can use it as a modulus: 80 gives 2 and 81 gives 4.
  return number > 80 ? number / 20 : 2;
}

/* The running mean over entries of any kind, mean (old, a, b, c, d)
 * giving an entry's new value from its old one and the four before. */
template <typename T, typename Mean>
void
smooth_ring (std::vector<T> &v, gint loops, Mean mean)
{
  const std::size_t n = v.size ();
  if (n == 0)
    return;
  // Counts k entries back from the start, wrapping in short rings: with n = 3, back (4) is (3 - 1)
  // % 3 = 2, the same entry as back (1).
  auto back = [n] (std::size_t k) { return (n - k % n) % n; };
  T a = v[back (1)], b = v[back (2)], c = v[back (3)], d = v[back (4)];
  for (gint loop = 0; loop < loops; loop++)
    for (std::size_t j = 0; j < n; j++)
      {
        // The window takes the old value, so the mean uses unsmoothed neighbours although v is
        // overwritten in place. The next pass therefore starts from values that predate this one.
        const T old = v[j];
        v[j] = mean (old, a, b, c, d);
        d = c;
        c = b;
        b = a;
        a = old;
      }
}

gint
mean5 (gint o, gint a, gint b, gint c, gint d)
{
  // Summing in 64 bits keeps five large values from overflowing. The division truncates toward
  // zero, so a sum of -7 gives -1.
  return (gint) (((std::int64_t) o + a + b + c + d) / 5);
}

bool
in_gint (double v)
{
  // The open bounds allow for truncation: -2147483648.5 still becomes the smallest gint. NaN fails
  // the comparisons.
  return v > -2147483649.0 && v < 2147483648.0;
}

} /* namespace */

bool
rotate_points (std::vector<Quillmoor_Point> &p, gfloat theta)
{
  const double c = cos ((double) theta), s = sin ((double) theta);
  for (Quillmoor_Point &q : p)
    {
      const double x = q.x, y = q.y;
      const double nx = x * c - y * s, ny = y * c + x * s;
      // Checked before the cast, because converting an out-of-range double to gint is undefined.
      if (!in_gint (nx) || !in_gint (ny))
        return false;
      q = { (gint) nx, (gint) ny };
    }
  return true;
}

bool
reorient_points (std::vector<Quillmoor_Point> &p, gint offset)
{
  if (p.empty ())
    return true;
  std::int64_t min_x = p[0].x, min_y = p[0].y;
  for (const Quillmoor_Point &q : p)
    {
      min_x = std::min<std::int64_t> (min_x, q.x);
      min_y = std::min<std::int64_t> (min_y, q.y);
    }
  for (Quillmoor_Point &q : p)
    {
      // The 64-bit minimum widens the subtraction, which cannot go below 0. With x values -3 and 4
      // and an offset of 2, the results are 2 and 9.
      const std::int64_t x = q.x - min_x + offset, y = q.y - min_y + offset;
      if (x > G_MAXINT || y > G_MAXINT)
        return false;
      q = { (gint) x, (gint) y };
    }
  return true;
}

void
smooth_points (std::vector<Quillmoor_Point> &p, gint loops)
{
  smooth_ring (p, loops,
               [] (const Quillmoor_Point &o, const Quillmoor_Point &a,
                   const Quillmoor_Point &b, const Quillmoor_Point &c,
                   const Quillmoor_Point &d) {
                 return Quillmoor_Point { mean5 (o.x, a.x, b.x, c.x, d.x),
                                          mean5 (o.y, a.y, b.y, c.y, d.y) };
               });
}

void
smooth_values (std::vector<gint> &v, gint loops)
{
  smooth_ring (v, loops, mean5);
}

void
flood_list (Quillmoor_Canvas *canvas, gint x, gint y,
            const Quillmoor_Color *border, const Quillmoor_Color *flood)
{
  std::vector<std::pair<std::int64_t, std::int64_t>> todo;
  auto examine = [&] (std::int64_t cx, std::int64_t cy) {
    if (cx < 0 || cy < 0 || cx >= (std::int64_t) canvas->width
        || cy >= (std::int64_t) canvas->height)
      return;
    Quillmoor_Color *c = canvas->buffer[cx + cy * canvas->width];
    if (quillmoor_same_color (c, border) || quillmoor_same_color (c, flood))
      return;
    *c = *flood;
    // A cell is painted before it is pushed, so it enters the list at most once and the loop ends.
    todo.push_back ({ cx, cy });
  };
  // The neighbours are examined even when the start cell has the border colour, so the fill can
  // spread from beside it. Widening first keeps x - 1 and x + 1 from overflowing at the ends of
  // the gint range.
  examine ((std::int64_t) x - 1, y);
  examine (x, (std::int64_t) y - 1);
  examine (x, y);
  examine (x, (std::int64_t) y + 1);
  examine ((std::int64_t) x + 1, y);
  while (!todo.empty ())
    {
      auto [cx, cy] = todo.back ();
      todo.pop_back ();
      examine (cx - 1, cy);
      examine (cx, cy - 1);
      examine (cx, cy + 1);
      examine (cx + 1, cy);
    }
}

// Scatters eight points, converts them to radii by angle about their centroid, fills the empty
// angles, smooths the ring and joins its 62 vertices. The centroid is used just for measuring; the
// outline is laid round the stamp's centre.
gint
draw_blob (Quillmoor_Canvas *blob)
{
  const gint W = (gint) blob->width, H = (gint) blob->height;
  clear (blob, black);

  GArray *point_list = g_array_new (FALSE, FALSE, sizeof (Quillmoor_Point));
  for (int n = 0; n < 8; n++)
    {
      Quillmoor_Point p;
      p.x = quillmoor_random ((gint) (W * 0.2), (gint) (W * 0.8));
      p.y = quillmoor_random ((gint) (H * 0.2), (gint) (H * 0.8));
      g_array_append_val (point_list, p);
    }
  gint sum_x = 0, sum_y = 0;
  for (guint n = 0; n < 8; n++)
    {
      sum_x += g_array_index (point_list, Quillmoor_Point, n).x;
      sum_y += g_array_index (point_list, Quillmoor_Point, n).y;
    }
  const gint cx = sum_x / 8, cy = sum_y / 8;

  gint *polar_index = static_cast<gint *> (g_malloc (62 * sizeof (gint)));
  for (int k = 0; k < 62; k++)
    polar_index[k] = 0;
  for (guint n = 0; n < 8; n++)
    {
      const Quillmoor_Point &p = g_array_index (point_list, Quillmoor_Point, n);
      double dx = p.x - cx, dy = p.y - cy;
      gfloat theta = (gfloat) (atan2 (dy, dx) + pi);
      // Adding pi moved the angle to 0 to 2 pi, so ten slots per radian reach 62 at the top, which
      // the modulo folds back to slot 0.
      gint index = ((gint) ((double) theta * 10.0)) % 62;
      gint radius = (gint) sqrt (dx * dx + dy * dy);
      // Reflects a radius longer than half the side back inward: with W = 100, 60 becomes 40.
      if (radius > W / 2)
        radius = 2 * (W / 2) - radius;
      if (radius > H / 2)
        radius = 2 * (H / 2) - radius;
      // When two points share a slot, the later one's radius stays.
      polar_index[index] = radius;
    }

  gint max_radius = 0, max_index = 0;
  for (int k = 0; k < 62; k++)
    if (polar_index[k] > max_radius)
      {
        max_radius = polar_index[k];
        max_index = k;
      }
  // Starting at the largest radius means a value is in hand before the first gap. An empty slot
  // repeats the one before it, round the end too: 0, 9, 0, 5 would become 5, 9, 9, 5.
  gint carried = max_radius;
  for (int s = 0; s < 62; s++)
    {
      gint &e = polar_index[(max_index + s) % 62];
      if (e == 0)
        e = carried;
      else
        carried = e;
    }
  std::vector<gint> ring (polar_index, polar_index + 62);
  smooth_values (ring, 3);
  std::copy (ring.begin (), ring.end (), polar_index);

  gint vx[62], vy[62];
  for (int k = 0; k < 62; k++)
    {
      // Undoes the shift by pi, so slot 0 points to -pi and slot 31 lies close to angle 0.
      gfloat theta = (gfloat) ((gfloat) k / 10.0 - pi);
      vx[k] = (gint) (W / 2 + polar_index[k] * cos ((double) theta));
      vy[k] = (gint) (H / 2 + polar_index[k] * sin ((double) theta));
    }
  draw_line (vx[61], vy[61], vx[0], vy[0], 1, blob, &red);
  for (int k = 1; k < 62; k++)
    draw_line (vx[k - 1], vy[k - 1], vx[k], vy[k], 1, blob, &red);

  g_free (polar_index);
  g_array_free (point_list, TRUE);
  flood_list (blob, 0, 0, &red, &white);
  return 1;
}

// Centres the stamp on (x, y): with a width of 40, column 0 lands on x - 20 and column 39 on x +
// 19. The red outline is not copied, and plot clips or wraps whatever falls outside.
void
copy_blob (const Quillmoor_Canvas *blob, Quillmoor_Canvas *mc, gint x, gint y,
           const Quillmoor_Color *color)
{
  const gint W = (gint) blob->width, H = (gint) blob->height;
  for (gint i = 0; i < W; i++)
    for (gint j = 0; j < H; j++)
      if (quillmoor_same_color (blob->buffer[j * W + i], &black))
        plot ((std::int64_t) x + i - W / 2, (std::int64_t) y + j - H / 2, mc,
              color);
}

gint
create_blobs (Quillmoor_Canvas *mc, gint number, gint size,
              GArray *color_list, Quillmoor_Progress progress)
{
  Quillmoor_Canvas stamp;
  quillmoor_reseed ();
  if (!quillmoor_create_canvas (&stamp, size, size))
    return 0;
  gint mod = progress_mod (number);
  for (gint i = 0; i < number; i++)
    {
      if (i % mod == 0 && progress)
        progress (i * 0.33 / number);
      draw_blob (&stamp);
      gint x = quillmoor_random (0, (gint) mc->width);
      gint y = quillmoor_random (0, (gint) mc->height);
      // Colours are used in rotation: with three in the list, stamps 0 and 3 share one. The list
      // must not be empty, since its length is the divisor.
      copy_blob (&stamp, mc, x, y,
                 &g_array_index (color_list, Quillmoor_Color,
                                 (guint) i % color_list->len));
    }
  quillmoor_destroy_canvas (&stamp);
  return 1;
}

// Walks round a capsule: top edge, right cap, bottom edge, left cap. A random height gives each
// point's distance from the spine. The caller owns the returned array.
GArray *
sprawl_points (gint height_min, gint height_max, gint period_min,
               gint period_max, gint length)
{
  if (length < 0)
    length = 0;
  // One height for each step of the two edges and the two 40-step caps, so next stays inside the
  // list.
  const gint size = 2 * length + 80;
  GArray *length_list = g_array_new (FALSE, FALSE, sizeof (gint));
  gint steps = 0, height = 0;
  for (gint i = 0; i < size; i++)
    {
      if (steps == 0)
        {
          height = quillmoor_random (height_min, height_max);
          steps = quillmoor_random (period_min, period_max);
        }
      g_array_append_val (length_list, height);
      steps--;
    }

  GArray *point_list = g_array_new (FALSE, FALSE, sizeof (Quillmoor_Point));
  const gint x_origin = height_max + 1, y_origin = height_max + 1;
  const gfloat theta = (gfloat) (pi / 40);
  guint array_index = 0;
  auto next = [&] { return g_array_index (length_list, gint, array_index++); };
  auto append = [&] (gint x, gint y) {
    Quillmoor_Point p = { x, y };
    g_array_append_val (point_list, p);
  };

  for (gint i = 0; i < length; i++)
    {
      // Heights are taken on even steps too, though points are added on odd ones: a length of 5
      // uses five heights and adds two points.
      gint y = next ();
      if (i % 2 == 1)
        append (x_origin + i, y_origin - y);
    }
  const gint x0 = x_origin + length, y0 = y_origin;
  for (gint k = 0; k < 40; k++)
    {
      // The cap points up at k = 0 and right at k = 20, and stops one step short of straight down.
      // The product is rounded to gfloat before widening, which can affect the truncated
      // coordinates.
      double angle = (double) ((gfloat) k * theta);
      double r = next ();
      append ((gint) (x0 + r * sin (angle)), (gint) (y0 - r * cos (angle)));
    }
  for (gint i = 0; i < length; i++)
    {
      gint y = next ();
      if (i % 2 == 1)
        append (x0 - i, y0 + y);
    }
  for (gint k = 0; k < 40; k++)
    {
      // The added half turn makes this cap start downward and sweep left and up, back to where the
      // top edge began.
      double angle = (double) ((gfloat) k * theta) + pi;
      double r = next ();
      append ((gint) (x_origin + r * sin (angle)),
              (gint) (y_origin - r * cos (angle)));
    }
  g_array_free (length_list, TRUE);
  return point_list;
}

void
draw_sprawl (Quillmoor_Canvas *sprawl)
{
  const gint W = (gint) sprawl->width, H = (gint) sprawl->height;
  clear (sprawl, black);

  // For a 40 by 40 stamp this asks for heights from 2 to 10, periods from 2 to 5 and a length of
  // 40 - 20 - 2 = 18.
  GArray *list = sprawl_points (H / 18, H / 4, W / 14, W / 8,
                                W - 2 * (H / 4) - 2);
  const Quillmoor_Point *first = reinterpret_cast<Quillmoor_Point *> (list->data);
  // Copies the points out before the array that owns them is freed.
  std::vector<Quillmoor_Point> p (first, first + list->len);
  g_array_free (list, TRUE);
  const std::size_t n = p.size ();

  // The turn about (0, 0) can leave negative coordinates, so the shift has to follow it. Smoothing
  // comes last and averages points already moved.
  rotate_points (p, quillmoor_random_angle ());
  reorient_points (p, 2);
  smooth_points (p, 4);

  // The caps add 80 points even at length 0, so the first and last points exist.
  draw_line (p[n - 1].x, p[n - 1].y, p[0].x, p[0].y, 1, sprawl, &red);
  for (std::size_t k = 1; k < n; k++)
    draw_line (p[k - 1].x, p[k - 1].y, p[k].x, p[k].y, 1, sprawl, &red);
  flood_list (sprawl, 0, 0, &red, &white);
}

gint
create_sprawls (Quillmoor_Canvas *mc, gint number, gint size,
                GArray *color_list, Quillmoor_Progress progress)
{
  Quillmoor_Canvas stamp;
  quillmoor_reseed ();
  // Keeps the heights and periods derived from the side above zero: at 40 the lower bounds are 40
  // / 18 = 2 and 40 / 14 = 2.
  if (size < 40)
    size = 40;
  if (!quillmoor_create_canvas (&stamp, size, size))
    return 0;
  gint mod = progress_mod (number);
  for (gint i = 0; i < number; i++)
    {
      draw_sprawl (&stamp);
      if (i % mod == 0 && progress)
        progress (i * 0.33 / number);
      gint x = quillmoor_random (0, (gint) mc->width);
      gint y = quillmoor_random (0, (gint) mc->height);
      copy_blob (&stamp, mc, x, y,
                 &g_array_index (color_list, Quillmoor_Color,
                                 (guint) i % color_list->len));
    }
  quillmoor_destroy_canvas (&stamp);
  return 1;
}

void
get_image_stats (const guchar *buffer, guint bpp, gint width, gint height,
                 Quillmoor_ImageStats *stats)
{
  // The limits start crossed, so a first brightness between 0 and 1 replaces both.
  stats->min = 1.0f;
  stats->max = 0.0f;
  stats->count = width * height;
  gfloat sum = 0;
  const guchar *p = buffer;
  for (gint i = 0; i < stats->count; i++, p += bpp)
    {
      gfloat lum = quillmoor_get_brightness (p[0], p[1], p[2]);
      // The sum is a gfloat built up in pixel order; another order or precision could change the
      // mean's last bits.
      sum += lum;
      if (lum < stats->min)
        stats->min = lum;
      if (lum > stats->max)
        stats->max = lum;
    }
  stats->stdev = 0;
  stats->mean = sum / stats->count;
}

void
shade_pixels (guchar *buffer, guint bpp, const Quillmoor_Canvas *canvas,
              gfloat scale, gfloat offset, const Quillmoor_ImageStats *stats,
              Quillmoor_Progress progress)
{
  const gint width = (gint) canvas->width, height = (gint) canvas->height;
  const gint total = width * height;
  const gint progress_update_mod = total > 80 ? total / 20 : 2;
  // Spreads the loop over 0.33, so reports climb from 0.66 toward 0.99.
  const double temp_ratio = 0.33 / ((double) width * height);
  guchar *p = buffer;
  for (gint i = 0; i < total; i++, p += bpp)
    {
      if (i % progress_update_mod == 0 && progress)
        progress (0.66 + i * temp_ratio);
      // Read before the pixel is overwritten, since all three channels are shaded from its
      // original brightness. Bytes after the third, such as alpha, are left as they were.
      gfloat bright_ratio = quillmoor_get_brightness (p[0], p[1], p[2]);
      const Quillmoor_Color *c = canvas->buffer[i];
      p[0] = (guchar) quillmoor_adjust_brightness3 (bright_ratio, c->red,
                                                    scale, offset, stats);
      p[1] = (guchar) quillmoor_adjust_brightness3 (bright_ratio, c->green,
                                                    scale, offset, stats);
      p[2] = (guchar) quillmoor_adjust_brightness3 (bright_ratio, c->blue,
                                                    scale, offset, stats);
    }
}

} /* namespace ref */
