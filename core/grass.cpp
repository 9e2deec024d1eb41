/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The Grass pattern: V-shaped pairs of thick strokes from random roots. */
#include "quillmoor/quillmoor.h"
#include "convert.h"
#include "draws.h"
#include "generators.h"
#include "line_walk.h"
#include "progress.h"
#include "shape_pipeline.h"
#include "targets.h"
#include "workers.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace
{

/* Blocks from g_try_new, released with g_free. */
struct GFree
{
  void operator() (void *p) const { g_free (p); }
};
template <typename T> using Owned = std::unique_ptr<T, GFree>;

/* An end coordinate as the stroke's integer end point: truncated towards
 * zero, saturated far off the canvas, and collapsed onto the root when the
 * direction is undefined (a NaN or infinite angle). */
inline gint
end_coordinate (double v, gint root)
{
  return qm::trunc_to_gint (v, root);
}

/* quillmoor_draw_line on t for a stroke that lies wholly on it, runs and
 * all: the unclipped walk along the cells, each run going down for a flat
 * stroke and right for a steep one. */
template <typename Target>
inline void
inside_stroke (const Target &t, gint x0, gint y0, gint x1, gint y1,
               gint thickness, typename Target::Value v)
{
  const gint dx = x1 > x0 ? x1 - x0 : x0 - x1;
  const gint dy = y1 > y0 ? y1 - y0 : y0 - y1;
  const std::ptrdiff_t W = (std::ptrdiff_t) t.width;
  const std::ptrdiff_t along = dy > dx ? 1 : W;
  auto *cell = t.cell;
  qm::walk_inside (x0, y0, x1, y1, W, [=] (std::ptrdiff_t o) {
    auto *q = cell + o;
    for (gint k = 0; k < thickness; k++, q += along)
      *q = v;
  });
}

/* Whether every cell of a stroke's runs lies on t, in rows lo to hi - 1. */
template <typename Target>
inline bool
stroke_inside (const Target &t, gint x0, gint y0, gint x1, gint y1,
               gint thickness, std::int64_t lo, std::int64_t hi)
{
  const std::int64_t dx = std::abs ((std::int64_t) x1 - x0);
  const std::int64_t dy = std::abs ((std::int64_t) y1 - y0);
  const bool steep = dy > dx;
  const std::int64_t extra = (std::int64_t) thickness - 1;
  const std::int64_t x_hi = (std::int64_t) std::max (x0, x1) + (steep ? extra : 0);
  const std::int64_t y_hi = (std::int64_t) std::max (y0, y1) + (steep ? 0 : extra);
  return thickness > 0 && std::min (x0, x1) >= 0 && std::min (y0, y1) >= lo
         && x_hi < (std::int64_t) t.width && y_hi < hi;
}

/* A blade's root and the ends of its two strokes. */
struct Blade
{
  gint x0, y0, x1, y1, x2, y2;
};

/* What a blade's angle draw gives: the length times the cosine and sine
 * of each stroke's angle, the second turned by rad_angle. */
struct Turn
{
  double x1, y1, x2, y2;
};

inline Turn
turn_of (int r, gint length, gfloat rad_angle)
{
  const gfloat rotation = qm::angle_of (r);
  const gfloat rotation2 = rotation + rad_angle;
  return { length * cos ((double) rotation), length * sin ((double) rotation),
           length * cos ((double) rotation2),
           length * sin ((double) rotation2) };
}

inline Blade
blade_at (gint x0, gint y0, const Turn &turn)
{
  return { x0, y0, end_coordinate (x0 + turn.x1, x0),
           end_coordinate (y0 + turn.y1, y0),
           end_coordinate (x0 + turn.x2, x0),
           end_coordinate (y0 + turn.y2, y0) };
}

/* Both strokes of blade i, as quillmoor_draw_line paints them, where they
 * fall in rows lo to hi - 1. */
template <typename Target>
inline void
paint_blade (const Target &t, const Blade &b, gint i, gint thickness,
             std::int64_t lo, std::int64_t hi)
{
  /* By value: the cells written could otherwise alias the target. */
  const typename Target::Value v = t.value (i);
  auto put = [t, v, lo, hi] (std::size_t x, std::size_t y) {
    if ((std::int64_t) y >= lo && (std::int64_t) y < hi)
      t.put (x, y, v);
  };
  /* Most strokes lie wholly on a photo-sized pattern. */
  if (stroke_inside (t, b.x0, b.y0, b.x1, b.y1, thickness, lo, hi))
    inside_stroke (t, b.x0, b.y0, b.x1, b.y1, thickness, v);
  else
    qm::walk_line (b.x0, b.y0, b.x1, b.y1, thickness, t.width, t.height, put);
  if (stroke_inside (t, b.x0, b.y0, b.x2, b.y2, thickness, lo, hi))
    inside_stroke (t, b.x0, b.y0, b.x2, b.y2, thickness, v);
  else
    qm::walk_line (b.x0, b.y0, b.x2, b.y2, thickness, t.width, t.height, put);
}

/* The rows of the pattern painted together when the blades go band by
 * band: about 4 MiB of cells, which stay in the cache while their blades
 * are painted, and at least as many rows as a blade of a dialog's sizes
 * spans, so that few blades reach into a second band. */
constexpr std::int64_t band_bytes = 4 << 20;
constexpr std::int64_t band_rows_min = 256;

inline std::int64_t
band_rows (std::size_t width)
{
  return std::max (band_rows_min, band_bytes / (std::int64_t) width);
}

/* Paints the blades band by band of rows, each band's blades in their own
 * order: a cell ends with the last blade over it either way, so the cells
 * come out as painting blade after blade makes them.  False, with nothing
 * painted, when there is no memory for the bands' lists; false too once
 * cancelled. */
template <typename Target>
bool
paint_in_bands (const Target &t, const Blade *blades, gint number,
                gint thickness, const qm::Spread &spread)
{
  const std::int64_t height = (std::int64_t) t.height;
  const std::int64_t rows = band_rows (t.width);
  const std::size_t bands = (std::size_t) ((height + rows - 1) / rows);
  auto band_of = [height, rows] (std::int64_t y) {
    return (std::size_t) (std::min (std::max<std::int64_t> (y, 0), height - 1)
                          / rows);
  };
  /* The bands a blade's rows reach, its strokes' runs included. */
  auto reach = [&] (const Blade &b, std::size_t &first, std::size_t &last) {
    const std::int64_t top = std::min ({ b.y0, b.y1, b.y2 });
    const std::int64_t bottom = (std::int64_t) std::max ({ b.y0, b.y1, b.y2 })
                                + thickness - 1;
    first = band_of (top);
    last = band_of (bottom);
  };

  Owned<std::size_t> start (g_try_new0 (std::size_t, bands + 1));
  if (!start)
    return false;
  std::size_t total = 0;
  for (gint i = 0; i < number; i++)
    {
      std::size_t first, last;
      reach (blades[i], first, last);
      for (std::size_t k = first; k <= last; k++)
        start.get ()[k + 1]++;
      total += last - first + 1;
    }
  for (std::size_t k = 0; k < bands; k++)
    start.get ()[k + 1] += start.get ()[k];
  Owned<gint> listed (g_try_new (gint, total));
  if (!listed)
    return false;
  Owned<std::size_t> fill (g_try_new (std::size_t, bands));
  if (!fill)
    return false;
  std::copy (start.get (), start.get () + bands, fill.get ());
  for (gint i = 0; i < number; i++)
    {
      std::size_t first, last;
      reach (blades[i], first, last);
      for (std::size_t k = first; k <= last; k++)
        listed.get ()[fill.get ()[k]++] = i;
    }

  for (std::size_t k = 0; k < bands; k++)
    {
      if (spread.cancelled ())
        return false;
      const std::int64_t lo = (std::int64_t) k * rows;
      const std::int64_t hi = std::min (lo + rows, height);
      for (std::size_t j = start.get ()[k]; j < start.get ()[k + 1]; j++)
        {
          const gint i = listed.get ()[j];
          paint_blade (t, blades[i], i, thickness, lo, hi);
        }
    }
  return true;
}

/* Blades painted from the last back to the first.  A cell ends in the
 * colour of the last blade over it, so a blade painted only where no later
 * one lies gives the bytes of painting them all in order, and once every
 * cell is painted the earlier blades change nothing.  Where blades lie
 * many deep (the smallest at density 1000 ask for over a billion) that
 * bounds the work by the canvas, not the count.
 *
 * Each thread paints one band of rows, walking the blades back from the
 * last and skipping those whose rows miss its band; the blades' draws are
 * at known offsets (three a blade), so each segment of blades starts from
 * a jump of the generator.  Some cells are all but out of reach: with
 * strokes of length 1 a cell of the last column is only painted by a
 * blade whose root lies left of it at an angle of exactly 0, one blade in
 * 2^45.  But a blade always paints its root's cell, and every cell a
 * root can fall in is some blade's root about once in 13 million blades
 * at photo sizes.  So a band's walk stops once all those cells are
 * painted (from when few are left it paints only the blades whose draws
 * fall near them), and the blades before the walks' stops are looked
 * through once, shared out among the threads, for those whose root lies
 * near enough to reach a cell still unpainted; the few that do are then
 * painted from the last back. */
namespace b2f
{

/* A bit a cell, rows of whole words, so that bands of rows share none. */
class Bits
{
public:
  Bits (std::size_t width, std::size_t height)
    : stride_ ((width + 63) / 64), bits_ (stride_ * height, 0)
  {
  }
  bool
  test (std::size_t x, std::size_t y) const
  {
    return (bits_[y * stride_ + x / 64] >> (x % 64)) & 1;
  }
  /* Sets the bit; whether it was clear. */
  bool
  set (std::size_t x, std::size_t y)
  {
    std::uint64_t &w = bits_[y * stride_ + x / 64];
    const std::uint64_t m = std::uint64_t (1) << (x % 64);
    const bool was_clear = (w & m) == 0;
    w |= m;
    return was_clear;
  }
  /* Sets columns a to b of row y. */
  void
  set_run (std::size_t a, std::size_t b, std::size_t y)
  {
    std::uint64_t *row = bits_.data () + y * stride_;
    for (std::size_t k = a / 64; k <= b / 64; k++)
      {
        const std::size_t from = std::max (a, k * 64) - k * 64;
        const std::size_t to = std::min (b, k * 64 + 63) - k * 64;
        const std::uint64_t high = to == 63 ? ~std::uint64_t (0)
                                            : (std::uint64_t (2) << to) - 1;
        row[k] |= high & (~std::uint64_t (0) << from);
      }
  }

private:
  std::size_t stride_;
  std::vector<std::uint64_t> bits_;
};

/* The n words after the generator's state d into words[31] on, its own
 * 31 first: the walks take a few thousand blades' words at a time, which
 * stay in the nearest caches. */
inline const std::uint32_t *
words_after (const qm::Draws &d, std::vector<std::uint32_t> &words,
             std::size_t n)
{
  constexpr std::size_t degree = qm::Draws::degree;
  words.resize (degree + n);
  std::uint32_t *w = words.data ();
  for (std::size_t k = 0; k < degree; k++)
    w[k] = d.word[(d.front + k) % degree];
  /* The last three words in registers: read back from memory, each would
   * wait on the store just made. */
  std::uint32_t a = w[degree - 3], b = w[degree - 2], c = w[degree - 1];
  for (std::size_t i = degree; i < degree + n; i++)
    {
      const std::uint32_t next = w[i - degree] + a;
      w[i] = next;
      a = b;
      b = c;
      c = next;
    }
  return w + degree;
}

/* A blade's turn as whole steps from its root, a quarter the size of the
 * turn itself, which the walks look up at random for every blade: the end
 * coordinate v + c truncated is v + floor (c) where v + c >= 0 and one
 * more below, or v + c for a whole c, as long as rounding v + c to a
 * double cannot reach a whole number c does not reach: so for roots
 * below 2^20 and c neither whole nor within 2^-30 of a whole number.  A
 * turn with any c so near is looked up as doubles (none says so). */
struct Steps
{
  static constexpr std::uint8_t none = 0xFF;
  std::int16_t step[4];
  std::uint8_t exact;   /* bit j: c of end j is whole */

  static Steps
  of (const Turn &turn)
  {
    const double c[4] = { turn.x1, turn.y1, turn.x2, turn.y2 };
    Steps s {};
    for (int j = 0; j < 4; j++)
      {
        const double whole = std::floor (c[j]);
        if (whole == c[j])
          s.exact |= (std::uint8_t) (1 << j);
        else if (c[j] - whole < 0x1p-30 || whole + 1 - c[j] < 0x1p-30)
          {
            s.exact = none;
            return s;
          }
        s.step[j] = (std::int16_t) whole;
      }
    return s;
  }

  gint
  end (gint v, int j) const
  {
    const gint e = v + step[j];
    return e >= 0 || ((exact >> j) & 1) ? e : e + 1;
  }
};

/* A band of rows lo to hi - 1 and how far back it has been painted. */
struct Band
{
  std::int64_t lo = 0, hi = 0;
  std::size_t left = 0;   /* cells no blade has painted yet */
  std::size_t rootable = 0;   /* of them, those a blade's root can be */
  /* Blades from this one on are painted into the band. */
  std::int64_t from = 0;
  bool failed = false;
};

/* Both strokes of a blade over rows lo to hi - 1 (the walk's cells are
 * those of the whole area: it only depends on the ends' differences). */
template <typename Put>
inline void
walk_blade (const Blade &b, gint thickness, std::int64_t width,
            std::int64_t lo, std::int64_t hi, Put put)
{
  auto shifted = [&] (std::size_t x, std::size_t y) {
    put (x, y + (std::size_t) lo);
  };
  qm::walk_line (b.x0, (gint) (b.y0 - lo), b.x1, (gint) (b.y1 - lo),
                 thickness, width, hi - lo, shifted);
  qm::walk_line (b.x0, (gint) (b.y0 - lo), b.x2, (gint) (b.y2 - lo),
                 thickness, width, hi - lo, shifted);
}

} /* namespace b2f */

/* The sizes painted back to front: small enough that a blade's rows,
 * shifted to a band, stay far inside the gint range, and that its turns
 * take whole steps of 16 bits. */
constexpr gint b2f_size_max = 1 << 14;

/* Whether number blades lie deep enough on t to be painted back to front:
 * more than spread.deep_blades deep over each cell on average. */
template <typename Target>
inline bool
blades_lie_deep (const Target &t, gint number, gint length, gint thickness,
                 const qm::Spread &spread)
{
  const double blade = 2.0 * ((double) length + 1) * (double) thickness;
  return std::is_same<Target, qm::IndexTarget>::value && t.cell != nullptr
         && t.width <= (1u << 20) && t.height <= (1u << 20)
         && number > 0 && length >= 0 && length <= b2f_size_max
         && thickness > 0 && thickness <= b2f_size_max
         && (double) number * blade
              > spread.deep_blades * (double) t.width * (double) t.height;
}

/* Paints number blades onto t back to front, with the plain loop's
 * progress calls, on up to spread.threads threads, leaving stream
 * where the plain loop leaves it.  0 once cancelled; -1, with t as it
 * was or partly painted with the blades' own colours, when memory cannot
 * be had. */
template <typename Target>
gint
paint_back_to_front (qm::Draws &stream, const Target &t, gfloat rad_angle,
                     gint number, gint length, gint thickness,
                     const qm::Spread &spread, qm::Progress progress)
{
  using namespace b2f;
  const std::int64_t W = (std::int64_t) t.width, H = (std::int64_t) t.height;
  const gint width_1 = (gint) (W - 1), height_1 = (gint) (H - 1);
  /* How far a blade's cells lie from its root: its ends at most length
   * away, its runs thickness - 1 further right or down. */
  const std::int64_t before = length, after = (std::int64_t) length + thickness - 1;
  const std::int64_t segment
    = std::min<std::int64_t> (1 << 16, std::max<std::int64_t> (64, number / 64));
  const std::int64_t segments = (number + segment - 1) / segment;
  const qm::Draws start = stream;

  try
    {
      std::vector<qm::Draws> starts ((std::size_t) segments);
      {
        const qm::DrawsJump jump (3 * (std::uint64_t) segment);
        starts[0] = start;
        for (std::int64_t g = 1; g < segments; g++)
          {
            if (g % 256 == 0 && spread.cancelled ())
              return 0;
            starts[(std::size_t) g] = jump.after (starts[(std::size_t) g - 1]);
          }
      }
      /* What each draw gives: a root's column and row, a blade's turn,
       * and that turn as whole steps where it can be. */
      std::vector<Turn> turns (32768);
      std::vector<Steps> steps (32768);
      std::vector<gint> xs (32768), ys (32768);
      for (int r = 0; r < 32768; r++)
        {
          turns[(std::size_t) r] = turn_of (r, length, rad_angle);
          steps[(std::size_t) r] = Steps::of (turns[(std::size_t) r]);
          xs[(std::size_t) r] = qm::between (0, width_1, r);
          ys[(std::size_t) r] = qm::between (0, height_1, r);
        }

      /* The columns and rows a root can be in. */
      std::vector<guint8> root_column (t.width, 0), root_row (t.height, 0);
      for (std::size_t r = 0; r < 32768; r++)
        {
          root_column[(std::size_t) xs[r]] = 1;
          root_row[(std::size_t) ys[r]] = 1;
        }
      Bits painted (t.width, t.height);
      qm::Workers pool (std::min (std::max (spread.threads, 1), 64));
      const std::int64_t count_bands
        = std::min<std::int64_t> (pool.size (), H);
      const std::int64_t rows = (H + count_bands - 1) / count_bands;
      std::vector<Band> bands;
      for (std::int64_t lo = 0; lo < H; lo += rows)
        {
          Band b;
          b.lo = lo;
          b.hi = std::min (lo + rows, H);
          b.left = (std::size_t) ((b.hi - b.lo) * W);
          b.rootable = (std::size_t) (std::count (root_row.begin () + lo,
                                                  root_row.begin () + b.hi, 1)
                                      * std::count (root_column.begin (),
                                                    root_column.end (), 1));
          b.from = number;
          bands.push_back (b);
        }
      /* Blade k of a segment whose words are w. */
      auto draw_at = [] (const std::uint32_t *w, std::int64_t k) {
        return (std::size_t) qm::DrawsTape::draw (w[k]);
      };
      auto blade_of = [&] (const std::uint32_t *w, std::int64_t k) {
        const gint x0 = xs[draw_at (w, 3 * k)], y0 = ys[draw_at (w, 3 * k + 1)];
        const std::size_t r = draw_at (w, 3 * k + 2);
        const Steps &step = steps[r];
        if (step.exact == Steps::none)
          return blade_at (x0, y0, turns[r]);
        return Blade { x0, y0, step.end (x0, 0), step.end (y0, 1),
                       step.end (x0, 2), step.end (y0, 3) };
      };
      /* A segment's blades are walked a part at a time, each from a jump. */
      const std::int64_t part = std::min<std::int64_t> (segment, 4096);
      const qm::DrawsJump part_jump (3 * (std::uint64_t) part);
      /* Big blades look for a cancel each, small ones a segment at a time. */
      const bool big = ((std::int64_t) length + 1) * thickness > 4096;

      /* The walk of each band back from the last blade. */
      qm::Workers::Batch walks;
      for (Band &band : bands)
        pool.post (walks, [&, b = &band] (gint) {
          try
            {
              /* The row draws of roots near enough to reach the band: a
               * run of them, the rows rising with the draw. */
              std::uint32_t r_lo = 32768, r_hi = 0;
              for (std::uint32_t r = 0; r < 32768; r++)
                if (ys[r] + after >= b->lo && ys[r] - before < b->hi)
                  {
                    r_lo = std::min (r_lo, r);
                    r_hi = r + 1;
                  }
              const std::uint32_t span = r_hi > r_lo ? r_hi - r_lo : 0;
              std::vector<std::uint32_t> words;
              std::vector<qm::Draws> part_start ((std::size_t) (segment / part + 1));
              /* Counted here, and kept in the band however the walk ends:
               * written there for every cell, the bands' counts would move
               * between the threads' caches. */
              std::size_t left = b->left, rootable = b->rootable;
              std::int64_t from = b->from;
              struct Keep
              {
                Band *b;
                const std::size_t &left, &rootable;
                const std::int64_t &from;
                ~Keep ()
                {
                  b->left = left;
                  b->rootable = rootable;
                  b->from = from;
                }
              } keep { b, left, rootable, from };
              /* Once the cells left are few enough that the roots near
               * them are a small share of all, the walk only paints the
               * blades whose draws fall in a block of those near them:
               * on to where every cell a root can be in is painted. */
              const std::size_t rootable_few
                = (std::size_t) ((b->hi - b->lo) * W
                                 / (64 * (before + after + 1)
                                    * (before + after + 1)));
              std::unique_ptr<Bits> near_draws, near_fine;
              auto look_near = [&] () {
                near_draws = std::make_unique<Bits> (256, 256);
                near_fine = std::make_unique<Bits> (1024, 1024);
                for (std::int64_t y = b->lo; y < b->hi; y++)
                  for (std::int64_t x = 0; x < W; x++)
                    if (!painted.test ((std::size_t) x, (std::size_t) y))
                      {
                        /* The draws of the roots' columns and rows: runs,
                         * the roots rising with the draws. */
                        const auto x_a = std::lower_bound (xs.begin (), xs.end (), x - after);
                        const auto x_b = std::upper_bound (xs.begin (), xs.end (), x + before);
                        const auto y_a = std::lower_bound (ys.begin (), ys.end (), y - after);
                        const auto y_b = std::upper_bound (ys.begin (), ys.end (), y + before);
                        if (x_a >= x_b || y_a >= y_b)
                          continue;
                        const std::size_t dx0 = (std::size_t) (x_a - xs.begin ());
                        const std::size_t dx1 = (std::size_t) (x_b - xs.begin ()) - 1;
                        const std::size_t dy0 = (std::size_t) (y_a - ys.begin ());
                        const std::size_t dy1 = (std::size_t) (y_b - ys.begin ()) - 1;
                        for (std::size_t by = dy0 / 128; by <= dy1 / 128; by++)
                          near_draws->set_run (dx0 / 128, dx1 / 128, by);
                        for (std::size_t by = dy0 / 32; by <= dy1 / 32; by++)
                          near_fine->set_run (dx0 / 32, dx1 / 32, by);
                      }
              };
              for (std::int64_t g = segments; g-- > 0;)
                {
                  if (spread.cancelled ())
                    return;
                  const std::int64_t at = g * segment;
                  const std::int64_t count = std::min (segment, number - at);
                  const std::int64_t parts = (count + part - 1) / part;
                  part_start[0] = starts[(std::size_t) g];
                  for (std::int64_t j = 1; j < parts; j++)
                    part_start[(std::size_t) j]
                      = part_jump.after (part_start[(std::size_t) j - 1]);
                  for (std::int64_t j = parts; j-- > 0;)
                  {
                  if (spread.cancelled ())
                    return;
                  const std::int64_t first = at + j * part;
                  const std::int64_t n = std::min (part, number - first);
                  const std::uint32_t *w = words_after (
                    part_start[(std::size_t) j], words, (std::size_t) (3 * n));
                  for (std::int64_t k = n; k-- > 0;)
                    {
                      /* Every cell a root can be in painted: the rest only
                       * few blades reach, if any, and they are left to the
                       * look through. */
                      if (rootable <= rootable_few)
                        {
                          if (rootable == 0)
                            {
                              from = first + k + 1;
                              return;
                            }
                          if (!near_draws)
                            look_near ();
                        }
                      const std::size_t dy = draw_at (w, 3 * k + 1);
                      if ((std::uint32_t) dy - r_lo >= span)
                        continue;
                      if (near_draws)
                        {
                          const std::size_t dx = draw_at (w, 3 * k);
                          if (!near_draws->test (dx / 128, dy / 128)
                              || !near_fine->test (dx / 32, dy / 32))
                            continue;
                        }
                      if (big && spread.cancelled ())
                        return;
                      const Blade blade = blade_of (w, k);
                      const typename Target::Value v = t.value ((gint) (first + k));
                      walk_blade (blade, thickness, W, b->lo, b->hi,
                                  [&] (std::size_t x, std::size_t y) {
                                    if (painted.set (x, y))
                                      {
                                        t.put (x, y, v);
                                        left--;
                                        rootable -= root_column[x] & root_row[y];
                                      }
                                  });
                    }
                  from = first;
                  }
                }
            }
          catch (const std::bad_alloc &)
            {
              b->failed = true;
            }
        });
      pool.wait (walks);
      if (spread.cancelled ())
        return 0;
      for (const Band &b : bands)
        if (b.failed)
          return -1;

      auto report = [&, mod = qm::progress_interval (number)] (gint64 from,
                                                               gint64 to) {
        if (progress)
          for (gint64 i = from + (mod - from % mod) % mod; i < to; i += mod)
            progress (i * 0.33 / number);
      };
      report (0, number / 2);

      /* The blades before where the walks stopped, looked through for
       * those that reach a cell still unpainted. */
      std::int64_t upto = 0;
      for (const Band &b : bands)
        if (b.left > 0)
          upto = std::max (upto, b.from);
      if (upto > 0)
        {
          /* The roots from which an unpainted cell can be reached. */
          Bits near (t.width, t.height);
          for (const Band &b : bands)
            for (std::int64_t y = b.lo; y < b.hi && b.left > 0 && b.from > 0; y++)
              {
                if (spread.cancelled ())
                  return 0;
                for (std::int64_t x = 0; x < W; x++)
                  if (!painted.test ((std::size_t) x, (std::size_t) y))
                    {
                      const std::int64_t xa = std::max<std::int64_t> (x - after, 0);
                      const std::int64_t xb = std::min<std::int64_t> (x + before, W - 1);
                      const std::int64_t ya = std::max<std::int64_t> (y - after, 0);
                      const std::int64_t yb = std::min<std::int64_t> (y + before, H - 1);
                      for (std::int64_t r = ya; r <= yb; r++)
                        near.set_run ((std::size_t) xa, (std::size_t) xb,
                                      (std::size_t) r);
                    }
              }
          /* The same over the draws, a block of 128 x 128 of those of
           * the root's column and row a bit, looked at first: it stays in
           * the nearest cache; then blocks of 32 x 32.  The roots rise
           * with the draws, so a column's or a row's are a run of them. */
          std::vector<std::uint32_t> x_first (t.width, 32768), x_last (t.width, 0);
          std::vector<std::uint32_t> y_first (t.height, 32768), y_last (t.height, 0);
          for (std::uint32_t r = 0; r < 32768; r++)
            {
              x_first[(std::size_t) xs[r]] = std::min (x_first[(std::size_t) xs[r]], r);
              x_last[(std::size_t) xs[r]] = r;
              y_first[(std::size_t) ys[r]] = std::min (y_first[(std::size_t) ys[r]], r);
              y_last[(std::size_t) ys[r]] = r;
            }
          Bits near_draws (256, 256), near_fine (1024, 1024);
          for (std::int64_t y = 0; y < H; y++)
            if (spread.cancelled ())
              return 0;
            else if (y_first[(std::size_t) y] <= y_last[(std::size_t) y])
              for (std::int64_t x = 0; x < W; x++)
                if (x_first[(std::size_t) x] <= x_last[(std::size_t) x]
                    && near.test ((std::size_t) x, (std::size_t) y))
                  {
                    for (std::uint32_t by = y_first[(std::size_t) y] / 128;
                         by <= y_last[(std::size_t) y] / 128; by++)
                      near_draws.set_run (x_first[(std::size_t) x] / 128,
                                          x_last[(std::size_t) x] / 128, by);
                    for (std::uint32_t by = y_first[(std::size_t) y] / 32;
                         by <= y_last[(std::size_t) y] / 32; by++)
                      near_fine.set_run (x_first[(std::size_t) x] / 32,
                                         x_last[(std::size_t) x] / 32, by);
                  }
          /* A blade at or past a band's stop has painted every cell of
           * it there already, so any unpainted cell it reaches is one it
           * paints. */
          auto reaches = [&] (const Blade &blade) {
            bool hit = false;
            walk_blade (blade, thickness, W, 0, H,
                        [&] (std::size_t x, std::size_t y) {
                          hit = hit || !painted.test (x, y);
                        });
            return hit;
          };
          const std::int64_t last_segment = (upto + segment - 1) / segment;
          const std::int64_t lots = std::min<std::int64_t> (
            last_segment, 8 * (std::int64_t) pool.size ());
          struct Found
          {
            std::int64_t i;
            Blade blade;
          };
          std::vector<std::vector<Found>> found ((std::size_t) lots);
          std::vector<char> lot_failed ((std::size_t) lots, 0);
          qm::Workers::Batch looks;
          for (std::int64_t l = 0; l < lots; l++)
            pool.post (looks, [&, l] (gint) {
              try
                {
                  for (std::int64_t g = last_segment * l / lots;
                       g < last_segment * (l + 1) / lots; g++)
                    {
                      if (spread.cancelled ())
                        return;
                      const std::int64_t at = g * segment;
                      /* Forward, so the tape slides along in its room. */
                      qm::DrawsTape tape (starts[(std::size_t) g]);
                      for (std::int64_t first = at;
                           first < std::min (at + segment, upto); first += part)
                      {
                      const std::int64_t n = std::min (part, upto - first);
                      const std::uint32_t *w = tape.words (
                        (std::uint64_t) (3 * (first - at)), (std::size_t) (3 * n));
                      for (std::int64_t k = 0; k < n; k++)
                        {
                          const std::size_t dx = draw_at (w, 3 * k);
                          const std::size_t dy = draw_at (w, 3 * k + 1);
                          if (!near_draws.test (dx / 128, dy / 128)
                              || !near_fine.test (dx / 32, dy / 32)
                              || !near.test ((std::size_t) xs[dx],
                                             (std::size_t) ys[dy]))
                            continue;
                          const Blade blade = blade_of (w, k);
                          if (reaches (blade))
                            found[(std::size_t) l].push_back ({ first + k, blade });
                        }
                      }
                    }
                }
              catch (const std::bad_alloc &)
                {
                  lot_failed[(std::size_t) l] = 1;
                }
            });
          pool.wait (looks);
          if (spread.cancelled ())
            return 0;
          for (char f : lot_failed)
            if (f)
              return -1;

          /* Those found painted from the last back, a band a thread. */
          qm::Workers::Batch paints;
          for (const Band &band : bands)
            pool.post (paints, [&, b = &band] (gint) {
              for (std::int64_t l = lots; l-- > 0;)
                {
                  if (spread.cancelled ())
                    return;
                  const std::vector<Found> &lot = found[(std::size_t) l];
                  for (std::size_t j = lot.size (); j-- > 0;)
                    {
                      const Blade &blade = lot[j].blade;
                      const std::int64_t top = std::min ({ blade.y0, blade.y1, blade.y2 });
                      const std::int64_t bottom = (std::int64_t) std::max (
                        { blade.y0, blade.y1, blade.y2 }) + thickness - 1;
                      if (bottom < b->lo || top >= b->hi)
                        continue;
                      const typename Target::Value v
                        = t.value ((gint) lot[j].i);
                      walk_blade (blade, thickness, W, b->lo, b->hi,
                                  [&] (std::size_t x, std::size_t y) {
                                    if (painted.set (x, y))
                                      t.put (x, y, v);
                                  });
                    }
                }
            });
          pool.wait (paints);
          if (spread.cancelled ())
            return 0;
        }
      report (number / 2, number);
      stream = qm::DrawsJump (3 * (std::uint64_t) number).after (start);
      return 1;
    }
  catch (const std::bad_alloc &)
    {
      return -1;
    }
}

} /* namespace */

