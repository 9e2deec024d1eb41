/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The library's fast paths against the literal procedures: same pixels, same
 * progress calls, same number of draws. */
#include "reference.h"
#include "reference_shapes.h"
#include "support.h"
#include "back_to_front.h"
#include "generators.h"
#include "line_walk.h"
#include "paint.h"
#include "stamp.h"
#include "targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

using qt::Canvas;

const Quillmoor_Color background = { 102, 51, 0 };

using Generator = gint (*) (Quillmoor_Canvas *, gint, gint, GArray *,
                            Quillmoor_Progress);

struct Run
{
  gint result;
  std::vector<Quillmoor_Color> pixels;
  std::vector<double> progress;
  int next_draw;   /* the generator's state afterwards */
};

Run
run (Generator generate, guint seed, gint width, gint height, gint number,
     gint size)
{
  qt::Array colors = qt::palette ();
  Canvas mc (width, height, background);
  quillmoor_fix_seed (seed);
  qt::progress_calls ().clear ();
  Run r;
  r.result = generate (mc.get (), number, size, colors.get (),
                       qt::record_progress);
  r.next_draw = qt::next_draw ();
  r.pixels = mc.pixels ();
  r.progress = qt::progress_calls ();
  return r;
}

void
expect_same (const Run &fast, const Run &slow)
{
  EXPECT_EQ (fast.result, slow.result);
  EXPECT_EQ (fast.next_draw, slow.next_draw) << "a different number of draws";
  EXPECT_EQ (fast.progress, slow.progress);
  ASSERT_EQ (fast.pixels.size (), slow.pixels.size ());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < fast.pixels.size (); i++)
    differ += !qt::operator== (fast.pixels[i], slow.pixels[i]);
  EXPECT_EQ (differ, 0u) << "pixels differ";
}

struct PipelineCase
{
  gint size, width, height, number, seeds;
};

/* Sides around the smallest sprawl stamp and the dialogs' limits, a stamp
 * far larger than the canvas, and canvases narrower than a stamp. */
const PipelineCase blob_cases[] = {
  { 1, 40, 30, 200, 3 },   { 2, 40, 30, 200, 3 },   { 3, 40, 30, 300, 4 },
  { 5, 37, 23, 300, 4 },   { 39, 120, 90, 60, 5 },  { 40, 120, 90, 60, 5 },
  { 41, 120, 90, 60, 5 },  { 63, 150, 120, 40, 3 }, { 64, 150, 120, 40, 3 },
  { 65, 150, 120, 40, 3 }, { 100, 200, 150, 30, 4 }, { 1000, 64, 48, 3, 2 },
  { 40, 7, 5, 40, 3 },     { 12, 1, 30, 50, 3 },
};

const PipelineCase sprawl_cases[] = {
  { 5, 120, 90, 60, 5 },   { 39, 120, 90, 60, 5 },  { 40, 120, 90, 60, 5 },
  { 41, 120, 90, 60, 5 },  { 63, 150, 120, 40, 3 }, { 64, 150, 120, 40, 3 },
  { 65, 150, 120, 40, 3 }, { 100, 200, 150, 30, 4 }, { 1000, 64, 48, 2, 2 },
  { 50, 7, 5, 40, 3 },     { 40, 30, 1, 50, 3 },
};

TEST (FastPaths, BlobPipelineMatchesTheLiteralOne)
{
  for (const PipelineCase &c : blob_cases)
    for (gint s = 1; s <= c.seeds; s++)
      {
        SCOPED_TRACE (testing::Message () << "size " << c.size << " on "
                                          << c.width << " x " << c.height
                                          << " seed " << s);
        expect_same (run (quillmoor_create_blobs, 100 + s, c.width, c.height,
                          c.number, c.size),
                     run (ref::create_blobs, 100 + s, c.width, c.height,
                          c.number, c.size));
      }
}

TEST (FastPaths, SprawlPipelineMatchesTheLiteralOne)
{
  for (const PipelineCase &c : sprawl_cases)
    for (gint s = 1; s <= c.seeds; s++)
      {
        SCOPED_TRACE (testing::Message () << "size " << c.size << " on "
                                          << c.width << " x " << c.height
                                          << " seed " << s);
        expect_same (run (quillmoor_create_sprawls, 200 + s, c.width,
                          c.height, c.number, c.size),
                     run (ref::create_sprawls, 200 + s, c.width, c.height,
                          c.number, c.size));
      }
}

/* The library's generators with the depth asked of shapes painted back to
 * front as a test sets it. */
qm::Spread depth_asked;

gint
sprawls_at_depth (Quillmoor_Canvas *mc, gint number, gint size, GArray *colors,
                  Quillmoor_Progress progress)
{
  quillmoor_reseed ();
  return qm::create_sprawls (qm::legacy_draws (), qm::CellTarget (mc, colors),
                             number, size, progress, &depth_asked);
}

gint
blobs_at_depth (Quillmoor_Canvas *mc, gint number, gint size, GArray *colors,
                Quillmoor_Progress progress)
{
  quillmoor_reseed ();
  return qm::create_blobs (qm::legacy_draws (), qm::CellTarget (mc, colors),
                           number, size, progress, &depth_asked);
}

/* Shapes that lie deep are painted from the last back to the first, and
 * only those not hidden by later ones are built: canvases covered many
 * times over, narrow ones, one of a single row, and with the depth asked
 * for lowered to 0, shallow ones whose cells are not all covered, so that
 * every shape is looked at.  Canvases too narrow for it are painted in
 * order. */
