/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "reference.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

using qt::Canvas;
using Cells = std::set<std::pair<gint, gint>>;

// Checks the canvas primitives: creation and destruction, single cells, thick lines and flood
// fill. Small cases compare painted cells with tables written by hand, for which this helper
// gathers the coordinates of one colour into a set, so both missing and surplus cells show. Random
// cases paint two equal canvases, one with the library and one with a literal reference, and
// require identical pixels. Their random sequence starts from a fixed value, so the inputs repeat
// from run to run on the same C library.
Cells
cells_of (Canvas &c, Quillmoor_Color color)
{
  Cells found;
  for (gint y = 0; y < c.height (); y++)
    for (gint x = 0; x < c.width (); x++)
      if (qt::operator== (c.at (x, y), color))
        found.insert ({ x, y });
  return found;
}

/* ---- Canvas ------------------------------------------------------------ */

TEST (Canvas, RefusesEmptyNegativeAndOversizedShapes)
{
  // 65536 x 32768 is 2147483648 cells, one more than G_MAXINT, so the product has to be checked
  // without overflowing.
  const std::pair<gint, gint> refused[] = {
    { 0, 5 }, { 5, 0 }, { 0, 0 }, { -1, 5 }, { 5, -1 }, { -3, -3 },
    /* more cells than a gint counts, and far more than memory holds */
    { 65536, 32768 }, { G_MAXINT, G_MAXINT }, { G_MININT, G_MININT },
  };
  for (auto [w, h] : refused)
    {
      // Left uninitialised on purpose: creation has to set the fields even when it refuses,
      // because the checks and the destroy call below read them.
      Quillmoor_Canvas mc;
      EXPECT_EQ (quillmoor_create_canvas (&mc, w, h), 0) << w << " x " << h;
      // The requested size is stored as it was given, converted to unsigned, so a width of -1
      // reads back as 4294967295.
      EXPECT_EQ (mc.width, (guint) w);
      EXPECT_EQ (mc.height, (guint) h);
      quillmoor_destroy_canvas (&mc);   /* harmless after a refusal */
    }
}

TEST (Canvas, DestroyedCanvasHoldsNoCellsAndCanBeDestroyedAgain)
{
  Quillmoor_Canvas mc;
  ASSERT_EQ (quillmoor_create_canvas (&mc, 4, 3), 1);
  quillmoor_destroy_canvas (&mc);
  EXPECT_EQ (mc.buffer, nullptr);
  EXPECT_EQ (mc.width, 4u);
  EXPECT_EQ (mc.height, 3u);

  /* Nothing left to free or to draw on. */
  quillmoor_destroy_canvas (&mc);
  // The size is still 4 x 3 and the coordinates lie within it, so bounds checks alone would let
  // these calls through. Each must notice the null buffer.
  quillmoor_set_background (&mc, qt::green);
  quillmoor_plot (1, 1, &mc, &qt::red);
  quillmoor_draw_line (0, 0, 3, 2, 2, &mc, &qt::red);
  quillmoor_flood (&mc, 0, 0, &qt::red, &qt::white);
  EXPECT_EQ (mc.buffer, nullptr);
}

TEST (Canvas, EntriesAreDistinctCellsInOneBlock)
{
  Canvas c (7, 3);
  ASSERT_TRUE (c.ok);
  EXPECT_EQ (c.mc.width, 7u);
  EXPECT_EQ (c.mc.height, 3u);
  // The buffer holds pointers to cells, and these must run consecutively through one block of 7 *
  // 3 = 21 cells.
  for (guint i = 0; i < 21; i++)
    EXPECT_EQ (c.mc.buffer[i], c.mc.buffer[0] + i);

  quillmoor_set_background (c.get (), qt::green);
  for (const Quillmoor_Color &p : c.pixels ())
    EXPECT_TRUE (qt::operator== (p, qt::green));
}

TEST (Canvas, PlotClipsEachCoordinate)
{
  Canvas c (4, 3, qt::black);
  // Each pair has just one coordinate out of range, so both need their own checks. On a canvas 4
  // wide, an unchecked (4, 0) would have row-major index 4 and silently paint (0, 1).
  const std::pair<gint, gint> outside[] = {
    { -1, 0 }, { 0, -1 }, { 4, 0 }, { 0, 3 }, { G_MININT, 1 }, { 1, G_MAXINT },
  };
  for (auto [x, y] : outside)
    quillmoor_plot (x, y, c.get (), &qt::red);
  EXPECT_TRUE (cells_of (c, qt::red).empty ());

  quillmoor_plot (3, 2, c.get (), &qt::red);
  quillmoor_plot (0, 0, c.get (), &qt::red);
  EXPECT_EQ (cells_of (c, qt::red), (Cells { { 0, 0 }, { 3, 2 } }));
}

