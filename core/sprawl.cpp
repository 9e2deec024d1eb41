/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Sprawl shapes: ragged capsules, turned, moved into the stamp's corner and
 * softened, then stamped like blobs. */
#include "quillmoor/quillmoor.h"
#include "back_to_front.h"
#include "cells.h"
#include "convert.h"
#include "draws.h"
#include "generators.h"
#include "progress.h"
#include "shape_pipeline.h"
#include "simd.h"
#include "smooth.h"
#include "sprawl_walk.h"
#include "stamp.h"
#include "targets.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>


namespace
{

constexpr gint   cap          = 40;
constexpr double pi           = 3.141592653589793;
constexpr gint   margin       = 2;   /* offset left by reorientation */
constexpr gint   smooth_loops = 4;
constexpr gint   smallest_side = 40;
/* Outlines whose coordinates all lie from 0 to below this, in rings of at
 * most small_ring points, are smoothed in 16-bit lanes. */
constexpr gint        small_coordinate = qm::lane_limit;
constexpr std::size_t small_ring = 2048;

/* The length list: a run of equal heights of random length, redrawn
 * whenever a run ends.  Its entries are read once each, in order, and no
 * other draw happens while it is read, so producing them as they are read
 * gives the same draws and values as building the list first.  They are
 * produced a stretch at a time, each run written whole (a branch on every
 * entry would wait on the drawn run length, and guess it wrong at the end
 * of every run), from draws made and scaled a block at a time. */
class LengthList
{
public:
  /* Entries past the n asked for that take may write. */
  static constexpr gint spill = 8;

  LengthList (gint height_min, gint height_max, gint period_min,
              gint period_max, const qm::Draws &from)
    : low { height_min, period_min }, high { height_max, period_max },
      ahead (from)
  {
  }

  /* The next n entries into out, which has room for n + spill.  The run
   * and the place in the block are copied aside while the stores into out
   * go on, since they could otherwise be taken to change them. */
  void
  take (gint *out, gint n)
  {
    gint value = height, at = next;
    /* Whole blocks of spill, so that runs of up to spill entries take one
     * step. */
    auto fill = [out, &value] (gint from, std::int64_t count) {
      for (std::int64_t o = 0; o < count; o += spill)
        for (gint q = 0; q < spill; q++)
          out[from + o + q] = value;
    };
    /* The rest of the current run, then whole runs while they end within
     * the n entries; the last one may go on past them. */
    gint j = (gint) std::min<std::int64_t> (left, n);
    fill (0, j);
    std::int64_t rest = left - j;
    while (j < n)
      {
        if (at == qm::Ahead::block)
          {
            scale_block ();
            at = 0;
          }
        value = scaled[at];
        const gint steps = scaled[at + 1];
        at += 2;
        /* A run drawn below 1 long counts on below zero and never ends. */
        const std::int64_t run
          = steps >= 1 ? steps : std::numeric_limits<std::int64_t>::max ();
        if (run >= n - j)
          {
            fill (j, n - j);
            rest = run - (n - j);
            break;
          }
        fill (j, run);
        j += (gint) run;
      }
    height = value;
    next = at;
    left = rest;
  }

  /* The generator after the draws taken. */
  void put (qm::Draws &to) const { ahead.put (to, next); }

private:
  /* Draws alternate between heights and run lengths. */
  static_assert (qm::Ahead::block % 2 == 0, "draws come in pairs");
  void
  scale_block ()
  {
    qm::between_pairs (ahead.next_block (), qm::Ahead::block, low, high,
                       scaled);
  }

  gint low[2], high[2];
  qm::Ahead ahead;
  gint scaled[qm::Ahead::block];
  gint next = qm::Ahead::block;   /* the next of scaled */
  gint height = 0;
  std::int64_t left = 0;   /* entries still to come in the current run */
};

Quillmoor_Point
point (std::int64_t x, std::int64_t y)
{
  return { qm::clamp_to_gint (x), qm::clamp_to_gint (y) };
}

Quillmoor_Point
point (double x, double y)
{
  return { qm::trunc_to_gint (x, 0), qm::trunc_to_gint (y, 0) };
}

Quillmoor_Point *
points (GArray *list)
{
  return reinterpret_cast<Quillmoor_Point *> (list->data);
}

/* The directions of the cap points are the same for every sprawl, so their
 * sines and cosines are worked out once. */
struct CapDirections
{
  double right_sin[cap], right_cos[cap], left_sin[cap], left_cos[cap];
#if defined(QUILLMOOR_SSE2)
  /* (sin, -cos) side by side: y - r cos is exactly y + r (-cos). */
  __m128d right_step[cap], left_step[cap];
#endif

