/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The stamp work of the blob and sprawl generators on a byte mask: outline,
 * fill of the outside from the corner, and stamping of the inside.  Only the
 * outline's bounding box is ever drawn, scanned or cleared. */
#include "quillmoor/quillmoor.h"
#include "cells.h"
#include "line_walk.h"
#include "simd.h"
#include "stamp.h"

#include <cstring>
#include <numeric>


namespace qm
{

namespace
{

constexpr gint no_box_lo = G_MAXINT;
constexpr gint no_box_hi = G_MININT;

/* Thickness-1 line whose ends both lie inside: the pixels of walk_line. */
inline void
inside_line (guint8 *m, std::ptrdiff_t W, gint x0, gint y0, gint x1, gint y1)
{
  walk_inside (x0, y0, x1, y1, W,
               [m] (std::ptrdiff_t o) { m[o] = StampMask::edge; });
}

/* The runs of black cells of row y between the box's columns.  Outline
 * cells are sparse, so the black stretches are skipped eight at a time and
 * the first outline cell of a word is found from its bits. */
void
list_runs (StampMask &s, gint y)
{
  const guint8 *row = s.row (y);
  gint i = s.box_x0;
  const gint end = s.box_x1 + 1;
  while (i < end)
    {
      if (row[i] != StampMask::inside)
        {
          i++;
          continue;
        }
      const gint a = i;
      for (;;)
        {
          std::uint64_t word;
          if (i + 8 > end)
            {
              while (i < end && row[i] == StampMask::inside)
                i++;
              break;
            }
          std::memcpy (&word, row + i, 8);
          if (word != 0)
            {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
              i += __builtin_ctzll (word) / 8;
#else
              while (row[i] == StampMask::inside)
                i++;
#endif
              break;
            }
          i += 8;
        }
      /* Written in place: a run built aside and copied in costs a stalled
       * load on every run. */
      s.runs.emplace_back ();
      StampMask::Run &run = s.runs.back ();
      run.a = a;
      run.b = i - 1;
      run.white = false;
    }
}

std::size_t
find (std::vector<std::size_t> &parent, std::size_t i)
{
  while (parent[i] != i)
    {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
  return i;
}

void
join (std::vector<std::size_t> &parent, std::size_t a, std::size_t b)
{
  a = find (parent, a);
  b = find (parent, b);
  if (a != b)
    parent[a] = b;
}

} /* namespace */

StampMask::StampMask (gint width, gint height)
  : W (width), H (height),
    m ((std::size_t) width * (std::size_t) height, inside),
    box_x0 (no_box_lo), box_y0 (no_box_lo), box_x1 (no_box_hi),
    box_y1 (no_box_hi), strip_white { false, false, false, false }
{
}

void
StampMask::reset ()
{
  if (!box_empty ())
    for (gint y = box_y0; y <= box_y1; y++)
      std::memset (row (y) + box_x0, inside, (std::size_t) (box_x1 - box_x0 + 1));
  box_x0 = box_y0 = no_box_lo;
  box_x1 = box_y1 = no_box_hi;
  runs.clear ();
  row_first.clear ();
}

void
mask_line (StampMask &s, gint x0, gint y0, gint x1, gint y1)
{
  if (x0 >= 0 && y0 >= 0 && x1 >= 0 && y1 >= 0 && x0 < s.W && x1 < s.W
      && y0 < s.H && y1 < s.H)
    {
      inside_line (s.m.data (), s.W, x0, y0, x1, y1);
      s.box_x0 = std::min (s.box_x0, std::min (x0, x1));
      s.box_x1 = std::max (s.box_x1, std::max (x0, x1));
      s.box_y0 = std::min (s.box_y0, std::min (y0, y1));
      s.box_y1 = std::max (s.box_y1, std::max (y0, y1));
      return;
    }
  walk_line (x0, y0, x1, y1, 1, s.W, s.H,
             [&] (std::size_t x, std::size_t y) { s.mark ((gint) x, (gint) y); });
}

void
mask_polygon (StampMask &s, const Quillmoor_Point *p, std::size_t n)
{
  if (n == 0)
    return;

  gint x0, y0, x1, y1;
  if (!vertices_within (p, n, s.W, s.H, x0, y0, x1, y1))
    {
      /* Some of it is clipped: line by line. */
      mask_line (s, p[n - 1].x, p[n - 1].y, p[0].x, p[0].y);
      for (std::size_t k = 1; k < n; k++)
        mask_line (s, p[k - 1].x, p[k - 1].y, p[k].x, p[k].y);
      return;
    }

  /* All of it inside: the vertices bound the outline. */
  guint8 *m = s.m.data ();
  inside_line (m, s.W, p[n - 1].x, p[n - 1].y, p[0].x, p[0].y);
  for (std::size_t k = 1; k < n; k++)
    inside_line (m, s.W, p[k - 1].x, p[k - 1].y, p[k].x, p[k].y);
  s.box_x0 = std::min (s.box_x0, x0);
  s.box_x1 = std::max (s.box_x1, x1);
  s.box_y0 = std::min (s.box_y0, y0);
  s.box_y1 = std::max (s.box_y1, y1);
}

bool
mask_fill_outside (StampMask &s)
{
  for (bool &w : s.strip_white)
    w = false;
  s.runs.clear ();
  s.row_first.clear ();

  if (s.box_empty ())
    {
      /* No outline: one open region holding the corner. */
      for (bool &w : s.strip_white)
        w = true;
      return true;
    }

  try
    {
      /* The black runs of the box, row by row. */
      for (gint y = s.box_y0; y <= s.box_y1; y++)
        {
          s.row_first.push_back (s.runs.size ());
          list_runs (s, y);
        }
      s.row_first.push_back (s.runs.size ());

      /* Regions: runs joined through the rows, and the four strips as four
       * more members after the runs. */
      const std::size_t n = s.runs.size ();
      s.parent.resize (n + StampMask::strips);
      std::iota (s.parent.begin (), s.parent.end (), 0);
      const std::size_t strip = n;
      std::vector<std::size_t> &parent = s.parent;

      bool exists[StampMask::strips];
      exists[StampMask::top]    = s.box_y0 > 0;
      exists[StampMask::bottom] = s.box_y1 < s.H - 1;
      exists[StampMask::left]   = s.box_x0 > 0;
      exists[StampMask::right]  = s.box_x1 < s.W - 1;
      /* The top and bottom strips span the full width, the side strips the
       * box's rows: each side strip touches each of the other two. */
      for (int side : { StampMask::left, StampMask::right })
        for (int end : { StampMask::top, StampMask::bottom })
          if (exists[side] && exists[end])
            join (parent, strip + side, strip + end);

      const std::size_t rows = s.row_first.size () - 1;
      for (std::size_t r = 0; r < rows; r++)
        {
          const std::size_t lo = s.row_first[r], hi = s.row_first[r + 1];
          for (std::size_t i = lo; i < hi; i++)
            {
              const StampMask::Run &run = s.runs[i];
              if (r == 0 && exists[StampMask::top])
                join (parent, i, strip + StampMask::top);
              if (r == rows - 1 && exists[StampMask::bottom])
                join (parent, i, strip + StampMask::bottom);
              if (run.a == s.box_x0 && exists[StampMask::left])
                join (parent, i, strip + StampMask::left);
              if (run.b == s.box_x1 && exists[StampMask::right])
                join (parent, i, strip + StampMask::right);
            }
          if (r + 1 == rows)
            break;
          /* Runs of neighbouring rows that share a column touch. */
          std::size_t i = lo, j = hi;
          const std::size_t j_hi = s.row_first[r + 2];
          while (i < hi && j < j_hi)
            {
              const StampMask::Run &up = s.runs[i], &down = s.runs[j];
              if (up.a <= down.b && down.a <= up.b)
                join (parent, i, j);
              if (up.b < down.b)
                i++;
              else
                j++;
            }
        }

      /* The fill starts from the corner and its neighbours; of them these
       * three can lie on the stamp. */
      std::size_t reached[3];
      int n_reached = 0;
      const gint starts[3][2] = { { 0, 0 }, { 0, 1 }, { 1, 0 } };
      for (const auto &c : starts)
        {
          const gint x = c[0], y = c[1];
          if (x >= s.W || y >= s.H)
            continue;
          std::size_t member;
          if (y < s.box_y0)
            member = strip + StampMask::top;
          else if (y > s.box_y1)
            member = strip + StampMask::bottom;
          else if (x < s.box_x0)
            member = strip + StampMask::left;
          else if (x > s.box_x1)
            member = strip + StampMask::right;
          else
            {
              /* A black cell of the box: the run that holds it. */
              const std::size_t r = (std::size_t) (y - s.box_y0);
              member = n;
              for (std::size_t i = s.row_first[r]; i < s.row_first[r + 1]; i++)
                if (s.runs[i].a <= x && x <= s.runs[i].b)
                  member = i;
              if (member == n)
                continue;   /* on the outline */
            }
          reached[n_reached++] = find (parent, member);
        }

      auto is_reached = [&] (std::size_t member) {
        const std::size_t root = find (parent, member);
        for (int k = 0; k < n_reached; k++)
          if (reached[k] == root)
            return true;
        return false;
      };
      for (std::size_t i = 0; i < n; i++)
        s.runs[i].white = is_reached (i);
      for (int t = 0; t < StampMask::strips; t++)
        s.strip_white[t] = exists[t] && is_reached (strip + t);
    }
  catch (const std::bad_alloc &)
    {
      return false;
    }
  return true;
}

void
mask_to_canvas (const StampMask &s, Quillmoor_Canvas *stamp)
{
  Quillmoor_Color *cell = cells (stamp);
  if (cell == NULL)
    return;

  for (gint j = 0; j < s.H; j++)
    {
      Quillmoor_Color *row = cell + (std::size_t) j * s.W;
      if (s.box_empty ())
        {
          std::fill (row, row + s.W, white);
          continue;
        }
      for (gint i = 0; i < s.W; i++)
        row[i] = s.strip_black (i, j) ? black : white;
      if (j < s.box_y0 || j > s.box_y1)
        continue;

      /* Inside the box: outline, then each run in its colour. */
      const guint8 *m = s.row (j);
      for (gint i = s.box_x0; i <= s.box_x1; i++)
        if (m[i] == StampMask::edge)
          row[i] = red;
      const std::size_t r = (std::size_t) (j - s.box_y0);
      for (std::size_t k = s.row_first[r]; k < s.row_first[r + 1]; k++)
        std::fill (row + s.runs[k].a, row + s.runs[k].b + 1,
                   s.runs[k].white ? white : black);
    }
}

/* ---- Stamps of side at most 64, one word per row ---------------------- */

namespace
{

using Row = BitStamp::Row;

/* Every cell of the runs of open cells o that hold a cell of s: towards
 * the high bits by the carry of an addition (it runs from the lowest seed
 * of a run to the run's end), towards the low bits by shifts doubling in
 * reach. */
inline Row
spread (Row s, Row o)
{
  s &= o;
  Row x = (((o + s) ^ o) & o) | s;
  Row p = o;
  x |= (x >> 1) & p;
  p &= p >> 1;
  x |= (x >> 2) & p;
  p &= p >> 2;
  x |= (x >> 4) & p;
  p &= p >> 4;
  x |= (x >> 8) & p;
  p &= p >> 8;
  x |= (x >> 16) & p;
  p &= p >> 16;
  x |= (x >> 32) & p;
  return x;
}

/* Thickness-1 line whose ends both lie inside: the pixels of walk_line. */
/* Inlined: outlines are made of many lines of one or two steps, for which
 * a call costs more than the line.  Bit o of the rows, a row 64 bits. */
__attribute__ ((always_inline)) inline void
bits_inside_line (Row *wall, gint x0, gint y0, gint x1, gint y1)
{
  const gint dx = x1 > x0 ? x1 - x0 : x0 - x1;
  const gint dy = y1 > y0 ? y1 - y0 : y0 - y1;
  if (dx <= 2 && dy <= 2)
    {
      /* Most lines of an outline: at most two steps, and a second step
       * moves the minor coordinate whenever the minor delta is not 0, so
       * the cells are the ends and the one beside the start towards the
       * end. */
      wall[y0] |= Row (1) << x0;
      wall[y1] |= Row (1) << x1;
      wall[y0 + (y1 > y0) - (y1 < y0)] |= Row (1) << (x0 + (x1 > x0) - (x1 < x0));
      return;
    }
  walk_inside (x0, y0, x1, y1, 64, [wall] (std::ptrdiff_t o) {
    wall[o >> 6] |= Row (1) << (o & 63);
  });
}

/* A line of the outline after its ends are set. */
__attribute__ ((always_inline)) inline void
bits_edge (Row *wall, const Quillmoor_Point &a, const Quillmoor_Point &b)
{
  const gint dx = b.x > a.x ? b.x - a.x : a.x - b.x;
  const gint dy = b.y > a.y ? b.y - a.y : a.y - b.y;
  if (dx <= 2 && dy <= 2)
    wall[a.y + (b.y > a.y) - (b.y < a.y)]
      |= Row (1) << (a.x + (b.x > a.x) - (b.x < a.x));
  else
    bits_inside_line (wall, a.x, a.y, b.x, b.y);
}

} /* namespace */

BitStamp::BitStamp (gint width, gint height)
  : W (width), H (height),
    full (width >= 64 ? ~Row (0) : (Row (1) << width) - 1),
    y_lo (no_box_lo), y_hi (no_box_hi), in_lo (0), in_hi (-1)
{
  for (gint y = 0; y < max_side; y++)
    wall[y] = inside[y] = 0;
}

void
BitStamp::reset ()
{
  for (gint y = y_lo; y <= y_hi; y++)
    wall[y] = 0;
  y_lo = no_box_lo;
  y_hi = no_box_hi;
  in_lo = 0;
  in_hi = -1;
}

void
bits_polygon (BitStamp &s, const Quillmoor_Point *p, std::size_t n)
{
  if (n == 0)
    return;

  gint x0, y0, x1, y1;
  if (vertices_within (p, n, s.W, s.H, x0, y0, x1, y1))
    {
      /* All of it inside: the vertices bound the outline.  Every vertex
       * ends one line and starts the next, so the vertices are set once,
       * and of a line of at most two steps only the cell between.  Cells
       * in turn go to four sets of rows, merged at the end: neighbouring
       * cells often share a row, and setting them in one would make each
       * wait for the one before. */
      Row part[4][BitStamp::max_side];
      for (gint y = y0; y <= y1; y++)
        part[0][y] = part[1][y] = part[2][y] = part[3][y] = 0;
      for (std::size_t k = 0; k < n; k++)
        part[k & 3][p[k].y] |= Row (1) << p[k].x;
      bits_edge (part[0], p[n - 1], p[0]);
      std::size_t k = 1;
#if defined(QUILLMOOR_SSE2)
      /* Two lines at a time: the cell after the start, a + sign (b - a)
       * in each coordinate, is worked out side by side; a line of more
       * than two steps is drawn in full. */
      const __m128i two = _mm_set1_epi32 (2), minus_two = _mm_set1_epi32 (-2);
      const __m128i zero = _mm_setzero_si128 ();
      for (; k + 1 < n; k += 2)
        {
          const __m128i a = _mm_loadu_si128 (
            reinterpret_cast<const __m128i *> (p + k - 1));
          const __m128i b = _mm_loadu_si128 (
            reinterpret_cast<const __m128i *> (p + k));
          const __m128i d = _mm_sub_epi32 (b, a);
          const __m128i far = _mm_or_si128 (_mm_cmpgt_epi32 (d, two),
                                            _mm_cmpgt_epi32 (minus_two, d));
          if (_mm_movemask_epi8 (far) != 0)
            {
              bits_edge (part[k & 3], p[k - 1], p[k]);
              bits_edge (part[(k + 1) & 3], p[k], p[k + 1]);
              continue;
            }
          const __m128i sign = _mm_sub_epi32 (_mm_cmpgt_epi32 (zero, d),
                                              _mm_cmpgt_epi32 (d, zero));
          alignas (16) Quillmoor_Point mid[2];
          _mm_store_si128 (reinterpret_cast<__m128i *> (mid),
                           _mm_add_epi32 (a, sign));
          part[k & 3][mid[0].y] |= Row (1) << mid[0].x;
          part[(k + 1) & 3][mid[1].y] |= Row (1) << mid[1].x;
        }
#endif
      for (; k < n; k++)
        bits_edge (part[k & 3], p[k - 1], p[k]);
      for (gint y = y0; y <= y1; y++)
        s.wall[y] |= (part[0][y] | part[1][y]) | (part[2][y] | part[3][y]);
      s.y_lo = std::min (s.y_lo, y0);
      s.y_hi = std::max (s.y_hi, y1);
      return;
    }

  /* Some of it is clipped: line by line. */
  auto line = [&] (const Quillmoor_Point &a, const Quillmoor_Point &b) {
    walk_line (a.x, a.y, b.x, b.y, 1, s.W, s.H,
               [&] (std::size_t x, std::size_t y) {
                 s.wall[y] |= Row (1) << x;
                 s.y_lo = std::min (s.y_lo, (gint) y);
                 s.y_hi = std::max (s.y_hi, (gint) y);
               });
  };
  line (p[n - 1], p[0]);
  for (std::size_t k = 1; k < n; k++)
    line (p[k - 1], p[k]);
}

void
bits_fill_outside (BitStamp &s)
{
  const gint H = std::min (s.H, BitStamp::max_side);
  s.in_lo = 0;
  s.in_hi = -1;
  if (H <= 0 || s.y_lo > s.y_hi)
    return;   /* no outline: the fill reaches every cell */

  /* Rows above and below the outline's are wholly open: the top ones hold
   * the corner and are reached; the bottom ones are reached as one, if at
   * all, from the outline's last row.  The sweeps run over the rest. */
  const gint lo = s.y_lo, hi = s.y_hi;
  Row open[BitStamp::max_side], reach[BitStamp::max_side];
  for (gint y = lo; y <= hi; y++)
    {
      open[y] = s.full & ~s.wall[y];
      reach[y] = 0;
    }
  const Row top = lo > 0 ? s.full : 0;
  const bool has_bottom = hi < H - 1;
  /* With the outline in row 0 alone, (0, 1) starts the bottom rows. */
  bool bottom = has_bottom && hi == 0;
  /* A column the outline never touches runs open from the top rows, which
   * hold the corner, through every row of the outline: all of it is
   * reached.  Such columns, as an outline's are, lie left and right of it:
   * each row is seeded with its run from the left edge and its run to the
   * right one, rows apart, with no sweep to wait on. */
  Row walls = 0;
  for (gint y = lo; y <= hi; y++)
    walls |= s.wall[y];
  const Row clear = s.full & ~walls;
  const Row from_left = clear & ((Row (1) << __builtin_ctzll (~clear)) - 1);
  const Row to_right = clear & ~from_left;
  const gint top_wall = 63 - __builtin_clzll (walls);
  const Row above_walls = top_wall == 63 ? 0 : s.full & (~Row (0) << (top_wall + 1));
  if (lo > 0 && clear != 0 && (to_right == 0 || to_right == above_walls))
    {
      bottom = has_bottom;
      for (gint y = lo; y <= hi; y++)
        {
          const Row o = open[y];
          /* Open from column 0 up to the row's first wall, and from its
           * last wall up. */
          Row r = from_left != 0 ? ((o + 1) ^ o) & o : 0;
          if (to_right != 0)
            {
              const Row w = s.wall[y];
              r |= w == 0 ? s.full
                          : s.full & ~((Row (2) << (63 - __builtin_clzll (w))) - 1);
            }
          reach[y] = r;
        }
    }
  else
    {
      /* The fill starts in those of (0, 0), (1, 0) and (0, 1) that are
       * open. */
      if (lo == 0)
        reach[0] = open[0] & 3;
      if (lo <= 1 && hi >= 1)
        reach[1] |= open[1] & 1;
      for (gint y = lo; y <= std::min (hi, 1); y++)
        reach[y] = spread (reach[y], open[y]);
    }

  /* A sweep that adds nothing after a sweep the other way leaves a set
   * that no step up, down or along a row can grow: the filled set. */
  /* A row is spread again only when its neighbour reaches an open cell of
   * it that it has not reached yet; the seeded rows are spread first. */
  for (bool first = true;; first = false)
    {
      bool grew = false;
      Row above = top;
      for (gint y = lo; y <= hi; y++)
        {
          const Row fresh = above & open[y] & ~reach[y];
          if (fresh != 0)
            {
              reach[y] = spread (reach[y] | fresh, open[y]);
              grew = true;
            }
          above = reach[y];
        }
      if (has_bottom && !bottom && reach[hi] != 0)
        bottom = grew = true;
      if (!grew && !first)
        break;
      grew = false;
      Row below = bottom ? s.full : 0;
      for (gint y = hi; y >= lo; y--)
        {
          const Row fresh = below & open[y] & ~reach[y];
          if (fresh != 0)
            {
              reach[y] = spread (reach[y] | fresh, open[y]);
              grew = true;
            }
          below = reach[y];
        }
      if (!grew)
        break;
    }

  gint in_lo = H, in_hi = -1;
  for (gint y = lo; y < H; y++)
    {
      const Row inside = y <= hi ? open[y] & ~reach[y] : bottom ? 0 : s.full;
      s.inside[y] = inside;
      if (inside != 0)
        {
          in_lo = std::min (in_lo, y);
          in_hi = y;
        }
    }
  s.in_lo = in_hi < 0 ? 0 : in_lo;
  s.in_hi = in_hi;
}

} /* namespace qm */
