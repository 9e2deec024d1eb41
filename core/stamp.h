/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The stamps the blob and sprawl generators draw, fill and stamp. */
#ifndef QUILLMOOR_STAMP_H
#define QUILLMOOR_STAMP_H

#include "quillmoor/quillmoor.h"
#include "simd.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace qm
{

/* Whether all n >= 1 vertices lie on a width x height area, and if so
 * their bounding box. */
inline bool
vertices_within (const Quillmoor_Point *p, std::size_t n, gint width,
                 gint height, gint &x0, gint &y0, gint &x1, gint &y1)
{
  std::size_t k = 0;
#if defined(QUILLMOOR_SSE2)
  /* Eight coordinates at a time in 16 bits: narrowing saturates, which
   * keeps every coordinate off an area below 2^15 a side off it, and those
   * on it as they are. */
  if (width <= 32767 && height <= 32767 && n >= 4)
    {
      __m128i lo = _mm_set1_epi16 (32767), hi = _mm_set1_epi16 (-32768);
      for (; k + 4 <= n; k += 4)
        {
          const __m128i v = _mm_packs_epi32 (
            _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p + k)),
            _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p + k + 2)));
          lo = _mm_min_epi16 (lo, v);
          hi = _mm_max_epi16 (hi, v);
        }
      /* x in the even lanes, y in the odd ones. */
      lo = _mm_min_epi16 (lo, _mm_shuffle_epi32 (lo, _MM_SHUFFLE (1, 0, 3, 2)));
      lo = _mm_min_epi16 (lo, _mm_shuffle_epi32 (lo, _MM_SHUFFLE (2, 3, 0, 1)));
      hi = _mm_max_epi16 (hi, _mm_shuffle_epi32 (hi, _MM_SHUFFLE (1, 0, 3, 2)));
      hi = _mm_max_epi16 (hi, _mm_shuffle_epi32 (hi, _MM_SHUFFLE (2, 3, 0, 1)));
      x0 = (gint16) _mm_extract_epi16 (lo, 0);
      y0 = (gint16) _mm_extract_epi16 (lo, 1);
      x1 = (gint16) _mm_extract_epi16 (hi, 0);
      y1 = (gint16) _mm_extract_epi16 (hi, 1);
    }
  else
#endif
    {
      x0 = x1 = p[0].x;
      y0 = y1 = p[0].y;
      k = 1;
    }
  for (; k < n; k++)
    {
      x0 = std::min (x0, p[k].x);
      x1 = std::max (x1, p[k].x);
      y0 = std::min (y0, p[k].y);
      y1 = std::max (y1, p[k].y);
    }
  return x0 >= 0 && y0 >= 0 && x1 < width && y1 < height;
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

/* Each byte of a byte as a whole byte of a word: 0xFF for a bit set. */
struct ByteMasks
{
  std::uint64_t of[256];
  constexpr ByteMasks () : of ()
  {
    for (int b = 0; b < 256; b++)
      for (int k = 0; k < 8; k++)
        if (b & (1 << k))
          of[b] |= std::uint64_t (0xFF) << (8 * k);
  }
};

/* Row bits of a stamp of words at columns left on of row y of t, in v:
 * the cells of set bits that land on t. */
template <typename Target>
inline void
print_row (const Target &t, BitStamp::Row bits, std::int64_t left,
           std::size_t y, gint side, typename Target::Value v)
{
  using Row = BitStamp::Row;
  const std::int64_t width = (std::int64_t) t.width;
  const gint bytes = (side + 7) / 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if constexpr (std::is_same<typename Target::Value, guint8>::value)
    if (left >= 0 && left + 8 * bytes <= width)
    {
      /* Wholly on t: eight cells at a time, each kept or set by its bit;
       * no branch on the runs, nor on which bytes hold any (the cells of
       * a byte without bits are written back as they were). */
      static constexpr ByteMasks masks;
      const std::uint64_t value = 0x0101010101010101u * (std::uint64_t) v;
      guint8 *to = reinterpret_cast<guint8 *> (t.cell) + y * t.width + left;
      for (gint k = 0; k < bytes; k++, bits >>= 8)
        {
          const std::uint64_t m = masks.of[bits & 0xFF];
          std::uint64_t cells;
          std::memcpy (&cells, to + 8 * k, 8);
          cells = (cells & ~m) | (value & m);
          std::memcpy (to + 8 * k, &cells, 8);
        }
      return;
    }
#endif
  /* Columns off t dropped, then run by run. */
  const std::int64_t i_lo = std::max<std::int64_t> (0, -left);
  const std::int64_t i_hi = std::min<std::int64_t> (side, width - left);
  if (i_lo >= i_hi)
    return;
  bits &= (i_hi == 64 ? ~Row (0) : (Row (1) << i_hi) - 1) & ~((Row (1) << i_lo) - 1);
  while (bits != 0)
    {
      const gint a = __builtin_ctzll (bits);
      const Row rest = ~(bits >> a);
      const gint n = rest == 0 ? 64 - a : __builtin_ctzll (rest);
      t.run ((std::size_t) (left + a), y, (std::size_t) n, v);
      bits = a + n >= 64 ? 0 : bits & (~Row (0) << (a + n));
    }
}

template <typename Target>
void
stamp (const BitStamp &s, const Target &t, gint x, gint y,
       typename Target::Value v)
{
  if (t.cell == nullptr)
    return;
  const std::int64_t left = (std::int64_t) x - s.W / 2;
  const std::int64_t top  = (std::int64_t) y - s.H / 2;
  const std::int64_t mh = (std::int64_t) t.height;
  const gint j_lo = (gint) std::max<std::int64_t> (s.in_lo, -top);
  const gint j_hi = (gint) std::min<std::int64_t> (s.in_hi + 1, mh - top);
  for (gint j = j_lo; j < j_hi; j++)
    print_row (t, s.inside[j], left, (std::size_t) (top + j), s.W, v);
}

/* The generators' loops take either kind of stamp. */
inline void draw_polygon (StampMask &s, const Quillmoor_Point *p,
                          std::size_t n) { mask_polygon (s, p, n); }
inline void draw_polygon (BitStamp &s, const Quillmoor_Point *p,
                          std::size_t n) { bits_polygon (s, p, n); }
inline bool fill_outside (StampMask &s) { return mask_fill_outside (s); }
inline bool fill_outside (BitStamp &s) { bits_fill_outside (s); return true; }

} /* namespace qm */

#endif /* QUILLMOOR_STAMP_H */
