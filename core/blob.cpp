/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Blob shapes: a polar outline from eight random control points, drawn into
 * a square stamp whose inside is then stamped onto the pattern. */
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
#include "stamp.h"
#include "targets.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>


namespace
{

constexpr int    control_points = 8;
constexpr int    buckets        = 62;
constexpr int    smooth_passes  = 3;
constexpr double pi             = 3.141592653589793;

/* The angle of vertex k, where bucket k begins: fixed, so its cosine and
 * sine are worked out once. */
struct VertexDirections
{
  double cos_theta[buckets], sin_theta[buckets];
#if defined(QUILLMOOR_SSE2)
  /* The cosines, and the sines, of vertices k and k + 1 side by side. */
  __m128d cos_pair[buckets / 2], sin_pair[buckets / 2];
#endif

  /* The least and greatest cosine, and sine, of each run of 16 buckets
   * from bucket 0: a quadrant, near enough, and two vectors of lanes. */
  static constexpr gint quadrants = (buckets + 15) / 16;
  double cos_lo[quadrants], cos_hi[quadrants], sin_lo[quadrants], sin_hi[quadrants];
#if defined(QUILLMOOR_SSE2)
  __m128d least_pair[quadrants], most_pair[quadrants];   /* cos and sin */
#endif

  VertexDirections ()
  {
    for (gint k = 0; k < buckets; k++)
      {
        gfloat theta = (gfloat) ((gfloat) k / 10.0 - pi);
        cos_theta[k] = cos ((double) theta);
        sin_theta[k] = sin ((double) theta);
      }
    for (gint q = 0; q < quadrants; q++)
      {
        cos_lo[q] = cos_hi[q] = cos_theta[16 * q];
        sin_lo[q] = sin_hi[q] = sin_theta[16 * q];
        for (gint k = 16 * q; k < std::min (16 * q + 16, buckets); k++)
          {
            cos_lo[q] = std::min (cos_lo[q], cos_theta[k]);
            cos_hi[q] = std::max (cos_hi[q], cos_theta[k]);
            sin_lo[q] = std::min (sin_lo[q], sin_theta[k]);
            sin_hi[q] = std::max (sin_hi[q], sin_theta[k]);
          }
#if defined(QUILLMOOR_SSE2)
        least_pair[q] = _mm_setr_pd (cos_lo[q], sin_lo[q]);
        most_pair[q] = _mm_setr_pd (cos_hi[q], sin_hi[q]);
#endif
      }
#if defined(QUILLMOOR_SSE2)
    for (gint k = 0; k < buckets; k += 2)
      {
        cos_pair[k / 2] = _mm_setr_pd (cos_theta[k], cos_theta[k + 1]);
        sin_pair[k / 2] = _mm_setr_pd (sin_theta[k], sin_theta[k + 1]);
      }
#endif
  }
};

/* The bucket of a point at the centre, by the same rule as any other. */
gint
centre_bucket ()
{
  static const gint bucket =
    ((gint) ((double) (gfloat) (atan2 (0.0, 0.0) + pi) * 10.0)) % buckets;
  return bucket;
}

const VertexDirections &
directions ()
{
  static const VertexDirections d;
  return d;
}

/* A box holding every vertex of a smoothed ring whose radii in quadrant q
 * lie from least[q] to most[q]: vertex k is (gint) (hw + r cos) and
 * (gint) (hh + r sin), and rounding and truncation never reverse an order,
 * so the products at the corners of each quadrant's radii and directions
 * bound its vertices. */
void
ring_box (gint hw, gint hh, const gint *least, const gint *most,
          Quillmoor_Point box[2])
{
  const VertexDirections &dir = directions ();
  double lx = hw, ly = hh, hx = hw, hy = hh;
  for (gint q = 0; q < VertexDirections::quadrants; q++)
    {
      const double r[2] = { (double) least[q], (double) most[q] };
      for (double a : r)
        {
          for (double c : { dir.cos_lo[q], dir.cos_hi[q] })
            {
              const double x = hw + a * c;
              lx = std::min (lx, x);
              hx = std::max (hx, x);
            }
          for (double c : { dir.sin_lo[q], dir.sin_hi[q] })
            {
              const double y = hh + a * c;
              ly = std::min (ly, y);
              hy = std::max (hy, y);
            }
        }
    }
  box[0] = { (gint) lx, (gint) ly };
  box[1] = { (gint) hx, (gint) hy };
}

} /* namespace */

namespace qm
{

/* The bucket and the radius, before folding, of each offset of a control
 * point from the points' centre: the same for every blob of a call, so
 * worked out once for each offset that occurs, on first use. */
struct PolarMemo
{
  gint reach;   /* largest offset along either axis */
  gint side;
  std::vector<gint8> bucket;   /* -1 while not worked out */
  std::vector<gint> radius;

  /* For stamps up to this side; the table grows with the square of it. */
  static constexpr gint largest_side = 128;