TEST (FastPaths, ShapesPaintedBackToFrontMatchTheLiteralOnes)
{
  const struct
  {
    bool sprawl;
    gint size, width, height, number, seeds;
    double depth;
  } cases[] = {
    { true, 5, 97, 61, 3000, 3, qm::Spread ().deep_shapes },
    { true, 30, 80, 50, 2000, 2, qm::Spread ().deep_shapes },
    { true, 64, 70, 90, 2000, 2, qm::Spread ().deep_shapes },
    { true, 5, 13, 300, 3000, 2, qm::Spread ().deep_shapes },
    { true, 5, 300, 2, 800, 2, qm::Spread ().deep_shapes },
    { true, 5, 16, 1, 50, 2, qm::Spread ().deep_shapes },
    { true, 5, 97, 61, 300, 3, 0 },
    { true, 50, 120, 40, 200, 2, 0 },
    { false, 3, 97, 61, 60000, 3, qm::Spread ().deep_shapes },
    { false, 7, 40, 30, 8000, 2, qm::Spread ().deep_shapes },
    { false, 64, 90, 70, 13000, 2, qm::Spread ().deep_shapes },
    { false, 3, 12, 400, 60000, 2, qm::Spread ().deep_shapes },
    { false, 5, 97, 61, 12000, 2, 0 },
  };
  for (const auto &c : cases)
    {
      depth_asked.deep_shapes = c.depth;
      const gint side = c.sprawl ? std::max (c.size, 40) : c.size;
      /* The painting these cases are for. */
      guint8 cell = 0;
      ASSERT_TRUE (qm::shapes_lie_deep (
        qm::IndexTarget { &cell, (std::size_t) c.width, (std::size_t) c.height },
        c.number, side, depth_asked, c.sprawl ? qm::sprawl_depth : qm::blob_depth));
      for (gint s = 1; s <= c.seeds; s++)
        {
          SCOPED_TRACE (testing::Message ()
                        << c.number << (c.sprawl ? " sprawls" : " blobs")
                        << " of size " << c.size << " on " << c.width << " x "
                        << c.height << " seed " << s);
          expect_same (run (c.sprawl ? sprawls_at_depth : blobs_at_depth,
                            300 + s, c.width, c.height, c.number, c.size),
                       run (c.sprawl ? ref::create_sprawls : ref::create_blobs,
                            300 + s, c.width, c.height, c.number, c.size));
        }
    }
  /* Below 12 cells a row, what is painted would take more than two bytes
   * a cell. */
  guint8 cell = 0;
  for (gint width : { 1, 11, 12 })
    EXPECT_EQ (qm::shapes_lie_deep (qm::IndexTarget { &cell, (std::size_t) width,
                                                      1000 },
                                    1000000, 40, qm::Spread (),
                                    qm::sprawl_depth),
               width >= 12)
      << width;
}

/* The stamps themselves, every cell.  Non-square stamps put blob vertices
 * and sprawl outlines off the stamp, so outlines are clipped open and the
 * outside falls into parts the corner cannot reach. */
TEST (FastPaths, StampsMatchTheLiteralOnes)
{
  const gint shapes[][2] = {
    { 1, 1 },  { 2, 2 },   { 3, 3 },   { 4, 4 },   { 5, 5 },    { 6, 6 },
    { 9, 9 },  { 39, 39 }, { 40, 40 }, { 41, 41 }, { 100, 100 }, { 10, 40 },
    { 40, 10 }, { 3, 50 }, { 60, 7 },  { 45, 80 }, { 80, 45 },   { 1, 60 },
  };
  for (const auto &shape : shapes)
    for (guint seed = 1; seed <= 40; seed++)
      {
        const gint w = shape[0], h = shape[1];
        SCOPED_TRACE (testing::Message () << w << " x " << h << " seed "
                                          << seed);
        Canvas fast (w, h, qt::green), slow (w, h, qt::green);
        quillmoor_fix_seed (seed);
        quillmoor_reseed ();
        EXPECT_EQ (quillmoor_draw_blob (fast.get ()), 1);
        int fast_next = qt::next_draw ();
        quillmoor_reseed ();
        ref::draw_blob (slow.get ());
        EXPECT_EQ (fast_next, qt::next_draw ());
        ASSERT_TRUE (fast.same_pixels (slow)) << "blob";

        /* The sprawl's outline needs a length of 0 or more and runs of at
         * least one entry; the generator's smallest stamp, 40, has both. */
        if (w < 14 || w - 2 * (h / 4) - 2 < 0)
          continue;
        quillmoor_reseed ();
        quillmoor_draw_sprawl (fast.get ());
        fast_next = qt::next_draw ();
        quillmoor_reseed ();
        ref::draw_sprawl (slow.get ());
        EXPECT_EQ (fast_next, qt::next_draw ());
        ASSERT_TRUE (fast.same_pixels (slow)) << "sprawl";
      }
}

/* Random closed polygons on a w x h stamp: random vertices, some off the
 * stamp, and rectangles along the edges -- outlines clipped open, boxes
 * whose sides are solid outline, and outside parts the corner cannot
 * reach. */
std::vector<Quillmoor_Point>
random_polygon (int n, gint w, gint h)
{
  std::vector<Quillmoor_Point> polygon;
  if (n % 3 == 0)
    {
      gint x0 = rand () % (w + 2) - 1, y0 = rand () % (h + 2) - 1;
      gint x1 = x0 + rand () % (w + 1), y1 = y0 + rand () % (h + 1);
      polygon = { { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 } };
    }
  else
    for (int k = 1 + rand () % 9; k > 0; k--)
      polygon.push_back ({ rand () % (w + 8) - 4, rand () % (h + 8) - 4 });
  return polygon;
}

/* The literal outline of a polygon. */
void
literal_outline (Canvas &slow, const std::vector<Quillmoor_Point> &polygon)
{
  const std::size_t last = polygon.size () - 1;
  ref::draw_line (polygon[last].x, polygon[last].y, polygon[0].x,
                  polygon[0].y, 1, slow.get (), &qt::red);
  for (std::size_t k = 1; k < polygon.size (); k++)
    ref::draw_line (polygon[k - 1].x, polygon[k - 1].y, polygon[k].x,
                    polygon[k].y, 1, slow.get (), &qt::red);
}

/* The literal outline and fill of a polygon on a black canvas. */
void
literal_stamp (Canvas &slow, const std::vector<Quillmoor_Point> &polygon)
{
  literal_outline (slow, polygon);
  ref::flood_list (slow.get (), 0, 0, &qt::red, &qt::white);
}

/* Stamps the filled stamp at a random place of a random canvas, both ways,
 * as colours and as indices. */