extern "C" {

gint
quillmoor_create_grass (Quillmoor_Canvas *mc, gfloat angle, gint number,
                        gint length, gint thickness, GArray *color_list,
                        Quillmoor_Progress PROGRESS)
{
  quillmoor_reseed ();
  return qm::create_grass (qm::legacy_draws (), qm::CellTarget (mc, color_list),
                           angle, number, length, thickness, PROGRESS);
}

} /* extern "C" */

namespace qm
{

template <typename Target>
gint
create_grass (Draws &from, const Target &t, gfloat angle, gint number,
              gint length, gint thickness, Progress PROGRESS,
              const Spread *spread)
{
  if (t.n_colors == 0)
    return 1;

  gfloat rad_angle = (gfloat) ((double) angle * 0.017453292519943295);
  gint progress_mod = qm::progress_interval (number);
  gint width_1  = (gint) (t.width - 1);
  gint height_1 = (gint) (t.height - 1);
  const Spread how = spread ? *spread : Spread ();
  /* A cancel is looked for every few thousand blades, or every few
   * million cells of them. */
  const std::int64_t blade_cells
    = std::max<std::int64_t> (((std::int64_t) length + 1)
                                * std::max (thickness, 1), 1);
  const gint look_every = (gint) std::max<std::int64_t> (
    1, std::min<std::int64_t> (4096, (1 << 22) / blade_cells));

  if (blades_lie_deep (t, number, length, thickness, how))
    {
      const gint done = paint_back_to_front (from, t, rad_angle, number, length,
                                             thickness, how, PROGRESS);
      if (done >= 0)
        return done;
      /* No memory for it: blade after blade from the same draws, over
       * what it painted (each cell it set is the last blade's there
       * already). */
    }

  /* On a pattern of single bytes larger than one band, blades of a
   * dialog's sizes are drawn first and painted band by band afterwards:
   * blade after blade over the whole pattern, nearly every run of cells
   * misses the cache. */
  const bool banded = std::is_same<Target, IndexTarget>::value
                      && t.cell != nullptr && number > 0
                      && (std::int64_t) t.height > band_rows (t.width)
                      && length <= band_rows_min && thickness > 0
                      && thickness <= band_rows_min;
  Owned<Blade> blades (banded ? g_try_new (Blade, (gsize) number) : nullptr);

  /* A copy of the stream, which the stores into cells cannot be taken to
   * change, put back after the last blade. */
  Draws d = from;
  for (gint i = 0; i < number; i++)
    {
      if (PROGRESS && i % progress_mod == 0)
        PROGRESS ((i * 0.33) / number);
      if (i % look_every == 0 && how.cancelled ())
        return 0;

      gint x0 = qm::random_between (0, width_1, d);
      gint y0 = qm::random_between (0, height_1, d);
      const Blade blade
        = blade_at (x0, y0, turn_of (qm::draw (d), length, rad_angle));
      const gint x1 = blade.x1, y1 = blade.y1, x2 = blade.x2, y2 = blade.y2;
      if (blades)
        blades.get ()[i] = blade;
      else if (t.cell != nullptr)
        {
          /* The cells of its runs: a run goes right of a steep stroke's
           * cells and below a flat one's. */
          const std::int64_t extra = std::max (thickness, 1) - 1;
          qm::place (t, std::min ({ x0, x1, x2 }), std::min ({ y0, y1, y2 }),
                     std::max ({ x0, x1, x2 }) + extra,
                     std::max ({ y0, y1, y2 }) + extra,
                     [&] (const auto &on, std::int64_t dx, std::int64_t dy) {
                       const Blade shifted
                         = { (gint) (x0 + dx), (gint) (y0 + dy),
                             (gint) (x1 + dx), (gint) (y1 + dy),
                             (gint) (x2 + dx), (gint) (y2 + dy) };
                       paint_blade (on, shifted, i, thickness, 0,
                                    (std::int64_t) on.height);
                     });
        }
    }
  from = d;

  if (blades && !paint_in_bands (t, blades.get (), number, thickness, how))
    {
      if (how.cancelled ())
        return 0;
      /* No memory for the bands: blade after blade after all. */
      for (gint i = 0; i < number; i++)
        {
          if (i % look_every == 0 && how.cancelled ())
            return 0;
          paint_blade (t, blades.get ()[i], i, thickness, 0,
                       (std::int64_t) t.height);
        }
    }

  return 1;
}

template gint create_grass (Draws &, const CellTarget &, gfloat, gint, gint,
                            gint, Progress, const Spread *);
template gint create_grass (Draws &, const IndexTarget &, gfloat, gint, gint,
                            gint, Progress, const Spread *);
template gint create_grass (Draws &, const TorusTarget &, gfloat, gint, gint,
                            gint, Progress, const Spread *);

} /* namespace qm */