  PolarMemo (gint W, gint H)
    : reach (std::max ((gint) (W * 0.8) - (gint) (W * 0.2),
                       (gint) (H * 0.8) - (gint) (H * 0.2))),
      side (2 * reach + 1),
      bucket ((std::size_t) side * side, -1),
      radius ((std::size_t) side * side, 0)
  {
  }
};

namespace
{

/* The control points' buckets about their own centre and their radii,
 * folded back inside the W x H stamp, from their 2 x control_points draws
 * (x before y for each); false when a draw's range holds one value, every
 * point then at the centre of them all. */
bool
control_polar (gint W, gint H, PolarMemo *memo, const std::uint32_t *draw,
               gint index[control_points], gint radius[control_points])
{
  const gint hw = W / 2, hh = H / 2;
  /* Near the middle of the stamp, scaled together. */
  const gint low[2] = { (gint) (W * 0.2), (gint) (H * 0.2) };
  const gint high[2] = { (gint) (W * 0.8), (gint) (H * 0.8) };
  /* A draw scaled to a range of one or two values is its low end. */
  if (W >= 0 && H >= 0 && high[0] - low[0] <= 1 && high[1] - low[1] <= 1)
    return false;
  constexpr int n_draws = 2 * control_points;
  gint scaled[n_draws];
  qm::between_pairs (draw, n_draws, low, high, scaled);
  std::int64_t sum_x = 0, sum_y = 0;
  for (int k = 0; k < control_points; k++)
    {
      sum_x += scaled[2 * k];
      sum_y += scaled[2 * k + 1];
    }
  const std::int64_t cx = sum_x / control_points;
  const std::int64_t cy = sum_y / control_points;

  auto polar = [] (std::int64_t ix, std::int64_t iy, gint &at, gint &r) {
    double dx = (double) ix;
    double dy = (double) iy;
    /* A point at the centre (all of them, on the smallest stamps) has
     * radius 0 in a fixed bucket. */
    at = centre_bucket ();
    r = 0;
    if (dx != 0 || dy != 0)
      {
        gfloat theta = (gfloat) (atan2 (dy, dx) + pi);
        at = ((gint) ((double) theta * 10.0)) % buckets;
        r = qm::trunc_to_gint (sqrt (dx * dx + dy * dy), 0);
      }
  };
  for (int k = 0; k < control_points; k++)
    {
      const std::int64_t ix = scaled[2 * k] - cx, iy = scaled[2 * k + 1] - cy;
      gint &at = index[k], &r = radius[k];
      if (memo != nullptr && ix >= -memo->reach && ix <= memo->reach
          && iy >= -memo->reach && iy <= memo->reach)
        {
          const std::size_t m = (std::size_t) ((iy + memo->reach) * memo->side
                                               + ix + memo->reach);
          if (memo->bucket[m] < 0)
            {
              polar (ix, iy, at, r);
              memo->bucket[m] = (gint8) at;
              memo->radius[m] = r;
            }
          at = memo->bucket[m];
          r = memo->radius[m];
        }
      else
        polar (ix, iy, at, r);

      /* Fold radii that would reach past the stamp back inside it. */
      if (r > hw)
        r = 2 * hw - r;
      if (r > hh)
        r = 2 * hh - r;
    }
  return true;
}

} /* namespace */

/* blob_vertices on the blob's 2 x control_points draws, made; and on
 * its control points' buckets and folded radii, from control_polar, with
 * the vertices' least and greatest x and y in bounds[0] and bounds[1]
 * where bounds is given and the outline is not all in the middle. */
bool blob_vertices_drawn (gint W, gint H, Quillmoor_Point vertex[buckets],
                          PolarMemo *memo, const std::uint32_t *draw);
bool blob_vertices_kept (gint W, gint H, Quillmoor_Point vertex[buckets],
                         const gint *point_index, const gint *point_radius,
                         Quillmoor_Point *bounds = nullptr);

bool
blob_vertices (gint W, gint H, Quillmoor_Point vertex[buckets],
               PolarMemo *memo, Draws &source)
{
  /* The draws made and converted a block at a time. */
  constexpr int n_draws = 2 * control_points;
  static_assert (n_draws % qm::Ahead::block == 0, "whole blocks of draws");
  std::uint32_t draw[n_draws];
  qm::Ahead ahead (source);
  for (int i = 0; i < n_draws; i += qm::Ahead::block)
    {
      const std::uint32_t *b = ahead.next_block (i + qm::Ahead::block == n_draws);
      std::copy (b, b + qm::Ahead::block, draw + i);
    }
  ahead.put (source, qm::Ahead::block);
  return blob_vertices_drawn (W, H, vertex, memo, draw);
}

bool
blob_vertices_drawn (gint W, gint H, Quillmoor_Point vertex[buckets],
                     PolarMemo *memo, const std::uint32_t *draw)
{
  const gint hw = W / 2, hh = H / 2;
  /* A table of zeros (every point at the centre, as on the smallest
   * stamps) stays all zeros, and a radius of 0 puts every vertex on the
   * middle of the stamp. */
  auto centred = [&] {
    for (gint k = 0; k < buckets; k++)
      vertex[k] = { hw, hh };
    return false;
  };

  /* The eight points and the radius table are small and fixed in size, so
   * they live on the stack: nothing per blob can fail to allocate. */
  gint point_index[control_points], point_radius[control_points];
  if (!control_polar (W, H, memo, draw, point_index, point_radius))
    return centred ();
  return blob_vertices_kept (W, H, vertex, point_index, point_radius);
}

/* What blob_vertices_within made. */
enum class Ring
{
  centred,   /* every vertex on the middle */
  made,
  skipped    /* no vertex made: passed over on a box holding them all */
};

/* blob_vertices_kept, asking pass (box) first of a box holding every
 * vertex, worked out from the smoothed ring: where it says so, no vertex
 * is made. */
template <typename Pass>
Ring
blob_vertices_within (gint W, gint H, Quillmoor_Point vertex[buckets],
                      const gint *point_index, const gint *point_radius,
                      Quillmoor_Point *bounds, const Pass &pass)
{
  const gint hw = W / 2, hh = H / 2;
  auto centred = [&] {
    for (gint k = 0; k < buckets; k++)
      vertex[k] = { hw, hh };
    return Ring::centred;
  };
  /* Vertices well inside the gint range. */
  const bool small = W <= (1 << 28) && H <= (1 << 28);

  /* Radii by polar angle about the points' own centre; 0 means empty.  At
   * most eight buckets are written, so they are kept as a set of bits and
   * only they are looked at until the ring is carried round. */
  std::array<gint, buckets> polar_index;
  std::uint64_t written = 0;
  for (int k = 0; k < control_points; k++)
    {
      polar_index[point_index[k]] = point_radius[k];
      written |= std::uint64_t (1) << point_index[k];
    }
  gint lowest = G_MAXINT;
  for (std::uint64_t left = written; left != 0; left &= left - 1)
    lowest = std::min (lowest, polar_index[__builtin_ctzll (left)]);

  /* The first bucket holding the largest positive radius, and whether any
   * radius is not 0; buckets not written hold 0. */
  gint max_radius = 0, max_index = 0;
  bool any_radius = false;
  for (std::uint64_t left = written; left != 0; left &= left - 1)
    {
      const gint k = __builtin_ctzll (left);
      any_radius = any_radius || polar_index[k] != 0;
      if (polar_index[k] > max_radius)
        {
          max_radius = polar_index[k];
          max_index = k;
        }
    }

  if (!any_radius)
    return centred ();

  /* Each empty bucket takes the radius of the nearest filled one below it
   * around the ring, walked from the largest in two stretches, without a
   * branch on the entries, into to; then the ring is smoothed. */
  auto carry_into = [&] (auto *to) {
    gint carried = max_radius;
    auto carry = [&] (gint from, gint end) {
      for (gint k = from; k < end; k++)
        {
          const gint entry = (written >> k & 1) != 0 ? polar_index[k] : 0;
          carried = entry != 0 ? entry : carried;
          to[k] = (std::remove_pointer_t<decltype (to)>) carried;
        }
    };
    carry (max_index, buckets);
    carry (0, max_index);
  };

  const VertexDirections &dir = directions ();
#if defined(QUILLMOOR_SSE2)
  /* Every entry is one of the written radii or the largest. */
  if (lowest >= 0 && max_radius < qm::lane_limit)
    {
      guint16 ring[2][4 + buckets + 8];
      /* The carried ring is a run of each filled bucket's radius up to the
       * next filled one, round the ring: stored eight lanes at a time,
       * run after run, each run's last store overwritten by the next
       * run's, the first run's wrapping from bucket 0. */
      std::uint64_t filled = 0;
      for (std::uint64_t left = written; left != 0; left &= left - 1)
        if (polar_index[__builtin_ctzll (left)] != 0)
          filled |= left & (~left + 1);
      guint16 *const to = ring[0] + 4;
      auto fill = [to] (gint from, gint end, gint radius) {
        const __m128i r = _mm_set1_epi16 ((short) radius);
        for (gint k = from; k < end; k += 8)
          _mm_storeu_si128 (reinterpret_cast<__m128i *> (to + k), r);
      };
      const gint top = 63 - __builtin_clzll (filled);
      fill (0, __builtin_ctzll (filled), polar_index[top]);
      for (std::uint64_t left = filled; left != 0; left &= left - 1)
        {
          const gint k = __builtin_ctzll (left);
          const std::uint64_t rest = left & (left - 1);
          fill (k, rest != 0 ? __builtin_ctzll (rest) : buckets, polar_index[k]);
        }
      for (gint k = 0; k < 4; k++)
        ring[0][k] = ring[0][4 + buckets - 4 + k];
      /* Summed past the ring but never kept: defined all the same. */
      for (gint k = 0; k < 8; k++)
        ring[0][4 + buckets + k] = ring[1][4 + buckets + k] = 0;
      const guint16 *smoothed = qm::smooth_lanes (ring[0], ring[1], buckets,
                                                  1, smooth_passes);
      if (small)
        {
          /* Each quadrant's greatest radius, four at a time: radii are
           * below 2^15, so signed lanes order them. */
          static_assert (VertexDirections::quadrants == 4 && buckets > 56,
                         "four quadrants of two vectors, the last short");
          auto at = [smoothed] (gint k) {
            return _mm_loadu_si128 (reinterpret_cast<const __m128i *> (smoothed + k));
          };
          const __m128i ring_end = _mm_setr_epi16 (-1, -1, -1, -1, -1, -1, 0, 0);
          const __m128i q0 = _mm_max_epi16 (at (0), at (8));
          const __m128i q1 = _mm_max_epi16 (at (16), at (24));
          const __m128i q2 = _mm_max_epi16 (at (32), at (40));
          const __m128i q3 = _mm_max_epi16 (at (48), _mm_and_si128 (at (56), ring_end));
          const __m128i t0 = _mm_max_epi16 (_mm_unpacklo_epi16 (q0, q1), _mm_unpackhi_epi16 (q0, q1));
          const __m128i t1 = _mm_max_epi16 (_mm_unpacklo_epi16 (q2, q3), _mm_unpackhi_epi16 (q2, q3));
          __m128i u = _mm_max_epi16 (_mm_unpacklo_epi32 (t0, t1), _mm_unpackhi_epi32 (t0, t1));
          u = _mm_max_epi16 (u, _mm_srli_si128 (u, 8));
          /* ring_box with every least radius 0: a radius from 0 to most
           * times a direction lies between the middle and most times the
           * direction's least, or greatest, cosine and sine. */
          const __m128i most32 = _mm_unpacklo_epi16 (u, _mm_setzero_si128 ());
          const __m128d most01 = _mm_cvtepi32_pd (most32);
          const __m128d most23 = _mm_cvtepi32_pd (_mm_srli_si128 (most32, 8));
          const __m128d most[4] = { _mm_unpacklo_pd (most01, most01),
                                    _mm_unpackhi_pd (most01, most01),
                                    _mm_unpacklo_pd (most23, most23),
                                    _mm_unpackhi_pd (most23, most23) };
          const __m128d middle = _mm_setr_pd (hw, hh);
          __m128d lo = middle, hi = middle;
          for (gint q = 0; q < 4; q++)
            {
              lo = _mm_min_pd (lo, _mm_add_pd (middle, _mm_mul_pd (most[q], dir.least_pair[q])));
              hi = _mm_max_pd (hi, _mm_add_pd (middle, _mm_mul_pd (most[q], dir.most_pair[q])));
            }
          Quillmoor_Point box[2];
          _mm_storel_epi64 (reinterpret_cast<__m128i *> (box), _mm_cvttpd_epi32 (lo));
          _mm_storel_epi64 (reinterpret_cast<__m128i *> (box + 1), _mm_cvttpd_epi32 (hi));
          if (pass (box))
            return Ring::skipped;
        }
      /* Radii within 2^14 keep the vertices near the stamp: hw + r cos and
       * hh + r sin of two vertices at a time, each lane the scalar
       * expression.  Truncation never decreases, so the bounds are the
       * truncated least and greatest sums, kept apart for even and odd
       * pairs so that neither waits on the other. */
      static_assert (buckets % 4 == 2, "pairs of pairs and one pair over");
      gint32 radius[buckets + 8];
      {
        const __m128i zero = _mm_setzero_si128 ();
        for (gint k = 0; k < buckets; k += 8)
          {
            const __m128i r = _mm_loadu_si128 (reinterpret_cast<const __m128i *> (smoothed + k));
            _mm_storeu_si128 (reinterpret_cast<__m128i *> (radius + k), _mm_unpacklo_epi16 (r, zero));
            _mm_storeu_si128 (reinterpret_cast<__m128i *> (radius + k + 4), _mm_unpackhi_epi16 (r, zero));
          }
      }
      const __m128d mid_x = _mm_set1_pd (hw), mid_y = _mm_set1_pd (hh);
      __m128d least_x[2], least_y[2], most_x[2], most_y[2];
      auto pair = [&] (gint k, gint a, bool first) {
        const __m128d r = _mm_cvtepi32_pd (
          _mm_loadl_epi64 (reinterpret_cast<const __m128i *> (radius + k)));
        const __m128d x = _mm_add_pd (mid_x, _mm_mul_pd (r, dir.cos_pair[k / 2]));
        const __m128d y = _mm_add_pd (mid_y, _mm_mul_pd (r, dir.sin_pair[k / 2]));
        _mm_storeu_si128 (reinterpret_cast<__m128i *> (vertex + k),
                          _mm_unpacklo_epi32 (_mm_cvttpd_epi32 (x), _mm_cvttpd_epi32 (y)));
        if (first)
          {
            least_x[a] = most_x[a] = x;
            least_y[a] = most_y[a] = y;
            return;
          }
        least_x[a] = _mm_min_pd (least_x[a], x);
        most_x[a] = _mm_max_pd (most_x[a], x);
        least_y[a] = _mm_min_pd (least_y[a], y);
        most_y[a] = _mm_max_pd (most_y[a], y);
      };
      pair (0, 0, true);
      pair (2, 1, true);
      for (gint k = 4; k < buckets - 2; k += 4)
        {
          pair (k, 0, false);
          pair (k + 2, 1, false);
        }
      pair (buckets - 2, 0, false);
      if (bounds != nullptr)
        {
          auto both = [] (__m128d v) { return _mm_unpackhi_pd (v, v); };
          __m128d lx = _mm_min_pd (least_x[0], least_x[1]);
          __m128d ly = _mm_min_pd (least_y[0], least_y[1]);
          __m128d mx = _mm_max_pd (most_x[0], most_x[1]);
          __m128d my = _mm_max_pd (most_y[0], most_y[1]);
          lx = _mm_min_sd (lx, both (lx));
          ly = _mm_min_sd (ly, both (ly));
          mx = _mm_max_sd (mx, both (mx));
          my = _mm_max_sd (my, both (my));
          bounds[0] = { _mm_cvttsd_si32 (lx), _mm_cvttsd_si32 (ly) };
          bounds[1] = { _mm_cvttsd_si32 (mx), _mm_cvttsd_si32 (my) };
        }
      return Ring::made;
    }
#endif
  carry_into (polar_index.data ());
  qm::smooth_ring (buckets, smooth_passes,
                   [&] (std::size_t k) -> gint & { return polar_index[k]; });

  /* Vertex k sits where bucket k begins, around the middle of the stamp. */
  if (small)
    {
      gint least[VertexDirections::quadrants], most[VertexDirections::quadrants];
      for (gint q = 0; q < VertexDirections::quadrants; q++)
        {
          least[q] = most[q] = polar_index[16 * q];
          for (gint k = 16 * q; k < std::min (16 * q + 16, buckets); k++)
            {
              least[q] = std::min (least[q], polar_index[k]);
              most[q] = std::max (most[q], polar_index[k]);
            }
        }
      Quillmoor_Point box[2];
      ring_box (hw, hh, least, most, box);
      if (pass (box))
        return Ring::skipped;

      /* Radii stay within the stamp's side, so the vertices lie well inside
       * the gint range: plain truncation is the saturating one. */
      for (gint k = 0; k < buckets; k++)
        {
          double r = polar_index[k];
          vertex[k].x = (gint) (hw + r * dir.cos_theta[k]);
          vertex[k].y = (gint) (hh + r * dir.sin_theta[k]);
        }
    }
  else
    for (gint k = 0; k < buckets; k++)
      {
        double r = polar_index[k];
        vertex[k].x = qm::trunc_to_gint (hw + r * dir.cos_theta[k], hw);
        vertex[k].y = qm::trunc_to_gint (hh + r * dir.sin_theta[k], hh);
      }
  if (bounds != nullptr)
    {
      bounds[0] = bounds[1] = vertex[0];
      for (gint k = 1; k < buckets; k++)
        {
          bounds[0] = { std::min (bounds[0].x, vertex[k].x), std::min (bounds[0].y, vertex[k].y) };
          bounds[1] = { std::max (bounds[1].x, vertex[k].x), std::max (bounds[1].y, vertex[k].y) };
        }
    }
  return Ring::made;
}

bool
blob_vertices_kept (gint W, gint H, Quillmoor_Point vertex[buckets],
                    const gint *point_index, const gint *point_radius,
                    Quillmoor_Point *bounds)
{
  return blob_vertices_within (W, H, vertex, point_index, point_radius, bounds,
                               [] (const Quillmoor_Point *) { return false; })
         == Ring::made;
}

} /* namespace qm */