template <typename Stamp>
void
expect_same_stamping (const Stamp &fast, Canvas &slow, gint w, gint h)
{
  const gint mw = 1 + rand () % (w + 30), mh = 1 + rand () % (h + 30);
  const gint x = rand () % (mw + w + 20) - w / 2 - 10;
  const gint y = rand () % (mh + h + 20) - h / 2 - 10;
  Canvas fast_mc (mw, mh, background), slow_mc (mw, mh, background);
  qm::stamp (fast, qm::CellTarget (fast_mc.get (), &qt::green, 1), x, y,
             qt::green);
  ref::copy_blob (slow.get (), slow_mc.get (), x, y, &qt::green);
  ASSERT_TRUE (fast_mc.same_pixels (slow_mc)) << "stamped at (" << x << ", "
                                              << y << ") on " << mw << " x "
                                              << mh;

  std::vector<guint8> indices ((std::size_t) mw * mh, 0);
  qm::stamp (fast, qm::IndexTarget { indices.data (), (std::size_t) mw,
                                     (std::size_t) mh },
             x, y, 2);
  const std::vector<Quillmoor_Color> painted = slow_mc.pixels ();
  for (std::size_t i = 0; i < indices.size (); i++)
    ASSERT_EQ (indices[i], qt::operator== (painted[i], qt::green) ? 2 : 0)
      << "index " << i << " stamped at (" << x << ", " << y << ")";
}

TEST (FastPaths, MaskFillAndStampMatchTheCanvasOnes)
{
  srand (29);
  for (int n = 0; n < 3000; n++)
    {
      const gint w = 1 + rand () % 24, h = 1 + rand () % 24;
      const std::vector<Quillmoor_Point> polygon = random_polygon (n, w, h);
      SCOPED_TRACE (testing::Message () << "case " << n << ": " << w << " x "
                                        << h << ", " << polygon.size ()
                                        << " vertices");

      Canvas fast (w, h, qt::green), slow (w, h, qt::black);
      qm::StampMask mask (w, h);
      qm::mask_polygon (mask, polygon.data (), polygon.size ());
      ASSERT_TRUE (qm::mask_fill_outside (mask));
      qm::mask_to_canvas (mask, fast.get ());
      literal_stamp (slow, polygon);
      ASSERT_TRUE (fast.same_pixels (slow)) << "stamp";
      expect_same_stamping (mask, slow, w, h);

      /* A reused mask starts black again. */
      mask.reset ();
      EXPECT_TRUE (mask.box_empty ());
      for (guint8 cell : mask.m)
        ASSERT_EQ (cell, qm::StampMask::inside);
    }
}

/* The bits of the word-per-row stamp against the literal outline and fill
 * of the same polygons. */
void
expect_bits_like_canvas (const qm::BitStamp &bits, Canvas &slow, gint w, gint h)
{
  const std::vector<Quillmoor_Color> cells = slow.pixels ();
  for (gint y = 0; y < h; y++)
    for (gint x = 0; x < w; x++)
      {
        const Quillmoor_Color &c = cells[(std::size_t) y * w + x];
        const bool wall = bits.wall[y] >> x & 1;
        /* Rows outside in_lo to in_hi hold nothing to stamp. */
        const bool inside = y >= bits.in_lo && y <= bits.in_hi
                            && (bits.inside[y] >> x & 1);
        ASSERT_EQ (wall, qt::operator== (c, qt::red)) << x << ", " << y;
        ASSERT_EQ (inside, qt::operator== (c, qt::black)) << x << ", " << y;
      }
}

/* The fill seeds each row from the columns no outline touches when the
 * rows above the outline are open: outlines clear of both sides, touching
 * either side, reaching the top row, and with an untouched column between
 * two of them, whose pockets open only upwards or downwards. */
TEST (FastPaths, BitStampFillSeedsRowsFromUntouchedColumns)
{
  using Polygon = std::vector<Quillmoor_Point>;
  const struct
  {
    gint side;
    std::vector<Polygon> polygons;
  } cases[] = {
    /* A cup open at the top, a cup open at the bottom, clear of both
     * sides. */
    { 40, { { { 5, 3 }, { 5, 30 }, { 30, 30 }, { 30, 3 }, { 25, 3 },
              { 25, 25 }, { 10, 25 }, { 10, 3 } } } },
    { 40, { { { 5, 30 }, { 5, 3 }, { 30, 3 }, { 30, 30 }, { 25, 30 },
              { 25, 8 }, { 10, 8 }, { 10, 30 } } } },
    /* Against the left edge, the right edge, both, and the top row. */
    { 40, { { { 0, 4 }, { 20, 4 }, { 20, 20 }, { 0, 20 } } } },
    { 40, { { { 10, 4 }, { 39, 4 }, { 39, 20 }, { 10, 20 } } } },
    { 64, { { { 0, 4 }, { 63, 4 }, { 63, 20 }, { 0, 20 } } } },
    { 64, { { { 1, 4 }, { 63, 4 }, { 63, 40 }, { 40, 9 }, { 1, 40 } } } },
    { 40, { { { 6, 0 }, { 20, 0 }, { 20, 20 }, { 6, 20 } } } },
    /* Two rings with untouched columns between them and beside them. */
    { 40, { { { 3, 3 }, { 12, 3 }, { 12, 12 }, { 3, 12 } },
            { { 20, 6 }, { 33, 6 }, { 33, 30 }, { 20, 30 } } } },
    /* A ring in a ring, and a ring split by a wall from top to bottom. */
    { 40, { { { 2, 2 }, { 37, 2 }, { 37, 37 }, { 2, 37 } },
            { { 10, 10 }, { 20, 10 }, { 20, 20 }, { 10, 20 } } } },
    { 40, { { { 2, 2 }, { 30, 2 }, { 30, 30 }, { 2, 30 } },
            { { 16, 0 }, { 16, 39 } } } },
  };
  for (const auto &c : cases)
    {
      qm::BitStamp bits (c.side, c.side);
      Canvas slow (c.side, c.side, qt::black);
      for (const Polygon &polygon : c.polygons)
        {
          qm::bits_polygon (bits, polygon.data (), polygon.size ());
          literal_outline (slow, polygon);
        }
      ref::flood_list (slow.get (), 0, 0, &qt::red, &qt::white);
      qm::bits_fill_outside (bits);
      SCOPED_TRACE (testing::Message () << c.side << " a side, first vertex ("
                                        << c.polygons[0][0].x << ", "
                                        << c.polygons[0][0].y << ")");
      expect_bits_like_canvas (bits, slow, c.side, c.side);
    }
}

/* The word-per-row stamp up to its largest side, reused from polygon to
 * polygon as the generators reuse it. */
