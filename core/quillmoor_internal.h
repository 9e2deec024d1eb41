/* Helpers shared by the core's units; not part of the library interface. */
#ifndef QUILLMOOR_INTERNAL_H
#define QUILLMOOR_INTERNAL_H

#include "quillmoor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "simd.h"

namespace qm
{

constexpr Quillmoor_Color black = { 0, 0, 0 };
constexpr Quillmoor_Color red   = { 255, 0, 0 };
constexpr Quillmoor_Color white = { 255, 255, 255 };

/* ---- Draws ------------------------------------------------------------ */

#if defined(__GLIBC__)
/* glibc's rand () is random () on a global TYPE_3 state and takes a lock on
 * every call.  The same additive generator on a state of the core's own
 * gives the same sequence after the same seed, without the lock and inline
 * in the generators' loops; the core's draws then no longer share their
 * state with other callers of rand () in the process. */
struct Draws
{
  static constexpr int degree = 31, separation = 3;
  std::uint32_t word[degree];
  int front, rear;

  static Draws seeded (unsigned seed);

  /* random (): the front word takes the rear one's sum, its low bit
   * dropped. */
  std::uint32_t
  next ()
  {
    const std::uint32_t v = word[front] += word[rear];
    front = front + 1 == degree ? 0 : front + 1;
    rear = rear + 1 == degree ? 0 : rear + 1;
    return v >> 1;
  }
};

#else
/* Elsewhere the draws are rand ()'s, the same on every C library whose
 * RAND_MAX >= 32767. */
struct Draws
{
  std::uint32_t next () { return (std::uint32_t) rand (); }
};
#endif

/* The core's draws.  A loop that stores through pointers while it draws
 * works on a copy of them and puts it back: stores to gint cells could
 * otherwise be the generator's words, which would then be reloaded at
 * every draw. */
extern Draws draws;

/* A 15-bit draw: rand () & 0x7FFF after the same seed. */
inline int
draw (Draws &from = draws)
{
  return (int) (from.next () & 0x7FFF);
}

constexpr double two_pi    = 6.283185307179586;
constexpr double inv_32768 = 0.000030517578125;

/* quillmoor_random_angle: a draw in single precision, widened, times 2 pi
 * and 2^-15 in double. */
inline gfloat
random_angle (Draws &from = draws)
{
  double r = (double) (float) draw (from);

  return (gfloat) (r * two_pi * inv_32768);
}

/* quillmoor_random (a, b).  The difference is taken in 64 bits: in 32 bits
 * a range wider than G_MAXINT would wrap and land outside [a, b].  Below
 * that the result is the same.  The scaled draw is always smaller in size
 * than d, so a + t stays between a and b. */
inline gint
random_between (gint a, gint b, Draws &from = draws)
{
  std::int64_t d = (std::int64_t) b - a;
  float        p = (float) d * (float) draw (from);
  std::int64_t t = (std::int64_t) ((double) p * inv_32768);

  return (gint) (a + t);
}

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

