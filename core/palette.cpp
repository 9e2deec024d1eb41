/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Four colours taken from a picture: sampled pixels gathered into colour
 * bins, weighed by their alpha, the bins clustered by k-means in CIELAB,
 * and the four kept apart by a least CIEDE2000 difference. */
#include "palette_internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace qm
{
namespace
{

/* At most this many pixels are read: enough for a steady palette, few
 * enough for a photo in a few milliseconds. */
constexpr std::int64_t max_samples = 262144;

/* Five bits per channel.  A bin keeps the sums of its pixels, so a bin of
 * one colour gives that colour exactly. */
constexpr int bin_bits  = 5;
// 32768 bins. The index packs the top five bits of red, green and blue, so colours that differ
// only in their low three bits share a bin.
constexpr int bin_count = 1 << (3 * bin_bits);

// The size of the caller's palette array; the centres, the boxes and the filling of spare slots
// all count on it.
constexpr int colors = 4;
// Bounds the work when entries keep changing cluster; refine then hands back its latest assignment
// as it stands.
constexpr int max_rounds = 100;

/* The least CIEDE2000 difference between any two of the four colours: a
 * camouflage patch is seen from afar, where the just noticeable difference
 * (about 2) would blur them into one. */
constexpr double least_difference = 10.0;
/* A colour of the picture stands in for one too near the others only if
 * this share of the weighed pixels has it, not a stray pixel. */
constexpr double least_share = 0.002;

struct Lab
{
  double l, a, b;
};

// Left squared, since ranking centres needs no root and the k-means++ weights want the square;
// mean_distance takes the root itself.
double
distance2 (const Lab &p, const Lab &q)
{
  const double dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
  return dl * dl + da * da + db * db;
}

/* sRGB byte to linear light, once per byte value. */
const std::array<double, 256> &
linear_table ()
{
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t {};
    for (int v = 0; v < 256; v++)
      {
        const double c = v / 255.0;
        // Byte 10 is 0.0392 and takes the straight piece; byte 11 is 0.0431 and takes the power
        // curve.
        t[v] = c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
      }
    return t;
  }();
  return table;
}

double
lab_f (double t)
{
  // The two pieces meet at epsilon: the cube root of 216/24389 is 6/29, and (8 + 16) / 116 is 6/29
  // too, so there is no jump between dark and light colours.
  constexpr double epsilon = 216.0 / 24389.0, kappa = 24389.0 / 27.0;
  return t > epsilon ? std::cbrt (t) : (kappa * t + 16.0) / 116.0;
}

/* CIELAB under D65, the white of sRGB. */
Lab
to_lab (const Quillmoor_Color &c)
{
  const auto &lin = linear_table ();
  const double r = lin[c.red], g = lin[c.green], b = lin[c.blue];
  // Each row is divided by its own sum, the white point, so r = g = b = 1 gives x, y and z of
  // about 1, hence L near 100 with a and b near 0. Greys likewise land near a = b = 0.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const double fx = lab_f (x), fy = lab_f (y), fz = lab_f (z);
  return { 116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz) };
}

constexpr double pi = 3.14159265358979323846;

double
radians (double degrees)
{
  return degrees * pi / 180.0;
}