extern "C" {

gint
quillmoor_draw_blob (Quillmoor_Canvas *blob)
{
  const gint W = (gint) blob->width;
  const gint H = (gint) blob->height;
  Quillmoor_Point vertex[buckets];

  if (qm::cells (blob) == NULL)
    {
      /* Nothing to draw on; the blob still takes its draws. */
      qm::blob_vertices (W, H, vertex, nullptr, qm::legacy_draws ());
      return 1;
    }

  try
    {
      qm::StampMask mask (W, H);
      qm::blob_vertices (W, H, vertex, nullptr, qm::legacy_draws ());
      qm::mask_polygon (mask, vertex, buckets);
      if (!qm::mask_fill_outside (mask))
        return 0;
      qm::mask_to_canvas (mask, blob);
    }
  catch (const std::bad_alloc &)
    {
      return 0;
    }
  return 1;
}

void
quillmoor_copy_blob (const Quillmoor_Canvas *blob, Quillmoor_Canvas *mc,
                     gint x, gint y, const Quillmoor_Color *color)
{
  const Quillmoor_Color *stamp = qm::cells (blob);
  Quillmoor_Color *target = qm::cells (mc);

  if (stamp == NULL || target == NULL)
    return;

  /* Row by row, over the part of the stamp that lands on mc; every plot
   * writes the same colour, so the order of the stamp's pixels does not
   * change the result.  64 bits: a centre near the gint limits must not
   * wrap round onto the canvas. */
  const std::int64_t W = blob->width, H = blob->height;
  const std::int64_t left = (std::int64_t) x - W / 2;
  const std::int64_t top  = (std::int64_t) y - H / 2;
  const std::int64_t mw = mc->width, mh = mc->height;
  const std::int64_t i_lo = std::max<std::int64_t> (0, -left);
  const std::int64_t i_hi = std::min<std::int64_t> (W, mw - left);
  const std::int64_t j_lo = std::max<std::int64_t> (0, -top);
  const std::int64_t j_hi = std::min<std::int64_t> (H, mh - top);
  const Quillmoor_Color c = *color;
  for (std::int64_t j = j_lo; j < j_hi; j++)
    {
      const Quillmoor_Color *row = stamp + j * W;
      /* Offset by whole columns only once they are on the canvas: a row
       * pointer left of the canvas would point outside its cells. */
      Quillmoor_Color *out = target + (std::size_t) ((top + j) * mw);
      for (std::int64_t i = i_lo; i < i_hi; i++)
        if (qm::same (row[i], qm::black))
          out[left + i] = c;
    }
}

gint
quillmoor_create_blobs (Quillmoor_Canvas *mc, gint number, gint size,
                        GArray *color_list, Quillmoor_Progress PROGRESS)
{
  quillmoor_reseed ();
  return qm::create_blobs (qm::legacy_draws (), qm::CellTarget (mc, color_list),
                           number, size, PROGRESS);
}

} /* extern "C" */