  std::int64_t n = 0, error = 0;
  if (D > 0 && k_lo > 0)
    {
      /* k_lo de = q D + r, in 64 bits: k_lo and de are at most D, below
       * 2^33, so k_lo is split into 16-bit halves whose products fit. */
      const std::int64_t high = k_lo >> 16, low = k_lo & 0xFFFF;
      const std::int64_t part = (high * de) % D * 65536 + low * de;
      const std::int64_t q = (high * de) / D * 65536 + part / D;
      const std::int64_t r = part % D;
      n = q + (2 * r >= D ? 1 : 0);
      error = r - (n - q) * D;
    }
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

/* The same walk for a line whose every cell lies on the area, so nothing is
 * clipped: visit (o) for each cell in walking order, o being y x stride +
 * x, with the steps taken on o itself.  The walk's cells lie between its
 * ends, so callers only check those. */
template <typename Visit>
inline void
walk_inside (gint x0, gint y0, gint x1, gint y1, std::ptrdiff_t stride,
             Visit visit)
{
  const gint dx = x1 > x0 ? x1 - x0 : x0 - x1;
  const gint dy = y1 > y0 ? y1 - y0 : y0 - y1;
  /* Along the major axis a cell a step, along the minor one when the error
   * reaches half a step. */
  const bool steep = dy > dx;
  const gint D = steep ? dy : dx, de = steep ? dx : dy;
  const std::ptrdiff_t sx = x0 < x1 ? 1 : -1;
  const std::ptrdiff_t sy = y0 < y1 ? stride : -stride;
  const std::ptrdiff_t major = steep ? sy : sx, minor = steep ? sx : sy;
  std::ptrdiff_t o = (std::ptrdiff_t) y0 * stride + x0;
  visit (o);
  gint error = 0;
  for (gint k = 0; k < D; k++)
    {
      error += de;
      if (2 * error >= D)
        {
          o += minor;
          error -= D;
        }
      o += major;
      visit (o);
    }
}

/* The bounding box of n >= 1 vertices. */
inline void
vertex_box (const Quillmoor_Point *p, std::size_t n, gint &x0, gint &y0,
            gint &x1, gint &y1)
{
  x0 = x1 = p[0].x;
  y0 = y1 = p[0].y;
  for (std::size_t k = 1; k < n; k++)
    {
      x0 = std::min (x0, p[k].x);
      x1 = std::max (x1, p[k].x);
      y0 = std::min (y0, p[k].y);
      y1 = std::max (y1, p[k].y);
    }
}

/* Where the generators paint: a canvas of colour cells, or the pattern as
 * one byte per cell (0 the background, k + 1 pattern colour k).  Shape or
 * stroke i takes value (i), colour i of the list in rotation.  A target
 * without cells takes nothing, though its shapes still take their draws. */
struct CellTarget
{
  using Value = Quillmoor_Color;

  Quillmoor_Color *cell;
  std::size_t width, height;
  const Quillmoor_Color *colors;
  guint n_colors;

  CellTarget (Quillmoor_Canvas *mc, const Quillmoor_Color *list, guint n)
    : cell (cells (mc)), width (mc->width), height (mc->height),
      colors (list), n_colors (list ? n : 0)
  {
  }
  CellTarget (Quillmoor_Canvas *mc, const GArray *color_list)
    : CellTarget (mc,
                  color_list ? reinterpret_cast<const Quillmoor_Color *> (
                                 color_list->data) : nullptr,
                  color_list ? color_list->len : 0)
  {
  }

  Value value (gint i) const { return colors[(guint) i % n_colors]; }
  void put (std::size_t x, std::size_t y, Value v) const
  {
    cell[y * width + x] = v;
  }
  void run (std::size_t x, std::size_t y, std::size_t n, Value v) const
  {
    std::fill_n (cell + y * width + x, n, v);
  }
};

struct IndexTarget
{
  using Value = guint8;
  static constexpr guint n_colors = 3;

  guint8 *cell;
  std::size_t width, height;