TEST (FastPaths, BitStampFillAndStampMatchTheCanvasOnes)
{
  srand (31);
  for (gint side : { 1, 2, 3, 7, 31, 40, 50, 63, 64 })
    {
      qm::BitStamp bits (side, side);
      for (int n = 0; n < 400; n++)
        {
          const gint w = side, h = side;
          const std::vector<Quillmoor_Point> polygon = random_polygon (n, w, h);
          SCOPED_TRACE (testing::Message () << "case " << n << ": " << w
                                            << " x " << h << ", "
                                            << polygon.size () << " vertices");
          Canvas slow (w, h, qt::black);
          literal_stamp (slow, polygon);

          bits.reset ();
          qm::bits_polygon (bits, polygon.data (), polygon.size ());
          qm::bits_fill_outside (bits);
          expect_bits_like_canvas (bits, slow, w, h);
          expect_same_stamping (bits, slow, w, h);
        }
    }
}

/* Outlines that wind: a spiral of nested rings opened in turn at the top
 * and the bottom needs many sweeps to reach its middle. */
TEST (FastPaths, BitStampFillFollowsAWindingPath)
{
  for (gint side : { 20, 41, 64 })
    {
      std::vector<Quillmoor_Point> walls;
      Canvas slow (side, side, qt::black);
      qm::BitStamp bits (side, side);
      for (gint r = 1, k = 0; 2 * r < side - 2; r += 2, k++)
        {
          const gint lo = r, hi = side - 1 - r;
          /* A ring with a gap at the middle of its top or its bottom. */
          const gint gap = side / 2;
          const gint gy = k % 2 ? lo : hi;
          const Quillmoor_Point ring[] = { { gap + 1, gy }, { hi, gy },
                                           { hi, lo + hi - gy }, { lo, lo + hi - gy },
                                           { lo, gy }, { gap - 1, gy } };
          for (int e = 0; e + 1 < 6; e++)
            {
              ref::draw_line (ring[e].x, ring[e].y, ring[e + 1].x,
                              ring[e + 1].y, 1, slow.get (), &qt::red);
              const Quillmoor_Point seg[] = { ring[e], ring[e + 1] };
              qm::bits_polygon (bits, seg, 2);
            }
        }
      ref::flood_list (slow.get (), 0, 0, &qt::red, &qt::white);
      qm::bits_fill_outside (bits);
      const std::vector<Quillmoor_Color> cells = slow.pixels ();
      /* The path through the gaps reaches the middle. */
      ASSERT_TRUE (qt::operator== (cells[(std::size_t) (side / 2) * side
                                         + side / 2],
                                   qt::white));
      for (gint y = 0; y < side; y++)
        for (gint x = 0; x < side; x++)
          ASSERT_EQ (y >= bits.in_lo && y <= bits.in_hi
                       && (bits.inside[y] >> x & 1),
                     qt::operator== (cells[(std::size_t) y * side + x],
                                     qt::black))
            << side << ": " << x << ", " << y;
    }
}

TEST (FastPaths, SprawlPointsMatchTheLiteralOnes)
{
  const gint params[][5] = {
    { 3, 4, 1, 2, 4 }, { 2, 10, 2, 5, 18 }, { 5, 25, 7, 12, 48 },
    { 0, 1, 1, 1, 0 }, { 55, 250, 71, 125, 498 },
  };
  for (const auto &a : params)
    for (guint seed = 1; seed <= 5; seed++)
      {
        quillmoor_fix_seed (seed);
        quillmoor_reseed ();
        qt::Array fast (quillmoor_sprawl_points (a[0], a[1], a[2], a[3], a[4]));
        int fast_next = qt::next_draw ();
        quillmoor_reseed ();
        qt::Array slow (ref::sprawl_points (a[0], a[1], a[2], a[3], a[4]));
        EXPECT_EQ (fast_next, qt::next_draw ());
        ASSERT_EQ (fast->len, slow->len);
        EXPECT_EQ (std::memcmp (fast->data, slow->data,
                                fast->len * sizeof (Quillmoor_Point)), 0);
      }
}

TEST (FastPaths, CopyBlobMatchesTheLiteralScan)
{
  const Quillmoor_Color cells[] = { qt::black, qt::red, qt::white, qt::green };
  srand (5);
  for (int n = 0; n < 300; n++)
    {
      gint w = 1 + rand () % 12, h = 1 + rand () % 12;
      Canvas stamp (w, h);
      for (gint i = 0; i < w * h; i++)
        *stamp.mc.buffer[i] = cells[rand () % 4];
      gint mw = 1 + rand () % 15, mh = 1 + rand () % 15;
      gint x = rand () % (mw + 14) - 7, y = rand () % (mh + 14) - 7;
      Canvas fast (mw, mh, background), slow (mw, mh, background);
      quillmoor_copy_blob (stamp.get (), fast.get (), x, y, &qt::green);
      ref::copy_blob (stamp.get (), slow.get (), x, y, &qt::green);
      ASSERT_TRUE (fast.same_pixels (slow))
        << w << " x " << h << " stamp at (" << x << ", " << y << ") on " << mw
        << " x " << mh;
    }
}

/* Larger regions than the recursive definition can take, with barriers
 * that wind and leave pockets. */
TEST (FastPaths, FloodMatchesTheWorkListFill)
{
  srand (17);
  for (int n = 0; n < 60; n++)
    {
      gint w = 1 + rand () % 300, h = 1 + rand () % 200;
      Canvas fast (w, h), slow (w, h);
      int open = 5 + rand () % 5;
      for (gint i = 0; i < w * h; i++)
        {
          int r = rand () % 10;
          Quillmoor_Color c = r < open ? qt::black
                                       : (r % 2 ? qt::red : qt::white);
          *fast.mc.buffer[i] = c;
          *slow.mc.buffer[i] = c;
        }
      gint x = rand () % (w + 2) - 1, y = rand () % (h + 2) - 1;
      quillmoor_flood (fast.get (), x, y, &qt::red, &qt::white);
      ref::flood_list (slow.get (), x, y, &qt::red, &qt::white);
      ASSERT_TRUE (fast.same_pixels (slow))
        << w << " x " << h << " from (" << x << ", " << y << ")";
    }
}

struct ShadeCase
{
  gint width, height;
  guint bpp;
  gfloat scale, offset;
};

const float inf = std::numeric_limits<float>::infinity ();
const float nan_value = std::numeric_limits<float>::quiet_NaN ();