  CapDirections ()
  {
    const gfloat theta = (gfloat) (pi / cap);
    for (gint k = 0; k < cap; k++)
      {
        double angle = (double) ((gfloat) k * theta);
        right_sin[k] = sin (angle);
        right_cos[k] = cos (angle);
        double left = (double) ((gfloat) k * theta) + pi;
        left_sin[k] = sin (left);
        left_cos[k] = cos (left);
#if defined(QUILLMOOR_SSE2)
        right_step[k] = _mm_setr_pd (right_sin[k], -right_cos[k]);
        left_step[k] = _mm_setr_pd (left_sin[k], -left_cos[k]);
#endif
      }
  }
};

const CapDirections &
cap_directions ()
{
  static const CapDirections d;
  return d;
}


/* quillmoor_sprawl_points, handing each point to add in order. */
template <typename Add>
void
outline_points (gint height_min, gint height_max, gint period_min,
                gint period_max, gint length, Add add, qm::Draws &from)
{
  /* A negative length would leave too few entries for the caps; it draws
   * the caps alone, as a length of 0 does. */
  if (length < 0)
    length = 0;

  const CapDirections &dir = cap_directions ();
  LengthList lengths (height_min, height_max, period_min, period_max, from);

  /* 64 bits: the shape sits beside its origin, which need not fit. */
  const std::int64_t x_origin = (std::int64_t) height_max + 1;
  const std::int64_t y_origin = x_origin;

  /* Heights and length within 2^20, as every stamp a dialog offers has:
   * each coordinate is a plain gint conversion, with nothing to saturate. */
  const bool small = height_min >= -(1 << 20) && height_min <= (1 << 20)
                     && height_max >= -(1 << 20) && height_max <= (1 << 20)
                     && length <= (1 << 20);
  auto edge_point = [small] (std::int64_t x, std::int64_t y) {
    return small ? Quillmoor_Point { (gint) x, (gint) y } : point (x, y);
  };
  /* Cap point k, (cx + r sin, cy - r cos) in double and truncated; for
   * small shapes both coordinates at once. */
  auto cap_point = [&dir, small] (std::int64_t cx, std::int64_t cy, double r,
                                  bool right, gint k) -> Quillmoor_Point {
#if defined(QUILLMOOR_SSE2)
    if (small)
      {
        Quillmoor_Point q;
        _mm_storel_epi64 (reinterpret_cast<__m128i *> (&q),
                          _mm_cvttpd_epi32 (_mm_add_pd (
                            _mm_setr_pd ((double) cx, (double) cy),
                            _mm_mul_pd (_mm_set1_pd (r),
                                        right ? dir.right_step[k]
                                              : dir.left_step[k]))));
        return q;
      }
#endif
    const double sin_k = right ? dir.right_sin[k] : dir.left_sin[k];
    const double cos_k = right ? dir.right_cos[k] : dir.left_cos[k];
    const double x = (double) cx + r * sin_k, y = (double) cy - r * cos_k;
    return small ? Quillmoor_Point { (gint) x, (gint) y } : point (x, y);
  };

  /* The entries a stretch at a time (an even number, so the odd steps
   * stay odd), then the points they give. */
  constexpr gint stretch = 256;
  gint h[stretch + LengthList::spill];

  /* Top edge, left to right; only odd steps land in the outline. */
  for (gint i0 = 0; i0 < length; i0 += stretch)
    {
      const gint m = std::min (stretch, length - i0);
      lengths.take (h, m);
      for (gint i = 1; i < m; i += 2)
        add (edge_point (x_origin + i0 + i, y_origin - h[i]));
    }

  /* Right cap, from straight above its centre round the right side. */
  const std::int64_t x0 = x_origin + length, y0 = y_origin;
  lengths.take (h, cap);
  for (gint k = 0; k < cap; k++)
    add (cap_point (x0, y0, h[k], true, k));

  /* Bottom edge, right to left. */
  for (gint i0 = 0; i0 < length; i0 += stretch)
    {
      const gint m = std::min (stretch, length - i0);
      lengths.take (h, m);
      for (gint i = 1; i < m; i += 2)
        add (edge_point (x0 - (i0 + i), y0 + h[i]));
    }

  /* Left cap, from straight below its centre round the left side. */
  lengths.take (h, cap);
  for (gint k = 0; k < cap; k++)
    add (cap_point (x_origin, y_origin, h[k], false, k));
  lengths.put (from);
}

#if defined(QUILLMOOR_SSE2)
/* rotate for outlines within 2^29 with a finite angle, which also finds
 * the extent of the turned points. */
void
turn_small (Quillmoor_Point *p, std::size_t n, gfloat theta,
            Quillmoor_Point &low, Quillmoor_Point &high)
{
  const double c = cos ((double) theta);
  const double s = sin ((double) theta);
  const __m128d cc = _mm_set1_pd (c);
  const __m128d ss = _mm_setr_pd (-s, s);
  /* Truncation keeps order, so the extent of the turned doubles is that of
   * the turned points. */
  __m128d lo = _mm_set1_pd (HUGE_VAL), hi = _mm_set1_pd (-HUGE_VAL);
  for (std::size_t i = 0; i < n; i++)
    {
      const __m128d v = _mm_cvtepi32_pd (
        _mm_loadl_epi64 (reinterpret_cast<const __m128i *> (p + i)));
      const __m128d swapped = _mm_shuffle_pd (v, v, 1);
      const __m128d r = _mm_add_pd (_mm_mul_pd (v, cc),
                                    _mm_mul_pd (swapped, ss));
      lo = _mm_min_pd (lo, r);
      hi = _mm_max_pd (hi, r);
      _mm_storel_epi64 (reinterpret_cast<__m128i *> (p + i),
                        _mm_cvttpd_epi32 (r));
    }
  _mm_storel_epi64 (reinterpret_cast<__m128i *> (&low), _mm_cvttpd_epi32 (lo));
  _mm_storel_epi64 (reinterpret_cast<__m128i *> (&high), _mm_cvttpd_epi32 (hi));
}
#endif

void
rotate (Quillmoor_Point *p, std::size_t n, gfloat theta)
{
  /* An undefined angle turns nothing. */
  if (!std::isfinite (theta))
    return;

  double c = cos ((double) theta);
  double s = sin ((double) theta);
  /* Coordinates within 2^29 turn into coordinates within 2^30: nothing to
   * saturate. */
  bool small = true;
  for (std::size_t i = 0; i < n && small; i++)
    small = p[i].x >= -(1 << 29) && p[i].x <= (1 << 29)
            && p[i].y >= -(1 << 29) && p[i].y <= (1 << 29);
#if defined(QUILLMOOR_SSE2)
  if (small)
    {
      Quillmoor_Point low, high;
      turn_small (p, n, theta, low, high);
      return;
    }
#endif
  for (std::size_t i = 0; i < n; i++)
    {
      double x = p[i].x, y = p[i].y;
      if (small)
        {
          p[i].x = (gint) (x * c - y * s);
          p[i].y = (gint) (y * c + x * s);
        }
      else
        {
          p[i].x = qm::trunc_to_gint (x * c - y * s, 0);
          p[i].y = qm::trunc_to_gint (y * c + x * s, 0);
        }
    }
}

/* True when every coordinate ends from 0 to below small_coordinate. */
bool
reorient (Quillmoor_Point *p, std::size_t n, gint offset)
{
  if (n == 0)
    return false;

  gint min_x = G_MAXINT, min_y = G_MAXINT, max_x = G_MININT, max_y = G_MININT;
  for (std::size_t i = 0; i < n; i++)
    {
      min_x = std::min (min_x, p[i].x);
      max_x = std::max (max_x, p[i].x);
      min_y = std::min (min_y, p[i].y);
      max_y = std::max (max_y, p[i].y);
    }
  /* Every result lies from offset up to the extent plus offset: when that
   * fits, the shift wraps round in 32 bits to the exact result. */
  const std::int64_t dx = (std::int64_t) offset - min_x;
  const std::int64_t dy = (std::int64_t) offset - min_y;
  if (max_x + dx <= G_MAXINT && max_y + dy <= G_MAXINT)
    {
      const guint ux = (guint) dx, uy = (guint) dy;
      for (std::size_t i = 0; i < n; i++)
        {
          p[i].x = (gint) ((guint) p[i].x + ux);
          p[i].y = (gint) ((guint) p[i].y + uy);
        }
      return offset >= 0 && max_x + dx < small_coordinate
             && max_y + dy < small_coordinate;
    }
  for (std::size_t i = 0; i < n; i++)
    {
      p[i].x = qm::clamp_to_gint (p[i].x + dx);
      p[i].y = qm::clamp_to_gint (p[i].y + dy);
    }
  return false;
}

#if defined(QUILLMOOR_SSE2)
/* smooth for coordinates from 0 to 13106, as a sprawl's are, in rings of
 * at most small_ring points: qm::smooth_lanes on x, y pairs.  The window
 * starts on the last four points, cyclically for shorter rings. */
void
smooth_small (Quillmoor_Point *p, std::size_t n, gint loops, guint shift_x = 0,
              guint shift_y = 0)
{
  guint16 buffer[2][2 * (4 + small_ring) + 8];
  guint16 *in = buffer[0];
  /* The lanes past the ring are summed but never kept: defined all the
   * same. */
  std::memset (buffer[0] + 2 * (4 + n), 0, 8 * sizeof (guint16));
  std::memset (buffer[1] + 2 * (4 + n), 0, 8 * sizeof (guint16));
  auto back = [n] (std::size_t k) { return (n - k % n) % n; };
  /* The points are shifted on the way in, in 32 bits: a caller moving them
   * to the corner wraps them round to what its shift gives. */
  std::size_t j = 0;
  const __m128i shift = _mm_setr_epi32 ((int) shift_x, (int) shift_y,
                                        (int) shift_x, (int) shift_y);
  /* Four points at a time; the shifted values fit 16 bits, so the signed
   * narrowing keeps them. */
  for (; j + 4 <= n; j += 4)
    {
      const __m128i a = _mm_add_epi32 (
        _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p + j)), shift);
      const __m128i b = _mm_add_epi32 (
        _mm_loadu_si128 (reinterpret_cast<const __m128i *> (p + j + 2)), shift);
      _mm_storeu_si128 (reinterpret_cast<__m128i *> (in + 2 * (4 + j)),
                        _mm_packs_epi32 (a, b));
    }
  for (; j < n; j++)
    {
      in[2 * (4 + j)] = (guint16) ((guint) p[j].x + shift_x);
      in[2 * (4 + j) + 1] = (guint16) ((guint) p[j].y + shift_y);
    }
  for (std::size_t k = 0; k < 4; k++)
    {
      in[2 * k] = in[2 * (4 + back (4 - k))];
      in[2 * k + 1] = in[2 * (4 + back (4 - k)) + 1];
    }
  const guint16 *ring = qm::smooth_lanes (in, buffer[1], n, 2, loops);
  const __m128i zero = _mm_setzero_si128 ();
  for (j = 0; j + 4 <= n; j += 4)
    {
      const __m128i v = _mm_loadu_si128 (
        reinterpret_cast<const __m128i *> (ring + 2 * j));
      _mm_storeu_si128 (reinterpret_cast<__m128i *> (p + j),
                        _mm_unpacklo_epi16 (v, zero));
      _mm_storeu_si128 (reinterpret_cast<__m128i *> (p + j + 2),
                        _mm_unpackhi_epi16 (v, zero));
    }
  for (; j < n; j++)
    p[j] = { ring[2 * j], ring[2 * j + 1] };
}
#endif