/* CIEDE2000, in Sharma, Wu and Dalal's formulation. */
double
delta_e2000 (const Lab &p, const Lab &q)
{
  const double c1 = std::hypot (p.a, p.b), c2 = std::hypot (q.a, q.b);
  const double cm7 = std::pow ((c1 + c2) / 2, 7);
  const double g = 0.5 * (1 - std::sqrt (cm7 / (cm7 + std::pow (25.0, 7))));
  const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
  const double c1p = std::hypot (a1, p.b), c2p = std::hypot (a2, q.b);
  auto hue = [] (double b, double a) {
    if (a == 0 && b == 0)
      return 0.0;
    const double h = std::atan2 (b, a) * 180.0 / pi;
    return h < 0 ? h + 360 : h;
  };
  const double h1 = hue (p.b, a1), h2 = hue (q.b, a2);
  const bool grey = c1p * c2p == 0;

  double dh = grey ? 0 : h2 - h1;
  if (dh > 180)
    dh -= 360;
  else if (dh < -180)
    dh += 360;
  const double dl = q.l - p.l, dc = c2p - c1p;
  const double dhh = 2 * std::sqrt (c1p * c2p) * std::sin (radians (dh / 2));

  double hm = h1 + h2;
  if (! grey)
    hm = std::fabs (h1 - h2) <= 180 ? hm / 2 : hm < 360 ? (hm + 360) / 2 : (hm - 360) / 2;
  const double lm = (p.l + q.l) / 2, cmp = (c1p + c2p) / 2;
  const double t = 1 - 0.17 * std::cos (radians (hm - 30)) + 0.24 * std::cos (radians (2 * hm))
                   + 0.32 * std::cos (radians (3 * hm + 6))
                   - 0.20 * std::cos (radians (4 * hm - 63));
  const double theta = 30 * std::exp (-std::pow ((hm - 275) / 25, 2));
  const double cmp7 = std::pow (cmp, 7);
  const double rc = 2 * std::sqrt (cmp7 / (cmp7 + std::pow (25.0, 7)));
  const double lm50 = (lm - 50) * (lm - 50);
  const double sl = 1 + 0.015 * lm50 / std::sqrt (20 + lm50);
  const double sc = 1 + 0.045 * cmp, sh = 1 + 0.015 * cmp * t;
  const double rt = -std::sin (radians (2 * theta)) * rc;
  const double l = dl / sl, c = dc / sc, h = dhh / sh;
  return std::sqrt (l * l + c * c + h * h + rt * c * h);
}

/* One occupied bin: its pixels' weight (255 for an opaque pixel) and
 * weighed channel sums, and their mean colour in CIELAB. */
struct Entry
{
  // At least 1, because gather drops empty bins; mean_color divides by it.
  std::uint64_t count;
  std::uint64_t sum[3];
  Lab lab;
};

Quillmoor_Color
mean_color (std::uint64_t count, const std::uint64_t sum[3])
{
  auto channel = [count] (std::uint64_t s) {
    // Half the count is added to round to nearest: a sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
    // A mean of bytes is at most 255, so the cast loses nothing.
    return (guchar) ((s + count / 2) / count);
  };
  return { channel (sum[0]), channel (sum[1]), channel (sum[2]) };
}

/* The bins of every step-th pixel in buffer order. */
std::vector<Entry>
gather (const guchar *buffer, guint bpp, std::int64_t pixels, std::int64_t step)
{
  std::vector<std::uint64_t> count (bin_count);
  std::vector<std::array<std::uint64_t, 3>> sum (bin_count);
  for (std::int64_t i = 0; i < pixels; i += step)
    {
      const guchar *p = buffer + i * bpp;
      const std::uint64_t weight = bpp == 4 ? p[3] : 255;
      if (weight == 0)
        continue;
      const int bin = ((p[0] >> (8 - bin_bits)) << (2 * bin_bits))
                      | ((p[1] >> (8 - bin_bits)) << bin_bits)
                      | (p[2] >> (8 - bin_bits));
      count[bin] += weight;
      sum[bin][0] += weight * p[0];
      sum[bin][1] += weight * p[1];
      sum[bin][2] += weight * p[2];
    }

  std::vector<Entry> entries;
  for (int bin = 0; bin < bin_count; bin++)
    if (count[bin] != 0)
      {
        Entry e { count[bin], { sum[bin][0], sum[bin][1], sum[bin][2] }, {} };
        e.lab = to_lab (mean_color (e.count, e.sum));
        entries.push_back (e);
      }
  return entries;
}

/* splitmix64: the k-means++ draws, of their own fixed seed so that the
 * palette neither depends on nor disturbs the pattern's draws. */
struct Splitmix
{
  std::uint64_t state = 0x5175696c6c6d6f72u;