namespace
{

/* A blob from from into mask, filled, with shaped false when every
 * radius is 0 (the mask is then empty: the fill from the corner reaches
 * every cell but the middle one, which is outline); false when the fill's
 * memory cannot be had. */
template <typename Stamp>
bool
build_blob (Stamp &mask, gint size, qm::PolarMemo *memo, qm::Draws &from,
            bool &shaped)
{
  Quillmoor_Point vertex[buckets];
  mask.reset ();
  shaped = qm::blob_vertices (size, size, vertex, memo, from);
  if (!shaped)
    return true;
  qm::draw_polygon (mask, vertex, buckets);
  return qm::fill_outside (mask);
}

/* Each blob takes 16 draws for its control points and 2 for its place. */
constexpr std::uint64_t blob_draws = 2 * control_points + 2;

/* The words of a blob, the same for every one. */
struct BlobDraws
{
  static constexpr std::uint64_t each = blob_draws;
  std::size_t most () const { return each; }
  std::size_t operator() (const std::uint32_t *) const { return each; }
};

/* The insides of blobs on stamps up to 8 a side by the radius each
 * bucket keeps, which is all an inside follows from: small stamps have
 * few of those (684 over 4 M blobs of side 5), so each is built once.
 * An inside is a byte a row. */
class SmallInsides
{
public:
  static constexpr gint largest_side = 8;