#if defined(QUILLMOOR_SSE2)
/* Points turned two at a time as rotate turns them, (x c - y s, y c + x s)
 * in double and truncated, x and y of both side by side; and the extent of
 * the turned points. */
struct TurnPairs
{
  __m128d c, s;
  __m128d lo_x = _mm_set1_pd (HUGE_VAL), lo_y = _mm_set1_pd (HUGE_VAL);
  __m128d hi_x = _mm_set1_pd (-HUGE_VAL), hi_y = _mm_set1_pd (-HUGE_VAL);

  explicit TurnPairs (gfloat theta)
    : c (_mm_set1_pd (cos ((double) theta))),
      s (_mm_set1_pd (sin ((double) theta)))
  {
  }

  /* The points (x[0], y[0]) and (x[1], y[1]) into to[0] and to[1], or the
   * first alone into to[0] when not both (the second lane then holds it
   * again). */
  void
  put (__m128d x, __m128d y, Quillmoor_Point *to, bool both = true)
  {
    const __m128d tx = _mm_sub_pd (_mm_mul_pd (x, c), _mm_mul_pd (y, s));
    const __m128d ty = _mm_add_pd (_mm_mul_pd (y, c), _mm_mul_pd (x, s));
    lo_x = _mm_min_pd (lo_x, tx);
    lo_y = _mm_min_pd (lo_y, ty);
    hi_x = _mm_max_pd (hi_x, tx);
    hi_y = _mm_max_pd (hi_y, ty);
    const __m128i q = _mm_unpacklo_epi32 (_mm_cvttpd_epi32 (tx),
                                          _mm_cvttpd_epi32 (ty));
    if (both)
      _mm_storeu_si128 (reinterpret_cast<__m128i *> (to), q);
    else
      _mm_storel_epi64 (reinterpret_cast<__m128i *> (to), q);
  }