  double
  next_unit ()
  {
    std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    z ^= z >> 31;
    // The top 53 bits fit a double exactly, so the result lies in [0, 1) and does not round up to
    // 1.
    return (double) (z >> 11) * 0x1.0p-53;
  }
};

/* The entry a draw in [0, 1) picks when entry i weighs weights[i]. */
std::size_t
pick (const std::vector<double> &weights, double unit)
{
  // Walks the weights, taking each off the target until it falls inside one. With weights 2, 0, 6
  // and unit 0.5 the target is 4; entry 0 leaves 2, entry 1 is skipped, and 2 < 6 picks entry 2.
  const double total = std::accumulate (weights.begin (), weights.end (), 0.0);
  double target = unit * total;
  std::size_t last = 0;
  for (std::size_t i = 0; i < weights.size (); i++)
    {
      if (weights[i] <= 0)
        continue;
      last = i;
      if (target < weights[i])
        return i;
      target -= weights[i];
    }
  // Reached when rounding leaves the target just past the end: the last entry with a positive
  // weight, or 0 if there was none.
  return last;
}

// k-means++ seeding: the first centre is picked by pixel count, each later one by count times
// squared distance to the nearest centre so far. An entry already chosen weighs 0 and is passed
// over, so common colours far from the present centres are favoured. The caller makes sure there
// are at least four entries.
std::array<Lab, colors>
start_plus_plus (const std::vector<Entry> &entries)
{
  Splitmix draws;
  std::vector<double> weights (entries.size ());
  for (std::size_t i = 0; i < entries.size (); i++)
    weights[i] = (double) entries[i].count;

  std::array<Lab, colors> centres {};
  centres[0] = entries[pick (weights, draws.next_unit ())].lab;
  for (int k = 1; k < colors; k++)
    {
      for (std::size_t i = 0; i < entries.size (); i++)
        {
          double nearest = distance2 (entries[i].lab, centres[0]);
          for (int j = 1; j < k; j++)
            nearest = std::min (nearest, distance2 (entries[i].lab, centres[j]));
          weights[i] = (double) entries[i].count * nearest;
        }
      centres[k] = entries[pick (weights, draws.next_unit ())].lab;
    }
  return centres;
}

double
axis (const Lab &p, int a)
{
  return a == 0 ? p.l : a == 1 ? p.a : p.b;
}

// Starts with one box of all entries and splits until there are four, whose means are the centres.
// With at least four entries and fewer than four boxes, some box holds two or more, so there is
// one to split.
std::array<Lab, colors>
start_median_cut (const std::vector<Entry> &entries)
{
  struct Box
  {
    // A half-open range of positions in order, not of entry indices.
    std::size_t begin, end;
    Lab mean;
    // Count-weighted squared deviation from the mean, summed over the three axes; widest is the
    // axis that adds the most to it.
    double error;
    int widest;
  };
  std::vector<std::size_t> order (entries.size ());
  std::iota (order.begin (), order.end (), 0);

  // The range must not be empty, as the sums are divided by its pixel count. Both sides of every
  // cut keep at least one entry for this reason.
  auto measure = [&] (std::size_t begin, std::size_t end) {
    double w = 0, m[3] = { 0, 0, 0 };
    for (std::size_t i = begin; i < end; i++)
      {
        const Entry &e = entries[order[i]];
        w += (double) e.count;
        for (int a = 0; a < 3; a++)
          m[a] += (double) e.count * axis (e.lab, a);
      }
    for (double &v : m)
      v /= w;
    double spread[3] = { 0, 0, 0 };
    for (std::size_t i = begin; i < end; i++)
      {
        const Entry &e = entries[order[i]];
        for (int a = 0; a < 3; a++)
          {
            const double d = axis (e.lab, a) - m[a];
            spread[a] += (double) e.count * d * d;
          }
      }
    const int widest = (int) (std::max_element (spread, spread + 3) - spread);
    return Box { begin, end, { m[0], m[1], m[2] },
                 spread[0] + spread[1] + spread[2], widest };
  };

  std::vector<Box> boxes { measure (0, entries.size ()) };
  while (boxes.size () < (std::size_t) colors)
    {
      /* The box of most error that can still be split. */
      std::size_t worst = boxes.size ();
      for (std::size_t b = 0; b < boxes.size (); b++)
        if (boxes[b].end - boxes[b].begin > 1
            && (worst == boxes.size () || boxes[b].error > boxes[worst].error))
          worst = b;
      // A copy, because boxes[worst] is overwritten below while box.end is still needed for the
      // second half.
      const Box box = boxes[worst];
      const int a = box.widest;
      // Only this box's stretch of order is rearranged, so the ranges of the other boxes still
      // name the same entries.
      std::stable_sort (order.begin () + box.begin, order.begin () + box.end,
                        [&] (std::size_t p, std::size_t q) {
                          return axis (entries[p].lab, a) < axis (entries[q].lab, a);
                        });
      double total = 0;
      for (std::size_t i = box.begin; i < box.end; i++)
        total += (double) entries[order[i]].count;
      double below = 0;
      std::size_t cut = box.begin + 1;
      // Cuts where half the pixels are reached, but stops one short of the end so the upper part
      // is not empty. Counts 5, 1, 1 cut after the first entry (10 >= 7); counts 1, 1, 10 do not
      // reach half and cut after the second.
      for (std::size_t i = box.begin; i < box.end - 1; i++)
        {
          below += (double) entries[order[i]].count;
          cut = i + 1;
          if (below * 2 >= total)
            break;
        }
      boxes[worst] = measure (box.begin, cut);
      boxes.push_back (measure (cut, box.end));
    }

  std::array<Lab, colors> centres {};
  for (int k = 0; k < colors; k++)
    centres[k] = boxes[k].mean;
  return centres;
}