  SmallInsides () : slot_ (slots) {}

  /* The key of control points' buckets and folded radii. */
  struct Key
  {
    std::uint64_t written, radii;
  };
  static Key
  key_of (const gint *index, const gint *radius)
  {
    gint kept[buckets];
    Key k { 0, 0 };
    for (int i = 0; i < control_points; i++)
      {
        kept[index[i]] = radius[i];
        k.written |= std::uint64_t (1) << index[i];
      }
    int shift = 0;
    for (std::uint64_t left = k.written; left != 0; left &= left - 1, shift += 8)
      k.radii |= (std::uint64_t) (guint8) kept[__builtin_ctzll (left)] << shift;
    return k;
  }

  /* The inside kept for k, or nullptr. */
  const std::uint64_t *
  find (const Key &k) const
  {
    for (std::size_t i = start (k), n = 0; n < probes; i = (i + 1) % slots, n++)
      {
        const Slot &s = slot_[i];
        if (s.written == 0)
          return nullptr;
        if (s.written == k.written && s.radii == k.radii)
          return &s.inside;
      }
    return nullptr;
  }

  /* Kept where there is room. */
  void
  keep (const Key &k, std::uint64_t inside)
  {
    for (std::size_t i = start (k), n = 0; n < probes; i = (i + 1) % slots, n++)
      if (slot_[i].written == 0)
        {
          slot_[i] = { k.written, k.radii, inside };
          return;
        }
  }