  /* Truncation keeps order, so the extent of the turned doubles is that
   * of the turned points. */
  void
  extent (Quillmoor_Point &low, Quillmoor_Point &high) const
  {
    const __m128d lo = _mm_min_pd (_mm_unpacklo_pd (lo_x, lo_y),
                                   _mm_unpackhi_pd (lo_x, lo_y));
    const __m128d hi = _mm_max_pd (_mm_unpacklo_pd (hi_x, hi_y),
                                   _mm_unpackhi_pd (hi_x, hi_y));
    _mm_storel_epi64 (reinterpret_cast<__m128i *> (&low), _mm_cvttpd_epi32 (lo));
    _mm_storel_epi64 (reinterpret_cast<__m128i *> (&high), _mm_cvttpd_epi32 (hi));
  }
};

/* The outline of outline_points for heights and a length from 0 to 2^20,
 * turned by an angle drawn after it, into p, with the extent of the
 * turned points.  The length list is taken whole first and the angle
 * after it, as outline_points and the draw would take them; then each
 * point is built and turned in one step, two at a time, with no store of
 * the point before its turn. */
void
turned_outline (gint height_min, gint height_max, gint period_min,
                gint period_max, gint length, qm::Draws &from,
                Quillmoor_Point *p, Quillmoor_Point &low, Quillmoor_Point &high)
{
  const gint entries = 2 * length + 2 * cap;
  /* Room for the spill of the list, and for the edges' reads of four
   * entries at a time. */
  constexpr gint on_stack = 2048;
  gint stack[on_stack + LengthList::spill];
  std::vector<gint> heap;
  gint *h = stack;
  if (entries > on_stack)
    {
      heap.resize ((std::size_t) entries + LengthList::spill);
      h = heap.data ();
    }
  LengthList lengths (height_min, height_max, period_min, period_max, from);
  lengths.take (h, entries);
  lengths.put (from);
  TurnPairs turn (qm::random_angle (from));

  const CapDirections &dir = cap_directions ();
  const gint x_origin = height_max + 1, y_origin = x_origin;
  const gint x0 = x_origin + length, y0 = y_origin;

  /* An edge: the points (x + step i, y_origin + sign e[i]) for odd i below
   * length.  The turn works on a copy, which the stores into the outline
   * cannot be taken to change. */
  auto edge = [&] (const gint *e, gint x, gint step, gint sign) {
    TurnPairs t = turn;
    const __m128i y = _mm_set1_epi32 (y_origin);
    __m128d xs = _mm_setr_pd ((double) x + step, (double) x + 3.0 * step);
    const __m128d to_next = _mm_set1_pd (4.0 * step);
    gint i = 1;
    for (; i + 2 < length; i += 4, p += 2)
      {
        const __m128i two = _mm_shuffle_epi32 (
          _mm_loadu_si128 (reinterpret_cast<const __m128i *> (e + i)),
          _MM_SHUFFLE (2, 2, 2, 0));
        const __m128i ys = sign < 0 ? _mm_sub_epi32 (y, two)
                                    : _mm_add_epi32 (y, two);
        t.put (xs, _mm_cvtepi32_pd (ys), p);
        xs = _mm_add_pd (xs, to_next);
      }
    if (i < length)
      {
        const gint yv = sign < 0 ? y_origin - e[i] : y_origin + e[i];
        t.put (_mm_set1_pd ((double) x + (double) i * step),
               _mm_set1_pd ((double) yv), p, false);
        p++;
      }
    turn = t;
  };
  /* A cap: (cx + r sin_k, cy - r cos_k) truncated, r being e[k], two at a
   * time. */
  auto cap_points = [&] (const gint *e, gint cx, gint cy, const double *sin_k,
                         const double *cos_k) {
    TurnPairs t = turn;
    const __m128d x = _mm_set1_pd ((double) cx), y = _mm_set1_pd ((double) cy);
    for (gint k = 0; k < cap; k += 2, p += 2)
      {
        const __m128d r = _mm_cvtepi32_pd (
          _mm_loadl_epi64 (reinterpret_cast<const __m128i *> (e + k)));
        const __m128i qx = _mm_cvttpd_epi32 (
          _mm_add_pd (x, _mm_mul_pd (r, _mm_loadu_pd (sin_k + k))));
        const __m128i qy = _mm_cvttpd_epi32 (
          _mm_sub_pd (y, _mm_mul_pd (r, _mm_loadu_pd (cos_k + k))));
        t.put (_mm_cvtepi32_pd (qx), _mm_cvtepi32_pd (qy), p);
      }
    turn = t;
  };
  static_assert (cap % 2 == 0, "caps of whole pairs");

  edge (h, x_origin, 1, -1);
  cap_points (h + length, x0, y0, dir.right_sin, dir.right_cos);
  edge (h + length + cap, x0, -1, 1);
  cap_points (h + 2 * length + cap, x_origin, y_origin, dir.left_sin,
              dir.left_cos);
  turn.extent (low, high);
}
#endif

