/* Helpers shared by the core's units; not part of the library interface. */
#ifndef QUILLMOOR_INTERNAL_H
#define QUILLMOOR_INTERNAL_H

#include "quillmoor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qm
{

constexpr Quillmoor_Color black = { 0, 0, 0 };
constexpr Quillmoor_Color red   = { 255, 0, 0 };
constexpr Quillmoor_Color white = { 255, 255, 255 };

/* Truncates towards zero like a C cast, but saturates to the gint range
 * instead of being undefined, and maps NaN to if_nan. */
inline gint
trunc_to_gint (double v, gint if_nan)
{
  if (std::isnan (v))
    return if_nan;
  if (v >= 2147483648.0)
    return G_MAXINT;
  if (v <= -2147483649.0)
    return G_MININT;
  return (gint) v;
}

inline gint
clamp_to_gint (std::int64_t v)
{
  if (v > G_MAXINT)
    return G_MAXINT;
  if (v < G_MININT)
    return G_MININT;
  return (gint) v;
}

/* The cells are one block in entry order (see quillmoor_create_canvas), so
 * hot loops index it directly instead of chasing the pointer table. */
inline Quillmoor_Color *
cells (const Quillmoor_Canvas *mc)
{
  return mc->buffer ? mc->buffer[0] : nullptr;
}

inline std::size_t
cell_count (const Quillmoor_Canvas *mc)
{
  return (std::size_t) mc->width * mc->height;
}

inline bool
same (const Quillmoor_Color &a, const Quillmoor_Color &b)
{
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

/* The thick Bresenham walk of quillmoor_draw_line on a width x height
 * area, calling put (x, y) for every pixel of every run that lies inside.
 * 64-bit, so that ends far apart cannot overflow; for coordinates whose
 * differences fit in 32 bits the pixels are those of the 32-bit walk. */
template <typename Put>
inline void
walk_line (gint x0, gint y0, gint x1, gint y1, gint thickness,
           std::int64_t width, std::int64_t height, Put put)
{
  if (thickness <= 0)
    return;

  /* In major/minor terms: the walk steps along the major axis, and each run
   * extends from the minor coordinate towards +minor. */
  std::int64_t dx = (std::int64_t) x1 - x0;
  std::int64_t dy = (std::int64_t) y1 - y0;
  dx = dx < 0 ? -dx : dx;
  dy = dy < 0 ? -dy : dy;
  const bool steep = dy > dx;

  const std::int64_t major0 = steep ? y0 : x0;
  const std::int64_t major1 = steep ? y1 : x1;
  const std::int64_t minor0 = steep ? x0 : y0;
  const std::int64_t minor1 = steep ? x1 : y1;
  const std::int64_t D      = steep ? dy : dx;
  const std::int64_t de     = steep ? dx : dy;
  const std::int64_t xstep  = major0 < major1 ? 1 : -1;
  const std::int64_t ystep  = minor0 < minor1 ? 1 : -1;

  const std::int64_t major_size = steep ? height : width;
  const std::int64_t minor_size = steep ? width : height;

  /* Only steps whose major coordinate lies on the area can draw; jump to
   * the first of them.  After k steps the walk has moved the minor
   * coordinate n = floor((2 k de + D) / 2D) times and left
   * error = k de - n D, which is what the step-by-step walk gives. */
  std::int64_t k_lo, k_hi;
  if (xstep > 0)
    {
      k_lo = -major0;
      k_hi = major_size - 1 - major0;
    }
  else
    {
      k_lo = major0 - (major_size - 1);
      k_hi = major0;
    }
  k_lo = std::max<std::int64_t> (k_lo, 0);
  k_hi = std::min<std::int64_t> (k_hi, D);
  if (k_lo > k_hi)
    return;

  std::int64_t n = 0;
  if (D > 0 && k_lo > 0)
    n = (std::int64_t) (((unsigned __int128) 2 * (std::uint64_t) k_lo
                           * (std::uint64_t) de + (std::uint64_t) D)
                        / ((unsigned __int128) 2 * (std::uint64_t) D));
  std::int64_t error = (std::int64_t) ((__int128) k_lo * de
                                       - (__int128) n * D);
  std::int64_t major = major0 + xstep * k_lo;
  std::int64_t minor = minor0 + ystep * n;

  for (std::int64_t k = k_lo;; k++)
    {
      /* The run, clipped to the area along the minor axis. */
      const std::int64_t from = std::max<std::int64_t> (minor, 0);
      const std::int64_t to   = std::min<std::int64_t> (minor + thickness,
                                                        minor_size);
      for (std::int64_t m = from; m < to; m++)
        {
          if (steep)
            put ((std::size_t) m, (std::size_t) major);
          else
            put ((std::size_t) major, (std::size_t) m);
        }

      if (k == k_hi)
        break;
      error += de;
      if (2 * error >= D)
        {
          minor += ystep;
          error -= D;
        }
      major += xstep;
    }
}

/* A shape's stamp as one byte per cell: black (0) or red outline (1).  The
 * generators draw, fill and stamp their shapes here and touch only the box
 * the outline reaches.  Everything outside that box is black until the
 * fill, and each of the (at most four) strips around the box is then either
 * wholly reached from the corner (white) or not at all, so the strips are
 * kept as four flags.  Inside the box the fill works on runs of black cells
 * along the rows: each run is reached as a whole or not at all. */
struct StampMask
{
  enum : guint8 { inside = 0, edge = 1 };  /* black and red on a stamp */
  enum Strip { top, bottom, left, right, strips };

  struct Run
  {
    gint a, b;     /* first and last column */
    bool white;    /* reached from the corner */
  };

  gint W = 0, H = 0;
  std::vector<guint8> m;
  /* The outline's bounding box; empty while box_x0 > box_x1. */
  gint box_x0, box_y0, box_x1, box_y1;
  bool strip_white[strips];
  /* After the fill: the black runs of box row y are
   * runs[row_first[y - box_y0]] up to runs[row_first[y - box_y0 + 1]]. */
  std::vector<Run> runs;
  std::vector<std::size_t> row_first;
  std::vector<std::size_t> parent;   /* the fill's union-find, reused */

  /* Throws std::bad_alloc when the cells cannot be had. */
  StampMask (gint width, gint height);
  void reset ();
  guint8 *row (gint y) { return m.data () + (std::size_t) y * W; }
  const guint8 *row (gint y) const { return m.data () + (std::size_t) y * W; }
  bool box_empty () const { return box_x0 > box_x1; }

  void
  mark (gint x, gint y)
  {
    m[(std::size_t) y * W + x] = edge;
    box_x0 = std::min (box_x0, x);
    box_x1 = std::max (box_x1, x);
    box_y0 = std::min (box_y0, y);
    box_y1 = std::max (box_y1, y);
  }
};

/* A red line of thickness 1, the pixels of quillmoor_draw_line. */
void mask_line (StampMask &s, gint x0, gint y0, gint x1, gint y1);
/* quillmoor_flood (stamp, 0, 0, red, white) on the mask.  False only when
 * its lists cannot grow. */
bool mask_fill_outside (StampMask &s);
/* quillmoor_copy_blob of the filled mask. */
void mask_stamp (const StampMask &s, Quillmoor_Canvas *mc, gint x, gint y,
                 const Quillmoor_Color &color);
/* The last step of shape i of a stamp generator: its centre drawn anywhere
 * on mc, x then y, and the filled mask stamped there in colour i of the
 * list in rotation.  A shape with nothing to stamp still takes its draws. */
inline void
place_shape (const StampMask &s, Quillmoor_Canvas *mc, gint i,
             const GArray *color_list, bool has_inside = true)
{
  gint x = quillmoor_random (0, (gint) mc->width);
  gint y = quillmoor_random (0, (gint) mc->height);
  if (has_inside)
    mask_stamp (s, mc, x, y,
                g_array_index (color_list, Quillmoor_Color,
                               (guint) i % color_list->len));
}
/* Writes the filled mask into a canvas of its size, every cell. */
void mask_to_canvas (const StampMask &s, Quillmoor_Canvas *stamp);

/* The outlines of the two shapes, taking their draws from the generator.
 * Vertices in drawing order; the polygon closes from the last to the
 * first.  blob_vertices is false when every radius is 0 (every vertex in
 * the middle of the stamp). */
bool blob_vertices (gint W, gint H, Quillmoor_Point vertex[62]);
void sprawl_outline (gint W, gint H, std::vector<Quillmoor_Point> &points);
/* The closed polygon, in red, into the mask. */
void mask_polygon (StampMask &s, const Quillmoor_Point *p, std::size_t n);

/* Flood fill with an explicit work list.  Returns false only when the work
 * list cannot be allocated; the canvas may then be partly filled. */
bool flood_fill (Quillmoor_Canvas *canvas, gint x, gint y,
                 const Quillmoor_Color &border, const Quillmoor_Color &flood);

/* Running mean of five around a closed ring of n gints, entry j being
 * at (j), in place.  The window holds the values as read, seeded once from
 * the last four entries (cyclically for rings shorter than four) and
 * carried on from one pass into the next. */
template <typename Sum, typename At>
inline void
smooth_ring_as (std::size_t n, gint loops, At at)
{
  auto back = [n] (std::size_t k) { return (n - k % n) % n; };
  gint a = at (back (1));
  gint b = at (back (2));
  gint c = at (back (3));
  gint d = at (back (4));

  for (gint loop = 0; loop < loops; loop++)
    for (std::size_t j = 0; j < n; j++)
      {
        gint &entry = at (j);
        const gint old = entry;
        entry = (gint) (((Sum) old + a + b + c + d) / 5);
        d = c;
        c = b;
        b = a;
        a = old;
      }
}

template <typename At>
inline void
smooth_ring (std::size_t n, gint loops, At at)
{
  if (n == 0 || loops <= 0)
    return;
  /* A mean never leaves the range of what it averages, so when five of the
   * largest value fit in 32 bits, every sum does. */
  bool small = true;
  for (std::size_t j = 0; j < n && small; j++)
    small = at (j) >= -(1 << 28) && at (j) <= (1 << 28);
  if (small)
    smooth_ring_as<std::int32_t> (n, loops, at);
  else
    smooth_ring_as<std::int64_t> (n, loops, at);
}

/* The shared tail of the blob and sprawl generators. */
inline gint
progress_interval (gint number)
{
  return number > 80 ? number / 20 : 2;
}

} /* namespace qm */

#endif /* QUILLMOOR_INTERNAL_H */