TEST (Canvas, SameColorComparesAllThreeChannels)
{
  const Quillmoor_Color a = { 1, 2, 3 };
  // Each colour differs from a in a single channel, so a comparison that skips one channel fails
  // on exactly one of them.
  const Quillmoor_Color differ[] = { { 9, 2, 3 }, { 1, 9, 3 }, { 1, 2, 9 } };
  EXPECT_EQ (quillmoor_same_color (&a, &a), 1);
  for (const Quillmoor_Color &b : differ)
    EXPECT_EQ (quillmoor_same_color (&a, &b), 0);
}

/* ---- Thick line --------------------------------------------------------- */

struct LineCase
{
  const char *name;
  // Thickness extends from the walked cell downwards for shallow and diagonal lines and to the
  // right for steep ones. Thickness 3 at (5, 5) gives (5, 5), (5, 6) and (5, 7).
  gint x0, y0, x1, y1, thickness;
  gint side;
  Cells expected;
};

/* The documented examples of the line rules. */
const LineCase line_cases[] = {
  { "shallow", 2, 2, 6, 4, 1, 10,
    { { 2, 2 }, { 3, 3 }, { 4, 3 }, { 5, 4 }, { 6, 4 } } },
  { "shallow reversed", 6, 4, 2, 2, 1, 10,
    { { 6, 4 }, { 5, 3 }, { 4, 3 }, { 3, 2 }, { 2, 2 } } },
  { "diagonal is not steep", 0, 0, 3, 3, 2, 10,
    { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 2 }, { 2, 2 }, { 2, 3 }, { 3, 3 },
      { 3, 4 } } },
  { "steep runs go right", 0, 0, 1, 4, 2, 10,
    { { 0, 0 }, { 1, 0 }, { 0, 1 }, { 1, 1 }, { 1, 2 }, { 2, 2 }, { 1, 3 },
      { 2, 3 }, { 1, 4 }, { 2, 4 } } },
  { "single point", 5, 5, 5, 5, 3, 10, { { 5, 5 }, { 5, 6 }, { 5, 7 } } },
  { "clipped on an 8 x 8 canvas", -2, 3, 3, -1, 2, 8,
    { { 0, 1 }, { 0, 2 }, { 1, 1 }, { 1, 2 }, { 2, 0 }, { 2, 1 }, { 3, 0 } } },
  { "thickness 0", 1, 1, 7, 5, 0, 10, {} },
  { "negative thickness", 1, 1, 7, 5, -4, 10, {} },
  /* Ends far outside the gint differences: the 64-bit walk keeps the true
   * direction, so these still hit the canvas where the line really runs. */
  { "extreme diagonal", G_MININT, G_MININT, G_MAXINT, G_MAXINT, 1, 4,
    { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 } } },
  { "extreme horizontal", G_MAXINT, 2, G_MININT, 2, 1, 4,
    { { 0, 2 }, { 1, 2 }, { 2, 2 }, { 3, 2 } } },
  /* Slopes whose visible part lies 2^31 steps into the walk: the error
   * term there is worked out without stepping. */
  { "extreme shallow slope", G_MININT, -1500000000, G_MAXINT, 1500000003, 1, 6,
    { { 0, 2 }, { 1, 3 }, { 2, 3 }, { 3, 4 }, { 4, 5 }, { 5, 5 } } },
  { "extreme steep slope", -1500000000, G_MAXINT, 1500000003, G_MININT, 1, 6,
    { { 0, 1 }, { 0, 2 }, { 1, 0 } } },
  { "huge thickness reaches the bottom", 1, -5, 1, -5, G_MAXINT, 4,
    { { 1, 0 }, { 1, 1 }, { 1, 2 }, { 1, 3 } } },
};

// Direction matters, since a tie moves on in the direction of travel. From (2, 2) to (6, 4) the
// line is at y 2.5 when x is 3 and takes 3; walked the other way it takes 2.
TEST (Line, DocumentedExamples)
{
  for (const LineCase &lc : line_cases)
    {
      SCOPED_TRACE (lc.name);
      Canvas c (lc.side, lc.side, qt::white);
      quillmoor_draw_line (lc.x0, lc.y0, lc.x1, lc.y1, lc.thickness, c.get (),
                           &qt::black);
      EXPECT_EQ (cells_of (c, qt::black), lc.expected);
    }
}

TEST (Line, MatchesTheStepByStepWalk)
{
  /* Ends up to a long way off a small canvas, so the clipped walk must jump
   * to the visible part with the error term it would have reached. */
  srand (7);
  // The smallest span keeps ends near the 23 x 17 canvas; the largest puts most of them far away,
  // so that any visible part starts deep into the walk.
  const gint spans[] = { 12, 200, 100000 };
  for (gint span : spans)
    for (int n = 0; n < 150; n++)
      {
        // Yields values from -span to span: for 12, a remainder of 0 to 24 less 12.
        auto coord = [span] { return rand () % (2 * span + 1) - span; };
        gint x0 = coord (), y0 = coord (), x1 = coord (), y1 = coord ();
        // Ranges from -1 to 4, so thicknesses that paint nothing are compared as well.
        gint t = rand () % 6 - 1;
        Canvas fast (23, 17, qt::white), slow (23, 17, qt::white);
        quillmoor_draw_line (x0, y0, x1, y1, t, fast.get (), &qt::black);
        ref::draw_line (x0, y0, x1, y1, t, slow.get (), &qt::black);
        ASSERT_TRUE (fast.same_pixels (slow))
          << "(" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
          << ") thickness " << t;
      }
}