int
nearest_centre (const Lab &p, const std::array<Lab, colors> &centres)
{
  int best = 0;
  double best_d = distance2 (p, centres[0]);
  for (int k = 1; k < colors; k++)
    {
      const double d = distance2 (p, centres[k]);
      // Strictly less, so a tie goes to the lower index and an entry between two equal centres
      // does not flip from round to round.
      if (d < best_d)
        {
          best = k;
          best_d = d;
        }
    }
  return best;
}

/* Lloyd's rounds until no entry changes cluster; a cluster left empty keeps
 * its centre.  The cluster of each entry. */
std::vector<int>
refine (const std::vector<Entry> &entries, std::array<Lab, colors> centres)
{
  // No cluster has the number -1, so the first round counts as a change and the centres are moved
  // at least once.
  std::vector<int> cluster (entries.size (), -1);
  for (int round = 0; round < max_rounds; round++)
    {
      bool changed = false;
      for (std::size_t i = 0; i < entries.size (); i++)
        {
          const int k = nearest_centre (entries[i].lab, centres);
          changed |= k != cluster[i];
          cluster[i] = k;
        }
      // The same assignment would give the same means, so further rounds could change nothing.
      if (!changed)
        break;
      double w[colors] = {};
      Lab sum[colors] = {};
      for (std::size_t i = 0; i < entries.size (); i++)
        {
          const double c = (double) entries[i].count;
          const int k = cluster[i];
          w[k] += c;
          sum[k].l += c * entries[i].lab.l;
          sum[k].a += c * entries[i].lab.a;
          sum[k].b += c * entries[i].lab.b;
        }
      for (int k = 0; k < colors; k++)
        if (w[k] > 0)
          centres[k] = { sum[k].l / w[k], sum[k].a / w[k], sum[k].b / w[k] };
    }
  return cluster;
}

// A palette candidate. lab is worked out from the rounded bytes in color, so distances are
// measured to the colour actually handed out.
struct Found
{
  Quillmoor_Color color;
  std::uint64_t count;
  Lab lab;
};

/* Most pixels first; ties by the bytes, so the order is always the same. */
void
order_by_count (std::vector<Found> &found)
{
  auto key = [] (const Quillmoor_Color &c) {
    return (c.red << 16) | (c.green << 8) | c.blue;
  };
  std::stable_sort (found.begin (), found.end (),
                    [&] (const Found &p, const Found &q) {
                      if (p.count != q.count)
                        return p.count > q.count;
                      return key (p.color) < key (q.color);
                    });
}