void
smooth (Quillmoor_Point *p, std::size_t n, gint loops)
{
  if (n == 0 || loops <= 0)
    return;
#if defined(QUILLMOOR_SSE2)
  /* Every outline of a stamp a dialog offers fits the lanes. */
  if (n <= small_ring)
    {
      gint lo = G_MAXINT, hi = G_MININT;
      for (std::size_t j = 0; j < n; j++)
        {
          lo = std::min (lo, std::min (p[j].x, p[j].y));
          hi = std::max (hi, std::max (p[j].x, p[j].y));
        }
      if (lo >= 0 && hi < small_coordinate)
        {
          smooth_small (p, n, loops);
          return;
        }
    }
#endif
  /* x and y are smoothed alike and apart. */
  qm::smooth_ring (n, loops, [p] (std::size_t j) -> gint & { return p[j].x; });
  qm::smooth_ring (n, loops, [p] (std::size_t j) -> gint & { return p[j].y; });
}

} /* namespace */

extern "C" {

GArray *
quillmoor_sprawl_points (gint height_min, gint height_max, gint period_min,
                         gint period_max, gint length)
{
  GArray *point_list = g_array_new (FALSE, FALSE, sizeof (Quillmoor_Point));
  outline_points (height_min, height_max, period_min, period_max, length,
                  [&] (const Quillmoor_Point &p) {
                    g_array_append_val (point_list, p);
                  },
                  qm::legacy_draws ());
  return point_list;
}

void
quillmoor_rotate_points (GArray *point_list, gfloat theta)
{
  rotate (points (point_list), point_list->len, theta);
}

void
quillmoor_reorient_points (GArray *point_list, gint offset)
{
  reorient (points (point_list), point_list->len, offset);
}

void
quillmoor_smooth_points (GArray *point_list, gint loops)
{
  smooth (points (point_list), point_list->len, loops);
}

void
quillmoor_smooth_lengths (GArray *list, gint loops)
{
  gint *v = reinterpret_cast<gint *> (list->data);

  qm::smooth_ring (list->len, loops, [&] (std::size_t j) -> gint & { return v[j]; });
}

void
quillmoor_draw_sprawl (Quillmoor_Canvas *sprawl)
{
  const gint W = (gint) sprawl->width;
  const gint H = (gint) sprawl->height;
  std::vector<Quillmoor_Point> outline;

  try
    {
      if (qm::cells (sprawl) == NULL)
        {
          /* Nothing to draw on; the sprawl still takes its draws. */
          qm::sprawl_outline (W, H, outline, qm::legacy_draws ());
          return;
        }
      qm::StampMask mask (W, H);
      qm::sprawl_outline (W, H, outline, qm::legacy_draws ());
      qm::mask_polygon (mask, outline.data (), outline.size ());
      if (qm::mask_fill_outside (mask))
        qm::mask_to_canvas (mask, sprawl);
    }
  catch (const std::bad_alloc &)
    {
    }
}

gint
quillmoor_create_sprawls (Quillmoor_Canvas *mc, gint number, gint size,
                          GArray *color_list, Quillmoor_Progress PROGRESS)
{
  quillmoor_reseed ();
  return qm::create_sprawls (qm::legacy_draws (),
                             qm::CellTarget (mc, color_list), number, size,
                             PROGRESS);
}

} /* extern "C" */