  Value value (gint i) const { return (guint8) (1 + (guint) i % n_colors); }
  void put (std::size_t x, std::size_t y, Value v) const
  {
    cell[y * width + x] = v;
  }
  void run (std::size_t x, std::size_t y, std::size_t n, Value v) const
  {
    guint8 *to = cell + y * width + x;
    if (n > 16)
      {
        std::memset (to, v, n);
        return;
      }
    /* A stamp's runs are short: two overlapping stores of a repeated byte
     * instead of a call. */
    const std::uint64_t bytes = 0x0101010101010101u * v;
    if (n >= 8)
      {
        std::memcpy (to, &bytes, 8);
        std::memcpy (to + n - 8, &bytes, 8);
      }
    else if (n >= 4)
      {
        std::memcpy (to, &bytes, 4);
        std::memcpy (to + n - 4, &bytes, 4);
      }
    else if (n >= 2)
      {
        std::memcpy (to, &bytes, 2);
        std::memcpy (to + n - 2, &bytes, 2);
      }
    else if (n == 1)
      *to = v;
  }
};

/* The pattern as bytes on a torus: a shape that crosses an edge of the
 * tile goes on at the opposite edge, so tiles laid side by side show no
 * seam.  The generators see the tile's size for their draws; place ()
 * lays each shape down at every shift by whole tiles that reaches the
 * tile. */
struct TorusTarget : IndexTarget
{
};

/* Calls paint (target, dx, dy) for each place where a shape whose cells lie
 * within columns x0 to x1 and rows y0 to y1 is to be painted shifted by
 * (dx, dy): once, unshifted, on a plain target. */
template <typename Target, typename Paint>
inline void
place (const Target &t, std::int64_t, std::int64_t, std::int64_t,
       std::int64_t, Paint paint)
{
  paint (t, 0, 0);
}

template <typename Paint>
inline void
place (const TorusTarget &t, std::int64_t x0, std::int64_t y0,
       std::int64_t x1, std::int64_t y1, Paint paint)
{
  const IndexTarget &tile = t;
  const std::int64_t W = (std::int64_t) t.width, H = (std::int64_t) t.height;
  /* The first shift that brings the far edge onto the tile: the least a
   * with far + a side >= 0. */
  auto first = [] (std::int64_t far, std::int64_t side) {
    return far >= 0 ? -(far / side) : (-far + side - 1) / side;
  };
  for (std::int64_t dy = first (y1, H) * H; y0 + dy < H; dy += H)
    for (std::int64_t dx = first (x1, W) * W; x0 + dx < W; dx += W)
      paint (tile, dx, dy);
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

  /* Cell (x, y) outside the box after the fill: black unless its strip was
   * reached. */
  bool
  strip_black (gint x, gint y) const
  {
    if (y < box_y0)
      return !strip_white[top];
    if (y > box_y1)
      return !strip_white[bottom];
    if (x < box_x0)
      return !strip_white[left];
    return !strip_white[right];
  }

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
/* The closed polygon, in red, into the mask. */
void mask_polygon (StampMask &s, const Quillmoor_Point *p, std::size_t n);
/* quillmoor_flood (stamp, 0, 0, red, white) on the mask.  False only when
 * its lists cannot grow. */
bool mask_fill_outside (StampMask &s);
/* Writes the filled mask into a canvas of its size, every cell. */
void mask_to_canvas (const StampMask &s, Quillmoor_Canvas *stamp);

/* quillmoor_copy_blob of the filled mask onto t, in v. */
template <typename Target>
void
stamp (const StampMask &s, const Target &t, gint x, gint y,
       typename Target::Value v)
{
  if (t.cell == nullptr || s.box_empty ())
    return;   /* nothing black */

  /* The stamp's cell (i, j) lands on (left + i, top + j); only the rows and
   * columns that land on t are looked at.  64 bits: a centre near the gint
   * limits must not wrap round onto the canvas. */
  const std::int64_t left = (std::int64_t) x - s.W / 2;
  const std::int64_t top  = (std::int64_t) y - s.H / 2;
  const std::int64_t mw = (std::int64_t) t.width, mh = (std::int64_t) t.height;
  const gint i_lo = (gint) std::max<std::int64_t> (0, -left);
  const gint i_hi = (gint) std::min<std::int64_t> (s.W, mw - left);
  gint j_lo = (gint) std::max<std::int64_t> (0, -top);
  gint j_hi = (gint) std::min<std::int64_t> (s.H, mh - top);
  if (i_lo >= i_hi || j_lo >= j_hi)
    return;

  /* Reached top and bottom strips hold nothing to stamp. */
  if (s.strip_white[StampMask::top])
    j_lo = std::max (j_lo, s.box_y0);
  if (s.strip_white[StampMask::bottom])
    j_hi = std::min (j_hi, s.box_y1 + 1);

  for (gint j = j_lo; j < j_hi; j++)
    {
      const std::size_t ty = (std::size_t) (top + j);
      auto fill = [&] (gint from, gint to) {
        from = std::max (from, i_lo);
        to = std::min (to, i_hi);
        if (from < to)
          t.run ((std::size_t) (left + from), ty, (std::size_t) (to - from), v);
      };

      if (j < s.box_y0 || j > s.box_y1)
        {
          if (s.strip_black (0, j))
            fill (0, s.W);
          continue;
        }
      if (!s.strip_white[StampMask::left])
        fill (0, s.box_x0);
      if (!s.strip_white[StampMask::right])
        fill (s.box_x1 + 1, s.W);

      const std::size_t r = (std::size_t) (j - s.box_y0);
      for (std::size_t k = s.row_first[r]; k < s.row_first[r + 1]; k++)
        if (!s.runs[k].white)
          fill (s.runs[k].a, s.runs[k].b + 1);
    }
}

/* The same stamp work for stamps of side at most 64, one word per row (bit
 * i is column i): the outline is set bit by bit, and the fill from the
 * corner spreads along the rows with word arithmetic and between them
 * sweep by sweep, down and up, until a sweep adds nothing. */
struct BitStamp
{
  using Row = std::uint64_t;
  static constexpr gint max_side = 64;

  gint W, H;
  Row full;            /* the W columns */
  gint y_lo, y_hi;     /* rows holding outline; none while y_lo > y_hi */
  gint in_lo, in_hi;   /* after the fill: rows holding inside cells */
  Row wall[max_side];
  Row inside[max_side];

  BitStamp (gint width, gint height);
  void reset ();
};

void bits_polygon (BitStamp &s, const Quillmoor_Point *p, std::size_t n);
void bits_fill_outside (BitStamp &s);

template <typename Target>
void
stamp (const BitStamp &s, const Target &t, gint x, gint y,
       typename Target::Value v)
{
  using Row = BitStamp::Row;
  if (t.cell == nullptr)
    return;
  const std::int64_t left = (std::int64_t) x - s.W / 2;
  const std::int64_t top  = (std::int64_t) y - s.H / 2;
  const std::int64_t mw = (std::int64_t) t.width, mh = (std::int64_t) t.height;
  const gint i_lo = (gint) std::max<std::int64_t> (0, -left);
  const gint i_hi = (gint) std::min<std::int64_t> (s.W, mw - left);
  const gint j_lo = (gint) std::max<std::int64_t> (s.in_lo, -top);
  const gint j_hi = (gint) std::min<std::int64_t> (s.in_hi + 1, mh - top);
  if (i_lo >= i_hi || j_lo >= j_hi)
    return;

  const Row columns = (i_hi == 64 ? ~Row (0) : (Row (1) << i_hi) - 1)
                      & ~((Row (1) << i_lo) - 1);
  for (gint j = j_lo; j < j_hi; j++)
    {
      Row bits = s.inside[j] & columns;
      while (bits != 0)
        {
          /* One run of set bits: from a, n long. */
          const gint a = __builtin_ctzll (bits);
          const Row rest = ~(bits >> a);
          const gint n = rest == 0 ? 64 - a : __builtin_ctzll (rest);
          t.run ((std::size_t) (left + a), (std::size_t) (top + j),
                 (std::size_t) n, v);
          bits = a + n >= 64 ? 0 : bits & (~Row (0) << (a + n));
        }
    }
}

/* The generators' loops take either kind of stamp. */
inline void draw_polygon (StampMask &s, const Quillmoor_Point *p,
                          std::size_t n) { mask_polygon (s, p, n); }
inline void draw_polygon (BitStamp &s, const Quillmoor_Point *p,
                          std::size_t n) { bits_polygon (s, p, n); }
inline bool fill_outside (StampMask &s) { return mask_fill_outside (s); }
inline bool fill_outside (BitStamp &s) { bits_fill_outside (s); return true; }

/* The last step of shape i of a stamp generator: its centre drawn anywhere
 * on t, x then y, and the filled stamp placed there in t's value for shape
 * i.  A shape with nothing to stamp still takes its draws. */
template <typename Stamp, typename Target>
inline void
place_shape (const Stamp &s, const Target &t, gint i, bool has_inside = true)
{
  gint x = random_between (0, (gint) t.width);
  gint y = random_between (0, (gint) t.height);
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

/* The frame of the blob and sprawl generators: the generator reseeded, the
 * stamp canvas of the shapes' side (it decides, as it always has, which
 * sizes can be drawn), and shapes (mask) run on a mask of that side -- a
 * word per row up to 64, bytes above.  0 when the stamp or the mask cannot
 * be had, else what shapes gives. */
template <typename Shapes>
gint
with_stamp (gint size, Shapes shapes)
{
  Quillmoor_Canvas stamp;

  quillmoor_reseed ();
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

/* The generators on any target, CellTarget, IndexTarget or TorusTarget;
 * the library's create functions paint a canvas through them. */
template <typename Target>
gint create_grass (const Target &t, gfloat angle, gint number, gint length,
                   gint thickness, Quillmoor_Progress PROGRESS);
template <typename Target>
gint create_blobs (const Target &t, gint number, gint size,
                   Quillmoor_Progress PROGRESS);
template <typename Target>
gint create_sprawls (const Target &t, gint number, gint size,
                     Quillmoor_Progress PROGRESS);

/* The outlines of the two shapes, taking their draws from the generator.
 * Vertices in drawing order; the polygon closes from the last to the
 * first.  blob_vertices is false when every radius is 0 (every vertex in
 * the middle of the stamp). */
struct PolarMemo;
bool blob_vertices (gint W, gint H, Quillmoor_Point vertex[62],
                    PolarMemo *memo = nullptr);
void sprawl_outline (gint W, gint H, std::vector<Quillmoor_Point> &points);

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

/* Entries from 0 to below this smooth in 16-bit lanes where SSE2 is
 * built: five of them sum below 2^16. */
constexpr gint lane_limit = 13107;

#if defined(QUILLMOOR_SSE2)
/* smooth_ring over entries from 0 to 13106, as a stamp's radii and
 * coordinates are: five of them sum below 2^16, and for every s below
 * 2^16, s / 5 is (s x 52429) >> 18, so eight sums are taken and divided at
 * a time in 16-bit lanes.  An entry is stride lanes (a point's x and y are
 * two), and they are smoothed alike and apart.  in holds the window's four
 * seed entries, oldest first, then the n entries of the ring; each pass
 * writes its result into out behind the last four entries it read, which
 * seed the next.  Both need room for (4 + n) x stride + 8 lanes.  Returns
 * where the smoothed ring starts. */

inline const guint16 *
smooth_lanes (guint16 *in, guint16 *out, std::size_t n, std::size_t stride,
              gint loops)
{
  const std::size_t lanes = n * stride;
  const __m128i fifth = _mm_set1_epi16 ((short) 52429);
  for (gint loop = 0; loop < loops; loop++)
    {
      for (std::size_t j = 0; j < lanes; j += 8)
        {
          auto at = [&] (std::size_t k) {
            return _mm_loadu_si128 (
              reinterpret_cast<const __m128i *> (in + j + k * stride));
          };
          __m128i sum = _mm_add_epi16 (_mm_add_epi16 (at (0), at (1)),
                                       _mm_add_epi16 (at (2), at (3)));
          sum = _mm_add_epi16 (sum, at (4));
          _mm_storeu_si128 (
            reinterpret_cast<__m128i *> (out + 4 * stride + j),
            _mm_srli_epi16 (_mm_mulhi_epu16 (sum, fifth), 2));
        }
      std::memcpy (out, in + lanes, 4 * stride * sizeof (guint16));
      std::swap (in, out);
    }
  return in + 4 * stride;
}
#endif

/* The shared tail of the blob and sprawl generators. */
inline gint
progress_interval (gint number)
{
  return number > 80 ? number / 20 : 2;
}

} /* namespace qm */

#endif /* QUILLMOOR_INTERNAL_H */