  static std::uint64_t
  pack (const qm::BitStamp &m)
  {
    std::uint64_t inside = 0;
    for (gint j = m.in_lo; j <= m.in_hi; j++)
      inside |= (m.inside[j] & 0xFF) << (8 * j);
    return inside;
  }

  static void
  unpack (std::uint64_t inside, qm::BitStamp &m)
  {
    m.reset ();
    if (inside == 0)
      return;
    m.in_lo = __builtin_ctzll (inside) / 8;
    m.in_hi = (63 - __builtin_clzll (inside)) / 8;
    for (gint j = m.in_lo; j <= m.in_hi; j++)
      m.inside[j] = (inside >> (8 * j)) & 0xFF;
  }

  /* The box of a inside not empty. */
  static qm::StampBox
  box_of (std::uint64_t inside)
  {
    std::uint64_t columns = 0;
    for (std::uint64_t rows = inside; rows != 0; rows >>= 8)
      columns |= rows & 0xFF;
    return { __builtin_ctzll (columns), __builtin_ctzll (inside) / 8,
             63 - __builtin_clzll (columns), (63 - __builtin_clzll (inside)) / 8 };
  }

private:
  static constexpr std::size_t slots = 4096, probes = 16;
  struct Slot
  {
    std::uint64_t written, radii, inside;   /* written 0: free */
  };

  static std::size_t
  start (const Key &k)
  {
    const std::uint64_t h = (k.written * 0x9E3779B97F4A7C15u)
                            ^ (k.radii * 0xC2B2AE3D27D4EB4Fu);
    return (std::size_t) (h >> 52) % slots;
  }