namespace qm
{

void
sprawl_outline (gint W, gint H, std::vector<Quillmoor_Point> &outline,
                Draws &from)
{
  const gint height_min = H / 18, height_max = H / 4, period_min = W / 14,
             period_max = W / 8, length = W - 2 * (H / 4) - 2;
#if defined(QUILLMOOR_SSE2)
  /* Outlines of stamps from 0 to 2^20 a side lie within 2^29: built in
   * place, turned, and moved to the corner on their way into the 16-bit
   * smoothing when they fit it. */
  if (W >= 0 && H >= 0 && W <= (1 << 20) && H <= (1 << 20) && length >= 0)
    {
      const std::size_t n = 2 * (std::size_t) (length / 2) + 2 * cap;
      outline.resize (n);
      Quillmoor_Point *p = outline.data ();
      Quillmoor_Point low, high;
      turned_outline (height_min, height_max, period_min, period_max, length,
                      from, p, low, high);
      const gint dx = margin - low.x, dy = margin - low.y;
      if (n <= small_ring && high.x + dx < small_coordinate
          && high.y + dy < small_coordinate)
        smooth_small (p, n, smooth_loops, (guint) dx, (guint) dy);
      else
        {
          reorient (p, n, margin);
          smooth (p, n, smooth_loops);
        }
      return;
    }
#endif
  outline.clear ();
  /* Field by field: a point built aside and copied in as a whole costs a
   * stalled load on every point. */
  outline_points (height_min, height_max, period_min, period_max, length,
                  [&] (const Quillmoor_Point &q) {
                    outline.emplace_back ();
                    outline.back ().x = q.x;
                    outline.back ().y = q.y;
                  },
                  from);
  const gfloat theta = qm::random_angle (from);
  Quillmoor_Point *p = outline.data ();
  const std::size_t n = outline.size ();
  rotate (p, n, theta);
  const bool small = reorient (p, n, margin);
#if defined(QUILLMOOR_SSE2)
  if (small && n <= small_ring)
    {
      smooth_small (p, n, smooth_loops);
      return;
    }
#else
  (void) small;
#endif
  smooth (p, n, smooth_loops);
}

} /* namespace qm */