/* ---- Flood fill --------------------------------------------------------- */

struct FloodCase
{
  const char *name;
  const Quillmoor_Color *line;   /* vertical line at x = 3, or none */
  gint x, y;
  // One string serves all five rows, because the line runs the full height and the fill leaves
  // each row alike.
  const char *columns;           /* B, R or W per column afterwards */
};

/* A 6 x 5 black canvas, border red, flood white. */
const FloodCase flood_cases[] = {
  { "open canvas", nullptr, 0, 0, "WWWWWW" },
  { "red line stops it", &qt::red, 0, 0, "WWWRBB" },
  { "start on the line fills both sides", &qt::red, 3, 2, "WWWRWW" },
  { "start just outside", &qt::red, -1, 0, "WWWRBB" },
  { "start two outside", &qt::red, -2, 0, "BBBRBB" },
  { "flood colour is a barrier too", &qt::white, 0, 0, "WWWWBB" },
};

// The fill tests the neighbours of the start, not the start itself. So (-1, 0) still enters
// through (0, 0) while (-2, 0) reaches nothing, and a start on the red line fills both sides yet
// leaves that cell red.
TEST (Flood, DocumentedExamples)
{
  for (const FloodCase &fc : flood_cases)
    {
      SCOPED_TRACE (fc.name);
      Canvas c (6, 5, qt::black);
      if (fc.line)
        quillmoor_draw_line (3, 0, 3, 4, 1, c.get (), fc.line);
      quillmoor_flood (c.get (), fc.x, fc.y, &qt::red, &qt::white);
      for (gint y = 0; y < 5; y++)
        {
          std::string row;
          for (gint x = 0; x < 6; x++)
            {
              const Quillmoor_Color &p = c.at (x, y);
              // Any colour other than white or red reads as B, which here stands for cells still
              // black.
              row += qt::operator== (p, qt::white) ? 'W'
                     : qt::operator== (p, qt::red) ? 'R' : 'B';
            }
          EXPECT_EQ (row, fc.columns) << "row " << y;
        }
    }
}

TEST (Flood, MatchesTheRecursiveDefinition)
{
  const Quillmoor_Color palette[] = { qt::black, qt::red, qt::white, qt::green };
  srand (11);
  for (int n = 0; n < 400; n++)
    {
      // At most 14 x 11 = 154 cells, which keeps the recursion of the reference shallow.
      gint w = 1 + rand () % 14, h = 1 + rand () % 11;
      Canvas fast (w, h), slow (w, h);
      /* Mostly open cells, so regions join up and wind around. */
      for (gint i = 0; i < w * h; i++)
        {
          int r = rand () % 10;
          // Values 0 to 5 give black directly; 6, 7, 8 and 9 pick white, green, black and red.
          // About seven cells in ten are therefore black.
          Quillmoor_Color c = r < 6 ? qt::black : palette[r % 4];
          *fast.mc.buffer[i] = c;
          *slow.mc.buffer[i] = c;
        }
      // Starts range from -2 to w + 1 and h + 1, covering both the cells just outside, which can
      // still fill, and those one further out, which cannot.
      gint x = rand () % (w + 4) - 2, y = rand () % (h + 4) - 2;
      // Every third case makes black the border and green the flood, so the common cells become
      // walls and the fill has to pass through red and white ones.
      bool green_flood = n % 3 == 0;
      const Quillmoor_Color *border = green_flood ? &qt::black : &qt::red;
      const Quillmoor_Color *flood = green_flood ? &qt::green : &qt::white;
      quillmoor_flood (fast.get (), x, y, border, flood);
      ref::flood (slow.get (), x, y, border, flood);
      ASSERT_TRUE (fast.same_pixels (slow))
        << w << " x " << h << " from (" << x << ", " << y << ")";
    }
}

// A fill that recursed once per cell could nest up to four million calls deep, so this shows that
// its stack use does not grow with the region.
TEST (Flood, OpenCanvasOfFourMillionCellsOnASmallStack)
{
  Canvas c (2000, 2000, qt::black);
  ASSERT_TRUE (c.ok);
  qt::run_on_small_stack ([&] {
    quillmoor_flood (c.get (), 0, 0, &qt::red, &qt::white);
  });
  std::vector<Quillmoor_Color> px = c.pixels ();
  // The assertion ends the test at the first wrong cell instead of printing up to four million
  // failures.
  for (std::size_t i = 0; i < px.size (); i++)
    ASSERT_TRUE (qt::operator== (px[i], qt::white)) << "cell " << i;
}

} /* namespace */