  std::vector<Slot> slot_;
};

/* A thread's deep blobs, painted back to front: how far each can reach
 * and, for those that may show, the blob itself. */
class DeepBlobs
{
public:
  explicit DeepBlobs (gint side)
    : side_ (side), memo_ (std::make_shared<qm::PolarMemo> (side, side)),
      mask_ (side, side)
  {
    if (side <= SmallInsides::largest_side)
      small_ = std::make_shared<SmallInsides> ();
  }

  /* What a blob's building needs of its words: its inside on a small
   * stamp, else its control points' buckets and folded radii. */
  struct Kept
  {
    std::uint64_t inside;
    gint8 index[control_points], radius[control_points];
  };

  bool
  reach (const std::uint32_t *word, qm::StampBox &box, Kept &kept)
  {
    /* Copied whole with the shape, what it does not use included. */
    kept = Kept ();
    Polar p;
    if (!polar (word, p))
      return false;
    if (small_)
      {
        kept.inside = small_inside (p);
        if (kept.inside == 0)
          return false;
        box = SmallInsides::box_of (kept.inside);
        return true;
      }
    for (int k = 0; k < control_points; k++)
      {
        kept.index[k] = (gint8) p.index[k];
        kept.radius[k] = (gint8) p.radius[k];
      }
    /* A smoothed radius is a mean of those kept, and each vertex lies
     * within it of the middle along either axis; below side / 2 the
     * outline stays off the stamp's top and left edges, so the fill from
     * the corner reaches every cell off its box. */
    gint most = 0;
    for (gint r : p.radius)
      most = std::max (most, r < 0 ? -r : r);
    if (most == 0)
      return false;
    const gint middle = side_ / 2;
    box = { 0, 0, side_ - 1, side_ - 1 };
    if (most < middle)
      {
        const qm::back_to_front::Inside in
          = qm::back_to_front::inside_within (middle - most, middle + most, side_);
        if (in.lo > in.hi)
          return false;
        box = { in.lo, in.lo, in.hi, in.hi };
      }
    return true;
  }

  template <typename Hidden>
  bool
  build (const Kept &kept, qm::BitStamp &m, const Hidden &hidden)
  {
    if (small_)
      {
        SmallInsides::unpack (kept.inside, m);
        return true;
      }
    Polar p;
    for (int k = 0; k < control_points; k++)
      {
        p.index[k] = kept.index[k];
        p.radius[k] = kept.radius[k];
      }
    Quillmoor_Point vertex[buckets], bounds[2];
    m.reset ();
    /* Most blobs that get this far paint nothing: a box holding their
     * outline tells many of them before it is drawn, and a looser one,
     * from the smoothed ring, many before its vertices are made.  An
     * inside within a box all painted, or none, paints nothing. */
    const gint side = side_;
    auto shows_not = [side, &hidden] (const Quillmoor_Point *b) {
      const gint x0 = b[0].x, y0 = b[0].y, x1 = b[1].x, y1 = b[1].y;
      if (x0 < 1 || y0 < 1 || x1 > side - 1 || y1 > side - 1)
        return false;
      const qm::back_to_front::Inside across
        = qm::back_to_front::inside_within (x0, x1, side);
      const qm::back_to_front::Inside down
        = qm::back_to_front::inside_within (y0, y1, side);
      return across.lo > across.hi || down.lo > down.hi
             || hidden (qm::StampBox { across.lo, down.lo, across.hi, down.hi });
    };
    if (qm::blob_vertices_within (side_, side_, vertex, p.index, p.radius, bounds,
                                  shows_not)
          != qm::Ring::made
        || shows_not (bounds))
      return true;
    qm::draw_polygon (m, vertex, buckets);
    qm::bits_fill_outside (m);
    return true;
  }

private:
  struct Polar
  {
    gint index[control_points], radius[control_points];
  };

  bool
  polar (const std::uint32_t *word, Polar &p)
  {
    std::uint32_t draw[2 * control_points];
    for (int i = 0; i < 2 * control_points; i++)
      draw[i] = (std::uint32_t) qm::DrawsTape::draw (word[i]);
    return qm::control_polar (side_, side_, memo_.get (), draw, p.index, p.radius);
  }

  /* The inside of a small blob, built the first time its key is seen. */
  std::uint64_t
  small_inside (const Polar &p)
  {
    const SmallInsides::Key k = SmallInsides::key_of (p.index, p.radius);
    if (const std::uint64_t *kept = small_->find (k))
      return *kept;
    Quillmoor_Point vertex[buckets];
    mask_.reset ();
    std::uint64_t inside = 0;
    if (qm::blob_vertices_kept (side_, side_, vertex, p.index, p.radius))
      {
        qm::draw_polygon (mask_, vertex, buckets);
        qm::bits_fill_outside (mask_);
        inside = SmallInsides::pack (mask_);
      }
    small_->keep (k, inside);
    return inside;
  }

  gint side_;
  std::shared_ptr<qm::PolarMemo> memo_;
  std::shared_ptr<SmallInsides> small_;
  qm::BitStamp mask_;   /* where a small inside is built */
};

/* A thread's blobs on its own stamp, with its own memo of the polar
 * table. */
template <typename Stamp, typename Target>
struct BlobBuilder
{
  const Target &t;
  gint size;
  Stamp mask;
  std::unique_ptr<qm::PolarMemo> memo;