const ShadeCase shade_cases[] = {
  { 256, 256, 4, 0.5f, 0.1f }, { 256, 256, 3, 1.0f, 0.0f },
  { 9, 9, 3, 5.0f, -1.0f },    { 80, 1, 4, 2.0f, 0.5f },
  { 1, 1, 3, 1.0f, 0.0f },     { 61, 47, 4, 0.0f, 0.0f },
  { 33, 17, 3, -2.5f, 0.3f },  { 40, 30, 4, 1e30f, -0.2f },
  { 40, 30, 3, inf, 0.0f },    { 40, 30, 4, 1.0f, -inf },
  { 40, 30, 3, nan_value, 0.1f }, { 40, 30, 4, 0.7f, nan_value },
  { 64, 64, 3, 0.9f, 1.5f },   { 64, 64, 4, -0.6f, -0.8f },
  { 64, 64, 3, 3.0f, -3.0f },  { 50, 40, 4, 1e-30f, 0.25f },
  /* Five bytes a pixel, rows and blocks that are no multiple of a group,
   * and the smallest regions. */
  { 101, 13, 5, 0.8f, -0.3f }, { 7, 3, 5, 1.5f, 0.2f },
  { 3, 1, 4, -1.0f, 0.4f },    { 2, 2, 5, 0.6f, 2.0f },
  { 1, 1, 4, 0.5f, 0.1f },     { 1, 1, 5, inf, -0.5f },
  { 9, 9, 4, 0.5f, -2.0f },    { 13, 7, 3, 0.3f, 0.05f },
  { 37, 29, 5, nan_value, 0.6f }, { 31, 3, 3, -inf, 0.5f },
  { 23, 11, 5, 0.0f, 1e30f },  { 19, 5, 4, 0.0f, nan_value },
  /* Three bytes a pixel in groups up to the region's last byte. */
  { 4, 1, 3, 0.8f, 0.1f },     { 12, 5, 3, -0.7f, -0.4f },
};

/* quillmoor_shade_indices against the literal loop over a canvas of the
 * indices' colours: the same pixels and the same progress calls. */
void
expect_indices_shade_alike (const std::vector<guchar> &source, guint bpp,
                            gint width, gint height,
                            const std::vector<guint8> &indices,
                            const Quillmoor_Color palette[4], gfloat scale,
                            gfloat offset, const Quillmoor_ImageStats &stats)
{
  Canvas canvas (width, height);
  for (std::size_t i = 0; i < indices.size (); i++)
    *canvas.mc.buffer[i] = palette[indices[i] & 3];
  std::vector<guchar> fast = source, slow = source;
  qt::progress_calls ().clear ();
  quillmoor_shade_indices (fast.data (), bpp, indices.data (), palette, width,
                           height, scale, offset, &stats, qt::record_progress);
  const std::vector<double> fast_progress = qt::progress_calls ();
  qt::progress_calls ().clear ();
  ref::shade_pixels (slow.data (), bpp, canvas.get (), scale, offset, &stats,
                     qt::record_progress);
  EXPECT_EQ (fast_progress, qt::progress_calls ()) << "indices";
  EXPECT_TRUE (fast == slow) << "indices";
}

TEST (FastPaths, StatisticsAndShadingMatchTheLiteralLoop)
{
  srand (23);
  for (const ShadeCase &c : shade_cases)
    for (int pattern = 0; pattern < 4; pattern++)
      {
        SCOPED_TRACE (testing::Message ()
                      << c.width << " x " << c.height << " bpp " << c.bpp
                      << " scale " << c.scale << " offset " << c.offset
                      << " pattern " << pattern);
        const std::size_t n = (std::size_t) c.width * c.height;
        /* Noise, flat runs (whole groups alike), a mix, and noise over
         * cells of any colour (every channel value, few repeats). */
        std::vector<guchar> source (n * c.bpp);
        for (std::size_t i = 0; i < source.size (); i++)
          source[i] = pattern == 0 ? (guchar) rand ()
                      : pattern == 1 ? (guchar) (i / (c.bpp * 7) * 37)
                      : pattern == 2 ? (guchar) (rand () % 3 * 100)
                                     : (guchar) rand ();
        Canvas canvas (c.width, c.height);
        const Quillmoor_Color palette[] = { background, { 153, 153, 102 },
                                            { 51, 102, 0 }, qt::black,
                                            qt::white };
        for (std::size_t i = 0; i < n; i++)
          if (pattern == 3)
            *canvas.mc.buffer[i] = { (guchar) rand (), (guchar) rand (),
                                     (guchar) rand () };
          else
            *canvas.mc.buffer[i] = palette[pattern == 1 ? i / 11 % 5
                                                        : rand () % 5];

        Quillmoor_ImageStats fast_stats, slow_stats;
        quillmoor_get_image_stats (source.data (), c.bpp, c.width, c.height,
                                   &fast_stats);
        ref::get_image_stats (source.data (), c.bpp, c.width, c.height,
                              &slow_stats);
        EXPECT_EQ (std::memcmp (&fast_stats, &slow_stats, sizeof fast_stats), 0);

        std::vector<guchar> fast = source, slow = source;
        qt::progress_calls ().clear ();
        quillmoor_shade_pixels (fast.data (), c.bpp, canvas.get (), c.scale,
                                c.offset, &fast_stats, qt::record_progress);
        std::vector<double> fast_progress = qt::progress_calls ();
        qt::progress_calls ().clear ();
        ref::shade_pixels (slow.data (), c.bpp, canvas.get (), c.scale,
                           c.offset, &slow_stats, qt::record_progress);
        EXPECT_EQ (fast_progress, qt::progress_calls ());
        EXPECT_TRUE (fast == slow);

        /* The same pass over one byte a pixel: any byte, of which only the
         * low two bits pick one of four colours; flat runs for pattern 1. */
        std::vector<guint8> indices (n);
        for (std::size_t i = 0; i < n; i++)
          indices[i] = pattern == 1 ? (guint8) (i / 11 % 4 + 4 * (i % 7))
                                    : (guint8) rand ();
        const Quillmoor_Color four[4] = {
          palette[rand () % 5], palette[rand () % 5],
          { (guchar) rand (), (guchar) rand (), (guchar) rand () },
          { (guchar) rand (), (guchar) rand (), (guchar) rand () } };
        expect_indices_shade_alike (source, c.bpp, c.width, c.height, indices,
                                    four, c.scale, c.offset, fast_stats);
      }
}

/* Many settings over noise and cells of any colour: the packed channels
 * against the scalar steps, where single rounding steps decide a byte. */