/* The four colours of a clustering from the given start, in palette
 * order. */
std::vector<Found>
cluster_palette (const std::vector<Entry> &entries, PaletteStart start)
{
  std::vector<Found> found;
  // Both starts need at least four entries; with fewer, each bin simply becomes a colour of its
  // own.
  if (entries.size () >= (std::size_t) colors)
    {
      const std::vector<int> cluster
        = refine (entries, start == PaletteStart::median_cut
                             ? start_median_cut (entries)
                             : start_plus_plus (entries));
      // The colours are averaged from the bins' byte sums, not converted back from the CIELAB
      // centres, so a cluster of one flat colour returns it exactly.
      std::uint64_t count[colors] = {};
      std::uint64_t sum[colors][3] = {};
      for (std::size_t i = 0; i < entries.size (); i++)
        {
          const int k = cluster[i];
          count[k] += entries[i].count;
          for (int c = 0; c < 3; c++)
            sum[k][c] += entries[i].sum[c];
        }
      // A cluster can end up empty; it is dropped here and its slot filled below.
      for (int k = 0; k < colors; k++)
        if (count[k] != 0)
          {
            const Quillmoor_Color c = mean_color (count[k], sum[k]);
            found.push_back ({ c, count[k], to_lab (c) });
          }
    }
  else
    for (const Entry &e : entries)
      {
        const Quillmoor_Color c = mean_color (e.count, e.sum);
        found.push_back ({ c, e.count, to_lab (c) });
      }

  /* The background is the most common; fewer colours than slots: the
   * pattern slots cycle through the others, most common first.  Then the
   * pattern colours go lightest first. */
  order_by_count (found);
  // With three colours, slot 3 takes found[1 + 2 % 2], the second most common. A single colour is
  // handled apart, as the remainder would divide by zero. The count is fixed before the loop
  // because found grows in it.
  const std::size_t distinct = found.size ();
  for (std::size_t k = distinct; k < (std::size_t) colors; k++)
    found.push_back (distinct == 1 ? found[0]
                                   : found[1 + (k - 1) % (distinct - 1)]);
  // Slot 0, the background, stays out of the sort. Sorting after the filling puts repeated colours
  // side by side, and equal lightness keeps the order by count.
  std::stable_sort (found.begin () + 1, found.end (),
                    [] (const Found &p, const Found &q) {
                      return p.lab.l > q.lab.l;
                    });
  return found;
}

double
nearest_difference (const Lab &p, const std::vector<Found> &chosen)
{
  double nearest = HUGE_VAL;
  for (const Found &c : chosen)
    nearest = std::min (nearest, delta_e2000 (p, c.lab));
  return nearest;
}

/* colour moved by t (0 to 1) of the way to white, or with darker, to black. */
Quillmoor_Color
toward (const Quillmoor_Color &c, double t, bool darker)
{
  auto move = [t, darker] (guchar v) {
    return (guchar) std::lround (darker ? v * (1 - t) : v + (255 - v) * t);
  };
  return { move (c.red), move (c.green), move (c.blue) };
}

/* The four colours kept at least least_difference apart, the background
 * and the more common first.  A colour too near those kept gives way to
 * the picture's most common colour far enough from them, or, when the
 * picture has none (a nearly uniform meadow), to itself lightened or
 * darkened by the least that is enough.  Then the pattern colours go
 * lightest first again. */