namespace
{

/* A sprawl from from into mask, filled; false when the fill's memory
 * cannot be had. */
template <typename Stamp>
bool
build_sprawl (Stamp &mask, gint size, std::vector<Quillmoor_Point> &outline,
              qm::Draws &from)
{
  mask.reset ();
  qm::sprawl_outline (size, size, outline, from);
  qm::draw_polygon (mask, outline.data (), outline.size ());
  return qm::fill_outside (mask);
}

/* The words a sprawl on a stamp of side size takes with its place, read
 * from its first on without building it: only the periods of the length
 * list decide how many. */
class SprawlDraws
{
public:
  explicit SprawlDraws (gint size)
    : period_min_ (size / 14), period_max_ (size / 8),
      entries_ (2 * (std::int64_t) std::max (size - 2 * (size / 4) - 2, 0)
                + 2 * cap),
      range_ ((std::int64_t) period_max_ - period_min_)
  {
    /* Below 2^9 the period's scaling is exact in integers: the float
     * product of two integers below 2^24 and its scaling by 2^-15. */
    exact_ = range_ >= 0 && range_ < 512;
    /* With every period from 1 to longest, the runs that come before
     * entries - 1 could be covered cannot end the list. */
    const std::int64_t longest = period_min_ + std::max<std::int64_t> (range_ - 1, 0);
    if (exact_ && period_min_ >= 1)
      unchecked_ = (std::size_t) ((entries_ - 1) / longest);
  }

  /* A sprawl takes at most two draws an entry, and three for its angle
   * and place. */
  std::size_t most () const { return 2 * (std::size_t) entries_ + 3; }

  std::size_t
  operator() (const std::uint32_t *w) const
  {
    if (exact_)
      {
        auto period = [this] (int r) {
          return period_min_ + (gint) ((range_ * r) >> 15);
        };
        /* The runs that cannot end the list, with no look at each. */
        std::int64_t covered = 0;
        std::size_t i = 0;
#if defined(QUILLMOOR_SSE2)
        /* Two at a time: each period's word is the high half of a 64-bit
         * lane, its product with the range taken in 64 bits. */
        const __m128i low15 = _mm_set1_epi64x (0x7FFF);
        const __m128i range = _mm_set1_epi64x (range_);
        __m128i sum = _mm_setzero_si128 ();
        for (; i + 4 <= 2 * unchecked_; i += 4)
          {
            const __m128i r = _mm_and_si128 (
              _mm_srli_epi64 (_mm_loadu_si128 (
                                reinterpret_cast<const __m128i *> (w + i)),
                              33),
              low15);
            sum = _mm_add_epi64 (sum, _mm_srli_epi64 (_mm_mul_epu32 (r, range), 15));
          }
        std::int64_t lanes[2];
        _mm_storeu_si128 (reinterpret_cast<__m128i *> (lanes), sum);
        covered = lanes[0] + lanes[1] + (std::int64_t) period_min_ * (std::int64_t) (i / 2);
#endif
        for (; i < 2 * unchecked_; i += 2)
          covered += period (qm::DrawsTape::draw (w[i + 1]));
        return walk (w, i, entries_ - covered, period);
      }
    return walk (w, 0, entries_, [this] (int r) {
      return qm::between (period_min_, period_max_, r);
    });
  }

private:
  /* The runs on from w[i], with left entries still to cover. */
  template <typename Period>
  static std::size_t
  walk (const std::uint32_t *w, std::size_t i, std::int64_t left,
        Period period)
  {
    /* Each run of equal heights: a height, then a period of that many
     * entries; a period below 1 runs to the end. */
    for (;;)
      {
        const gint p = period (qm::DrawsTape::draw (w[i + 1]));
        i += 2;
        if (p <= 0 || p >= left)
          break;
        left -= p;
      }
    return i + 3;
  }

  gint period_min_, period_max_;
  std::int64_t entries_, range_;
  bool exact_;
  std::size_t unchecked_ = 0;
};

/* SprawlDraws for stamps whose draws fit the lanes, walked in them. */
class LaneSprawlDraws : public SprawlDraws
{
public:
  LaneSprawlDraws (gint size, const qm::SprawlLanes &lanes)
    : SprawlDraws (size), lanes_ (lanes)
  {
  }
  const qm::SprawlLanes &lanes () const { return lanes_; }

private:
  qm::SprawlLanes lanes_;
};

/* Whether the draws of sprawls on a stamp of side size fit the lanes. */
bool
sprawl_lanes (gint size, qm::SprawlLanes &lanes)
{
  const std::int64_t entries
    = 2 * (std::int64_t) std::max (size - 2 * (size / 4) - 2, 0) + 2 * cap;
  return qm::SprawlLanes::make (size / 14, size / 8, entries, lanes);
}

} /* namespace */

/* LaneSprawlDraws's draws are walked in lanes, wherever a painting walks
 * them. */
namespace qm
{
namespace pipeline
{
template <>
class SegmentWalks<LaneSprawlDraws> : public LaneSegmentWalks
{
public:
  using LaneSegmentWalks::LaneSegmentWalks;
};
} /* namespace pipeline */
} /* namespace qm */

namespace
{

/* A thread's sprawls on its own stamp. */
template <typename Stamp, typename Target>
struct SprawlBuilder
{
  const Target &t;
  gint size;
  Stamp mask;
  std::vector<Quillmoor_Point> outline;