  BlobBuilder (const Target &target, gint side)
    : t (target), size (side), mask (side, side)
  {
    if (size <= qm::PolarMemo::largest_side)
      memo = std::make_unique<qm::PolarMemo> (size, size);
  }

  bool
  shape (qm::Draws &from, qm::Prints &prints, qm::BuiltShape &s)
  {
    bool shaped;
    if (!build_blob (mask, size, memo.get (), from, shaped))
      return false;
    s.x = qm::random_between (0, (gint) t.width, from);
    s.y = qm::random_between (0, (gint) t.height, from);
    s.count = 0;
    if (shaped)
      qm::record (mask, size, prints, s);
    return true;
  }
};

/* spread as one thread would take it: the cost rule for a painting that
 * walks on one. */
qm::Spread
one_thread (const qm::Spread &spread)
{
  qm::Spread one = spread;
  one.threads = 1;
  return one;
}

template <typename Stamp, typename Target>
gint
blob_shapes (qm::Draws &from, Stamp &mask, const Target &t, gint number,
             gint size, const qm::Progress &PROGRESS,
             const qm::Spread &spread)
{
  /* On stamps of one or two cells a side the control points' range holds
   * one value, so every radius is 0 and no blob has an inside: only the
   * draws are taken, all at once. */
  if (number > 0 && (gint) (size * 0.8) - (gint) (size * 0.2) <= 1)
    {
      from = qm::DrawsJump (blob_draws * (std::uint64_t) number).after (from);
      /* 64 bits: the last step may pass G_MAXINT. */
      for (gint64 i = 0; i < number; i += qm::progress_interval (number))
        {
          if (spread.cancelled ())
            return 0;
          if (PROGRESS)
            PROGRESS (i * 0.33 / number);
        }
      return 1;
    }
  std::unique_ptr<qm::PolarMemo> memo;
  if (size <= qm::PolarMemo::largest_side && number > 0)
    memo = std::make_unique<qm::PolarMemo> (size, size);
  if constexpr (std::is_same<Stamp, qm::BitStamp>::value
                && std::is_same<Target, qm::IndexTarget>::value)
    /* Painted a band a thread, they gain from every thread as building
     * them all on the threads does. */
    if (spread.threads > 1 && (std::int64_t) t.height >= 4 * (std::int64_t) size
        && qm::shapes_lie_deep (t, number, size, one_thread (spread), qm::blob_depth))
      return qm::paint_back_to_front_in_bands<BlobDraws> (
        from, t, number, size, spread, PROGRESS,
        [size] () { return DeepBlobs (size); });
  if constexpr (std::is_same<Stamp, qm::BitStamp>::value)
    if (qm::shapes_lie_deep (t, number, size, spread, qm::blob_depth))
      {
        BlobDraws steps;
        return qm::paint_back_to_front (
          from, t, number, size, spread, PROGRESS, steps,
          [size, &memo] (qm::Draws &d, qm::BitStamp &m) {
            bool shaped;
            return build_blob (m, size, memo.get (), d, shaped);
          });
      }
  if (qm::spread_shapes (spread, number) && t.cell != nullptr)
    {
      /* Every blob takes as many draws: the draws of a run of them are
       * jumped over at once. */
      std::unique_ptr<qm::DrawsJump> jump;
      gint jumped = 0;
      return qm::paint_shapes<Stamp> (
        from, t, number, size, spread, PROGRESS,
        [&jump, &jumped] (qm::Draws &d, gint n) {
          if (!jump || jumped != n)
            {
              jump = std::make_unique<qm::DrawsJump> (blob_draws * (std::uint64_t) n);
              jumped = n;
            }
          d = jump->after (d);
        },
        [&t, size] (gint) {
          return std::make_unique<BlobBuilder<Stamp, Target>> (t, size);
        });
    }
  gint progress_mod = qm::progress_interval (number);
  for (gint i = 0; i < number; i++)
    {
      /* A cancel is looked for every few thousand shapes. */
      if ((i % progress_mod == 0 || i % 4096 == 0) && spread.cancelled ())
        return 0;
      if (i % progress_mod == 0 && PROGRESS)
        PROGRESS (i * 0.33 / number);

      /* With every radius 0 nothing is stamped, but the position is
       * still drawn. */
      bool shaped;
      if (!build_blob (mask, size, memo.get (), from, shaped))
        return 0;
      qm::place_shape (mask, t, i, from, shaped);
    }
  return 1;
}

} /* namespace */

namespace qm
{

template <typename Target>
gint
create_blobs (Draws &from, const Target &t, gint number, gint size,
              Progress PROGRESS, const Spread *spread)
{
  /* No colours: nothing to stamp, as with no blobs. */
  if (t.n_colors == 0)
    number = 0;
  return qm::with_stamp (size, [&] (auto &mask) {
    return blob_shapes (from, mask, t, number, size, PROGRESS,
                        spread ? *spread : Spread ());
  });
}

template gint create_blobs (Draws &, const CellTarget &, gint, gint, Progress,
                            const Spread *);
template gint create_blobs (Draws &, const IndexTarget &, gint, gint, Progress,
                            const Spread *);
template gint create_blobs (Draws &, const TorusTarget &, gint, gint, Progress,
                            const Spread *);

} /* namespace qm */