std::vector<Found>
kept_apart (std::vector<Found> found, const std::vector<Entry> &entries)
{
  std::uint64_t total = 0;
  for (const Entry &e : entries)
    total += e.count;
  std::vector<const Entry *> common;
  for (const Entry &e : entries)
    if ((double) e.count >= least_share * (double) total)
      common.push_back (&e);
  std::stable_sort (common.begin (), common.end (), [] (const Entry *p, const Entry *q) {
    return p->count > q->count;
  });

  order_by_count (found);
  std::vector<Found> chosen { found[0] };
  for (int k = 1; k < colors; k++)
    {
      const Found &wanted = found[k];
      if (nearest_difference (wanted.lab, chosen) >= least_difference)
        {
          chosen.push_back (wanted);
          continue;
        }
      const Entry *other = nullptr;
      for (const Entry *e : common)
        if (nearest_difference (e->lab, chosen) >= least_difference)
          {
            other = e;
            break;
          }
      if (other)
        {
          const Quillmoor_Color c = mean_color (other->count, other->sum);
          chosen.push_back ({ c, other->count, to_lab (c) });
          continue;
        }
      /* The least move of the two that is enough; the farthest reached
       * when neither is (only for colours crowded at white or black). */
      Found best = wanted;
      double best_difference = -1;
      for (int step = 1; step <= 100 && best_difference < least_difference; step++)
        for (const bool darker : { false, true })
          {
            const Quillmoor_Color c = toward (wanted.color, step / 100.0, darker);
            const Lab lab = to_lab (c);
            const double d = nearest_difference (lab, chosen);
            if (d > best_difference && best_difference < least_difference)
              {
                best = { c, wanted.count, lab };
                best_difference = d;
              }
          }
      chosen.push_back (best);
    }
  std::stable_sort (chosen.begin () + 1, chosen.end (),
                    [] (const Found &p, const Found &q) { return p.lab.l > q.lab.l; });
  return chosen;
}

/* The mean distance from the entries' pixels to their nearest colour. */
double
mean_distance (const std::vector<Entry> &entries, const std::vector<Found> &found)
{
  // Reads four colours, which cluster_palette's filling guarantees, and needs at least one entry
  // for the final division. Each bin stands for its pixels by its mean colour, weighted by count.
  double total = 0, weight = 0;
  for (const Entry &e : entries)
    {
      double nearest = distance2 (e.lab, found[0].lab);
      for (int k = 1; k < colors; k++)
        nearest = std::min (nearest, distance2 (e.lab, found[k].lab));
      total += (double) e.count * std::sqrt (nearest);
      weight += (double) e.count;
    }
  return total / weight;
}

} // namespace

gint
palette_from_pixels (const guchar *buffer, guint bpp, gint width, gint height,
                     PaletteStart start, Quillmoor_Color palette[4],
                     double *match)
{
  if (buffer == nullptr || (bpp != 3 && bpp != 4) || width <= 0 || height <= 0)
    return 0;
  const std::int64_t pixels = (std::int64_t) width * height;
  const std::int64_t step
    = std::max<std::int64_t> (1, (pixels + max_samples - 1) / max_samples);
  std::vector<Entry> entries = gather (buffer, bpp, pixels, step);
  /* Opaque pixels all between the samples: read them all. */
  if (entries.empty () && step > 1)
    entries = gather (buffer, bpp, pixels, 1);
  if (entries.empty ())
    return 0;

  std::vector<Found> found;
  double distance;
  if (start == PaletteStart::better_of_both)
    {
      found = cluster_palette (entries, PaletteStart::kmeans_plus_plus);
      distance = mean_distance (entries, found);
      std::vector<Found> other = cluster_palette (entries, PaletteStart::median_cut);
      const double other_distance = mean_distance (entries, other);
      if (other_distance < distance)
        {
          found = std::move (other);
          distance = other_distance;
        }
    }
  else
    {
      found = cluster_palette (entries, start);
      distance = mean_distance (entries, found);
    }

  if (match != nullptr)
    *match = distance;
  found = kept_apart (std::move (found), entries);
  for (int k = 0; k < colors; k++)
    palette[k] = found[k].color;
  return 1;
}

} // namespace qm

gint
quillmoor_palette_from_pixels (const guchar *buffer, guint bpp, gint width,
                               gint height, Quillmoor_Color palette[4])
{
  return qm::palette_from_pixels (buffer, bpp, width, height,
                                  qm::PaletteStart::better_of_both, palette,
                                  nullptr);
}