  SprawlBuilder (const Target &target, gint side)
    : t (target), size (side), mask (side, side)
  {
  }

  bool
  shape (qm::Draws &from, qm::Prints &prints, qm::BuiltShape &s)
  {
    if (!build_sprawl (mask, size, outline, from))
      return false;
    s.x = qm::random_between (0, (gint) t.width, from);
    s.y = qm::random_between (0, (gint) t.height, from);
    qm::record (mask, size, prints, s);
    return true;
  }
};

/* A thread's sprawls painted back to front in bands: each built from the
 * draws at its first word; no box smaller than its square is known
 * before it is built. */
struct DeepSprawls
{
  using Kept = qm::Draws;

  gint size;
  std::vector<Quillmoor_Point> outline;

  explicit DeepSprawls (gint side) : size (side) {}

  bool
  reach (const std::uint32_t *word, qm::StampBox &box, Kept &kept) const
  {
    /* The generator's state before word: the 31 words before it. */
    std::memcpy (kept.word, word - qm::Draws::degree, sizeof kept.word);
    kept.front = 0;
    kept.rear = qm::Draws::degree - qm::Draws::separation;
    box = { 0, 0, size - 1, size - 1 };
    return true;
  }

  template <typename Hidden>
  bool
  build (const Kept &kept, qm::BitStamp &m, const Hidden &)
  {
    qm::Draws d = kept;
    return build_sprawl (m, size, outline, d);
  }
};

template <typename Stamp, typename Target>
gint
sprawl_shapes (qm::Draws &from, Stamp &mask, const Target &t, gint number,
               gint size, const qm::Progress &PROGRESS,
               const qm::Spread &spread)
{
  std::vector<Quillmoor_Point> outline;
  qm::SprawlLanes lanes;
  const bool in_lanes = sprawl_lanes (size, lanes);
  if constexpr (std::is_same<Stamp, qm::BitStamp>::value)
    if (qm::shapes_lie_deep (t, number, size, spread, qm::sprawl_depth))
      {
        auto deep = [&] (auto steps) {
          if constexpr (std::is_same<Target, qm::IndexTarget>::value)
            /* A band a thread: the tests, the walks again and the
             * building of those that show gain from every thread. */
            if (spread.threads > 1
                && (std::int64_t) t.height >= 4 * (std::int64_t) size)
              return qm::paint_back_to_front_in_bands (
                from, t, number, size, spread, PROGRESS, steps,
                [size] () { return DeepSprawls (size); });
          return qm::paint_back_to_front (
            from, t, number, size, spread, PROGRESS, steps,
            [size, &outline] (qm::Draws &d, qm::BitStamp &m) {
              return build_sprawl (m, size, outline, d);
            });
        };
        return in_lanes ? deep (LaneSprawlDraws (size, lanes))
                        : deep (SprawlDraws (size));
      }
  if (qm::spread_shapes (spread, number) && t.cell != nullptr)
    {
      auto walked = [&] (const auto &steps) {
        return qm::paint_walked_shapes<Stamp> (
          from, t, number, size, spread, PROGRESS, steps, [&t, size] (gint) {
            return std::make_unique<SprawlBuilder<Stamp, Target>> (t, size);
          });
      };
      return in_lanes ? walked (LaneSprawlDraws (size, lanes))
                      : walked (SprawlDraws (size));
    }
  gint progress_mod = qm::progress_interval (number);
  for (gint i = 0; i < number; i++)
    {
      if (!build_sprawl (mask, size, outline, from))
        return 0;

      /* A cancel is looked for every few thousand shapes. */
      if ((i % progress_mod == 0 || i % 4096 == 0) && spread.cancelled ())
        return 0;
      if (i % progress_mod == 0 && PROGRESS)
        PROGRESS (i * 0.33 / number);

      qm::place_shape (mask, t, i, from);
    }
  return 1;
}

} /* namespace */

namespace qm
{

template <typename Target>
gint
create_sprawls (Draws &from, const Target &t, gint number, gint size,
                Progress PROGRESS, const Spread *spread)
{
  if (size < smallest_side)
    size = smallest_side;
  /* No colours: nothing to stamp, as with no sprawls. */
  if (t.n_colors == 0)
    number = 0;
  return qm::with_stamp (size, [&] (auto &mask) {
    return sprawl_shapes (from, mask, t, number, size, PROGRESS,
                          spread ? *spread : Spread ());
  });
}

template gint create_sprawls (Draws &, const CellTarget &, gint, gint, Progress,
                              const Spread *);
template gint create_sprawls (Draws &, const IndexTarget &, gint, gint, Progress,
                              const Spread *);
template gint create_sprawls (Draws &, const TorusTarget &, gint, gint, Progress,
                              const Spread *);

} /* namespace qm */