TEST (FastPaths, ShadingMatchesTheLiteralLoopOverManySettings)
{
  srand (31);
  const gint width = 48, height = 32;
  const std::size_t n = (std::size_t) width * height;
  auto any_float = [] (float lo, float hi) {
    return lo + (hi - lo) * (float) rand () / (float) RAND_MAX;
  };
  for (int setting = 0; setting < 400; setting++)
    {
      const gfloat scale = any_float (-4.0f, 4.0f)
                           * (setting % 4 == 0 ? 1000.0f : 1.0f);
      const gfloat offset = any_float (-1.5f, 1.5f);
      const guint bpp = 3 + (guint) (setting % 2);
      SCOPED_TRACE (testing::Message () << "scale " << scale << " offset "
                                        << offset);
      std::vector<guchar> source (n * bpp);
      for (guchar &b : source)
        b = (guchar) rand ();
      Canvas canvas (width, height);
      for (std::size_t i = 0; i < n; i++)
        *canvas.mc.buffer[i] = { (guchar) rand (), (guchar) rand (),
                                 (guchar) rand () };
      Quillmoor_ImageStats stats;
      quillmoor_get_image_stats (source.data (), bpp, width, height, &stats);
      std::vector<guchar> fast = source, slow = source;
      quillmoor_shade_pixels (fast.data (), bpp, canvas.get (), scale, offset,
                              &stats, nullptr);
      ref::shade_pixels (slow.data (), bpp, canvas.get (), scale, offset,
                         &stats, nullptr);
      ASSERT_TRUE (fast == slow);
    }
}

/* Region sizes around the four-pixel groups and the progress blocks, any
 * bytes a pixel from three to five, settings from the whole float range
 * (NaN and infinities among them), and means no picture gives: both passes
 * against the literal loop, the statistics against theirs. */
TEST (FastPaths, ShadingMatchesTheLiteralLoopOverSizesAndSpecialSettings)
{
  srand (37);
  const float special[] = { 0.0f, -0.0f, inf, -inf, nan_value, 1e30f,
                            -1e30f, 1e-30f, 1e-45f, 3.4e38f };
  auto any_setting = [&] (float range) {
    if (rand () % 4 == 0)
      return special[rand () % (sizeof special / sizeof special[0])];
    return range * (2.0f * (float) rand () / (float) RAND_MAX - 1.0f);
  };
  for (int run = 0; run < 600; run++)
    {
      const gint width = 1 + rand () % 70, height = 1 + rand () % 9;
      const guint bpp = 3 + (guint) (rand () % 3);
      const gfloat scale = any_setting (3.0f), offset = any_setting (1.2f);
      const std::size_t n = (std::size_t) width * height;
      std::vector<guchar> source (n * bpp);
      for (guchar &b : source)
        b = (guchar) rand ();
      Quillmoor_ImageStats stats, slow_stats;
      quillmoor_get_image_stats (source.data (), bpp, width, height, &stats);
      ref::get_image_stats (source.data (), bpp, width, height, &slow_stats);
      ASSERT_EQ (std::memcmp (&stats, &slow_stats, sizeof stats), 0);
      if (run % 5 == 0)
        stats.mean = any_setting (2.0f);
      SCOPED_TRACE (testing::Message ()
                    << width << " x " << height << " bpp " << bpp << " scale "
                    << scale << " offset " << offset << " mean "
                    << stats.mean);

      Canvas canvas (width, height);
      for (std::size_t i = 0; i < n; i++)
        *canvas.mc.buffer[i] = { (guchar) rand (), (guchar) rand (),
                                 (guchar) rand () };
      std::vector<guchar> fast = source, slow = source;
      qt::progress_calls ().clear ();
      quillmoor_shade_pixels (fast.data (), bpp, canvas.get (), scale, offset,
                              &stats, qt::record_progress);
      const std::vector<double> fast_progress = qt::progress_calls ();
      qt::progress_calls ().clear ();
      ref::shade_pixels (slow.data (), bpp, canvas.get (), scale, offset,
                         &stats, qt::record_progress);
      ASSERT_EQ (fast_progress, qt::progress_calls ());
      ASSERT_TRUE (fast == slow) << "cells";

      std::vector<guint8> indices (n);
      for (guint8 &b : indices)
        b = (guint8) rand ();
      Quillmoor_Color four[4];
      for (Quillmoor_Color &c : four)
        c = { (guchar) rand (), (guchar) rand (), (guchar) rand () };
      expect_indices_shade_alike (source, bpp, width, height, indices, four,
                                  scale, offset, stats);
      if (HasFailure ())
        return;
    }
}

} /* namespace */

/* Coordinates of every size and sign, and sums of five whose quotient by
 * five is whole or a fifth away from whole. */
TEST (FastPaths, TurningAndSmoothingMatchTheLiteralOnes)
{
  srand (41);
  const gint spans[] = { 3, 100, 1 << 20, 1 << 29, G_MAXINT };
  for (gint span : spans)
    for (int n = 0; n < 200; n++)
      {
        SCOPED_TRACE (testing::Message () << "span " << span << " case " << n);
        const std::size_t len = 1 + (std::size_t) (rand () % 123);
        std::vector<Quillmoor_Point> points (len);
        for (Quillmoor_Point &q : points)
          {
            const double u = (double) rand () / RAND_MAX * 2 - 1;
            const double v = (double) rand () / RAND_MAX * 2 - 1;
            q = { (gint) (u * span), (gint) (v * span) };
          }
        if (n % 7 == 0)
          for (Quillmoor_Point &q : points)
            q = { G_MININT + rand () % 3, G_MAXINT - rand () % 3 };
        else if (n % 2 == 0)
          /* At or above 0, as outlines are once reoriented; up to 13106
           * five of them fit 16 bits, and up to 13107 they no longer do. */
          for (Quillmoor_Point &q : points)
            q = { std::min (std::abs (q.x), 13106 + n % 4 / 3),
                  std::min (std::abs (q.y), 13106) };

        qt::Array list (g_array_new (FALSE, FALSE, sizeof (Quillmoor_Point)));
        g_array_append_vals (list.get (), points.data (), (guint) len);
        const gint loops = 1 + rand () % 5;
        quillmoor_smooth_points (list.get (), loops);
        std::vector<Quillmoor_Point> want = points;
        ref::smooth_points (want, loops);
        ASSERT_EQ (std::memcmp (list->data, want.data (),
                                len * sizeof (Quillmoor_Point)), 0)
          << "smoothing";

        if (span > (1 << 29) || n % 7 == 0)
          continue;   /* the literal turn would overflow a gint */
        const gfloat theta = quillmoor_random_angle ();
        g_array_set_size (list.get (), 0);
        g_array_append_vals (list.get (), points.data (), (guint) len);
        quillmoor_rotate_points (list.get (), theta);
        want = points;
        ASSERT_TRUE (ref::rotate_points (want, theta));
        const Quillmoor_Point *got = (const Quillmoor_Point *) list->data;
        for (std::size_t i = 0; i < len; i++)
          ASSERT_TRUE (got[i].x == want[i].x && got[i].y == want[i].y)
            << "turning (" << points[i].x << ", " << points[i].y << ") by "
            << theta << ": (" << got[i].x << ", " << got[i].y << ") for ("
            << want[i].x << ", " << want[i].y << ")";
      }
}

namespace
{

/* The grass generator as its steps read, on the literal line. */
gint
literal_grass (Quillmoor_Canvas *mc, gfloat angle, gint number, gint length,
               gint thickness, GArray *color_list, Quillmoor_Progress progress)
{
  quillmoor_reseed ();
  const gfloat rad_angle = (gfloat) ((double) angle * 0.017453292519943295);
  const gint progress_mod = number > 80 ? number / 20 : 2;
  for (gint i = 0; i < number; i++)
    {
      if (i % progress_mod == 0)
        progress ((i * 0.33) / number);
      const gint x0 = quillmoor_random (0, (gint) mc->width - 1);
      const gint y0 = quillmoor_random (0, (gint) mc->height - 1);
      const gfloat rotation = quillmoor_random_angle ();
      const gfloat rotation2 = rotation + rad_angle;
      const gint x1 = (gint) (x0 + length * cos ((double) rotation));
      const gint y1 = (gint) (y0 + length * sin ((double) rotation));
      const gint x2 = (gint) (x0 + length * cos ((double) rotation2));
      const gint y2 = (gint) (y0 + length * sin ((double) rotation2));
      const Quillmoor_Color *c = &g_array_index (color_list, Quillmoor_Color,
                                                 (guint) i % color_list->len);
      ref::draw_line (x0, y0, x1, y1, thickness, mc, c);
      ref::draw_line (x0, y0, x2, y2, thickness, mc, c);
    }
  return 1;
}

} /* namespace */

/* Blades painted from the last back, on one thread and on several bands
 * of rows, against the literal loop: tiny blades lying thousands deep
 * whose last column only an angle of exactly 0 reaches (so the walks stop
 * early and the blades before are looked through), the dialogs' blades,
 * and blades longer and thicker than the canvas. */
TEST (FastPaths, GrassBackToFrontMatchesTheLiteralOne)
{
  struct Case { gint width, height, density, length, thickness; };
  const Case cases[] = {
    { 60, 40, 1000, 1, 1 },      { 37, 23, 4000, 1, 1 },
    { 97, 61, 1000, 30, 3 },     { 120, 90, 1000, 5, 1 },
    { 80, 60, 400000, 100, 100 }, { 50, 70, 2000, 1, 40 },
    { 64, 3, 300000, 200, 1 },   { 1, 30, 5000, 6, 3 },
    { 30, 1, 5000, 2, 2 },
  };
  const Quillmoor_Color palette[4] = { background, { 153, 153, 102 },
                                       { 51, 102, 0 }, { 0, 0, 0 } };
  for (const Case &c : cases)
    for (guint seed : { 1u, 6u })
      {
        SCOPED_TRACE (testing::Message () << c.width << " x " << c.height
                                          << ", density " << c.density
                                          << ", length " << c.length
                                          << ", thickness " << c.thickness
                                          << ", seed " << seed);
        const gint n = quillmoor_grass_count (c.width, c.height, c.length,
                                              c.thickness, c.density);
        ASSERT_GT (n, 0);
        qt::Array colors = qt::palette ();
        Canvas slow (c.width, c.height, background);
        quillmoor_fix_seed (seed);
        qt::progress_calls ().clear ();
        qt::progress_calls ().push_back (0.0);
        literal_grass (slow.get (), 20, n, c.length, c.thickness,
                       colors.get (), qt::record_progress);
        const std::vector<double> want_progress = qt::progress_calls ();
        const int want_next = qt::next_draw ();
        const std::vector<Quillmoor_Color> want = slow.pixels ();
        const Quillmoor_Shapes s = { QUILLMOOR_GRASS, c.density, 0, c.length,
                                     c.thickness };
        for (gint threads : { 1, 3, 8 })
          {
            SCOPED_TRACE (threads);
            /* Back to front however shallow the blades lie. */
            qm::Spread spread;
            spread.threads = threads;
            spread.deep_blades = 0;
            quillmoor_fix_seed (seed);
            quillmoor_reseed ();
            qt::progress_calls ().clear ();
            guint8 *indices = nullptr;
            qm::paint_indices (s, c.width, c.height, false, spread,
                               qt::record_progress, qm::legacy_draws (),
                               qm::legacy_seeded (), &indices);
            ASSERT_NE (indices, nullptr);
            EXPECT_EQ (qt::next_draw (), want_next);
            EXPECT_EQ (qt::progress_calls (), want_progress);
            for (std::size_t i = 0; i < want.size (); i++)
              ASSERT_TRUE (qt::operator== (palette[indices[i] & 3], want[i]))
                << "pixel " << i;
            g_free (indices);
          }
      }
  quillmoor_use_clock_seed ();
}

/* Deep blobs painted back to front in bands of rows, each dropped where
 * a box holding its outline is all painted, against the literal loop:
 * sides from the smallest with an inside to the largest bit stamp, on
 * canvases wide and as narrow as that painting takes, so that many blobs
 * hang over the edges. */
TEST (FastPaths, DeepBlobsInBandsMatchTheLiteralOnes)
{
  struct Case { gint size, density, width, height; guint seeds; };
  const Case cases[] = {
    { 3, 1000, 97, 61, 2 },   { 3, 1000, 12, 200, 2 },  { 5, 1000, 37, 40, 2 },
    { 10, 1000, 97, 61, 2 },  { 10, 1000, 12, 300, 2 }, { 10, 1000, 200, 40, 2 },
    { 16, 4000, 90, 70, 2 },  { 16, 4000, 13, 64, 2 },  { 64, 40000, 64, 256, 1 },
  };
  const Quillmoor_Color palette[4] = { background, { 153, 153, 102 },
                                       { 51, 102, 0 }, { 0, 0, 0 } };
  for (const Case &c : cases)
    for (guint seed = 2; seed < 2 + 7 * c.seeds; seed += 7)
      {
        SCOPED_TRACE (testing::Message () << "size " << c.size << " / " << c.density
                                          << " on " << c.width << " x " << c.height
                                          << ", seed " << seed);
        const gint n = quillmoor_shape_count (c.width, c.height, c.size, c.density);
        /* The painting these cases are for. */
        guint8 cell = 0;
        qm::Spread one;
        one.threads = 1;
        ASSERT_TRUE (c.height >= 4 * c.size
                     && qm::shapes_lie_deep (qm::IndexTarget { &cell, (std::size_t) c.width,
                                                               (std::size_t) c.height },
                                             n, c.size, one, qm::blob_depth));
        const auto want = run (ref::create_blobs, seed, c.width, c.height, n, c.size);
        const Quillmoor_Shapes s = { QUILLMOOR_BLOB, c.density, c.size, 0, 0 };
        for (gint threads : { 2, 8 })
          {
            SCOPED_TRACE (threads);
            qm::Spread spread;
            spread.threads = threads;
            quillmoor_fix_seed (seed);
            quillmoor_reseed ();
            guint8 *indices = nullptr;
            qm::paint_indices (s, c.width, c.height, false, spread, nullptr,
                               qm::legacy_draws (), qm::legacy_seeded (), &indices);
            ASSERT_NE (indices, nullptr);
            EXPECT_EQ (qt::next_draw (), want.next_draw);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < want.pixels.size (); i++)
              differ += !qt::operator== (palette[indices[i] & 3], want.pixels[i]);
            EXPECT_EQ (differ, 0u) << "pixels differ";
            g_free (indices);
          }
      }
  quillmoor_use_clock_seed ();
}

/* Strokes wholly on the canvas and strokes clipped at its edges, thin and
 * thick, on a canvas and as indices. */
/* A line with ends far off the area, or a run far longer than it, costs
 * no more than the area: the walk puts each cell of the area at most once
 * and steps over nothing else. */
TEST (FastPaths, ClippedWalkPutsOnlyCellsOfTheArea)
{
  struct Line { gint x0, y0, x1, y1, thickness; };
  const Line lines[] = {
    { G_MININT, G_MININT, G_MAXINT, G_MAXINT, 1 },
    { G_MAXINT, 5, G_MININT, 20, G_MAXINT },
    { 3, G_MININT, 30, G_MAXINT, G_MAXINT },
    { -1000000000, -999999980, 1000000000, 1000000020, 40 },
  };
  for (const Line &l : lines)
    {
      SCOPED_TRACE (testing::Message () << "(" << l.x0 << ", " << l.y0
                                        << ") to (" << l.x1 << ", " << l.y1
                                        << ") thickness " << l.thickness);
      std::vector<int> hits (40 * 40, 0);
      std::size_t puts = 0;
      qm::walk_line (l.x0, l.y0, l.x1, l.y1, l.thickness, 40, 40,
                     [&] (std::size_t x, std::size_t y) {
                       ASSERT_LT (x, 40u);
                       ASSERT_LT (y, 40u);
                       hits[y * 40 + x]++;
                       puts++;
                     });
      EXPECT_GT (puts, 0u);
      EXPECT_LE (*std::max_element (hits.begin (), hits.end ()), 1);
    }
}

TEST (FastPaths, GrassMatchesTheLiteralOne)
{
  struct Case { gint width, height, number, length, thickness; };
  const Case cases[] = {
    { 120, 90, 300, 30, 3 }, { 120, 90, 500, 2, 1 }, { 40, 30, 200, 25, 5 },
    { 7, 5, 60, 12, 2 },     { 1, 30, 40, 6, 3 },   { 64, 64, 120, 0, 4 },
    { 200, 150, 90, 60, 9 },
  };
  const Quillmoor_Color palette[4] = { background, { 153, 153, 102 },
                                       { 51, 102, 0 }, { 0, 0, 0 } };
  for (const Case &c : cases)
    for (guint seed = 1; seed <= 4; seed++)
      {
        SCOPED_TRACE (testing::Message () << c.width << " x " << c.height
                                          << ", length " << c.length
                                          << ", thickness " << c.thickness
                                          << ", seed " << seed);
        qt::Array colors = qt::palette ();
        Canvas fast (c.width, c.height, background),
               slow (c.width, c.height, background);
        quillmoor_fix_seed (seed);
        qt::progress_calls ().clear ();
        ASSERT_EQ (quillmoor_create_grass (fast.get (), 20, c.number, c.length,
                                           c.thickness, colors.get (),
                                           qt::record_progress), 1);
        const std::vector<double> fast_progress = qt::progress_calls ();
        const int fast_next = qt::next_draw ();
        qt::progress_calls ().clear ();
        literal_grass (slow.get (), 20, c.number, c.length, c.thickness,
                       colors.get (), qt::record_progress);
        EXPECT_EQ (fast_next, qt::next_draw ());
        EXPECT_EQ (fast_progress, qt::progress_calls ());
        ASSERT_TRUE (fast.same_pixels (slow));

        /* The same blades as indices, through the pattern step. */
        const gint n = quillmoor_grass_count (c.width, c.height, c.length,
                                              c.thickness, 20);
        Canvas counted (c.width, c.height, background);
        quillmoor_reseed ();
        literal_grass (counted.get (), 20, n, c.length, c.thickness,
                       colors.get (), qt::record_progress);
        const Quillmoor_Shapes with_density = { QUILLMOOR_GRASS, 20, 0,
                                                c.length, c.thickness };
        guint8 *indices = quillmoor_paint_indices (c.width, c.height,
                                                   &with_density, nullptr);
        ASSERT_NE (indices, nullptr);
        const std::vector<Quillmoor_Color> want = counted.pixels ();
        for (std::size_t i = 0; i < want.size (); i++)
          ASSERT_TRUE (qt::operator== (palette[indices[i] & 3], want[i]))
            << "pixel " << i;
        g_free (indices);
      }
}
