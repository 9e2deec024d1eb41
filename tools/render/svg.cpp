/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "svg.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <potracelib.h>

namespace qmr
{

namespace
{

constexpr int word_bits = static_cast<int> (sizeof (potrace_word) * 8);

struct StateFree
{
  void operator() (potrace_state_t *s) const { potrace_state_free (s); }
};
struct ParamFree
{
  void operator() (potrace_param_t *p) const { potrace_param_free (p); }
};

void
point (std::string *out, const potrace_dpoint_t &p)
{
  char buf[64];
  /* A hundredth of a pixel is finer than any printer resolves. */
  std::snprintf (buf, sizeof buf, "%.2f %.2f", p.x, p.y);
  *out += buf;
}

/* One outline as path data. */
void
curve_data (const potrace_curve_t &c, std::string *out)
{
  if (c.n == 0)
    return;
  *out += 'M';
  point (out, c.c[c.n - 1][2]);
  for (int i = 0; i < c.n; ++i)
    {
      if (c.tag[i] == POTRACE_CURVETO)
        {
          *out += 'C';
          point (out, c.c[i][0]);
          *out += ' ';
          point (out, c.c[i][1]);
          *out += ' ';
        }
      else
        {
          *out += 'L';
          point (out, c.c[i][1]);
          *out += 'L';
        }
      point (out, c.c[i][2]);
    }
  *out += 'Z';
}

/* A path element for each outline with its holes, then those of the
 * outlines inside the holes: potrace's tree of outlines.  Kept apart so
 * that no attribute grows past what SVG readers take (libxml2 stops at
 * 10 MB). */
void
paths (const potrace_path_t *tree, std::string *out)
{
  for (const potrace_path_t *p = tree; p; p = p->sibling)
    {
      *out += "<path d=\"";
      curve_data (p->curve, out);
      for (const potrace_path_t *hole = p->childlist; hole; hole = hole->sibling)
        curve_data (hole->curve, out);
      *out += "\"/>\n";
      for (const potrace_path_t *hole = p->childlist; hole; hole = hole->sibling)
        paths (hole->childlist, out);
    }
}

/* The cells of colour and above as rectangles with the cells' own edges:
 * each run of a row, drawn as tall as the rows below it repeat it. */
void
rectangles (const guint8 *indices, gint width, gint height, int colour,
            std::string *out)
{
  auto same_mask = [&] (gint a, gint b) {
    const guint8 *ra = indices + static_cast<gsize> (a) * width;
    const guint8 *rb = indices + static_cast<gsize> (b) * width;
    for (gint x = 0; x < width; ++x)
      if ((ra[x] >= colour) != (rb[x] >= colour))
        return false;
    return true;
  };
  char buf[96];
  *out += "<path d=\"";
  for (gint y = 0, next; y < height; y = next)
    {
      for (next = y + 1; next < height && same_mask (y, next); ++next)
        ;
      const guint8 *row = indices + static_cast<gsize> (y) * width;
      for (gint x = 0, end; x < width; x = end)
        {
          for (end = x; end < width && row[end] >= colour; ++end)
            ;
          if (end > x)
            {
              std::snprintf (buf, sizeof buf, "M%d %dh%dv%dh%dZ", x, y, end - x,
                             next - y, x - end);
              *out += buf;
            }
          for (; end < width && row[end] < colour; ++end)
            ;
        }
    }
  *out += "\"/>\n";
}

std::string
hex (const Quillmoor_Color &c)
{
  char buf[8];
  std::snprintf (buf, sizeof buf, "#%02x%02x%02x", c.red, c.green, c.blue);
  return buf;
}

/* One colour's group: the cells of colour and above, traced, or as
 * rectangles with squares. */
bool
layer (const guint8 *indices, gint width, gint height, int colour,
       const Quillmoor_Color &fill, bool squares, std::string *out)
{
  const std::string head = "<g id=\"color" + std::to_string (colour)
                           + "\" fill=\"" + hex (fill) + "\"";
  if (squares)
    {
      *out = head + " shape-rendering=\"crispEdges\">\n";
      rectangles (indices, width, height, colour, out);
      *out += "</g>\n";
      return true;
    }

  std::unique_ptr<potrace_param_t, ParamFree> param (potrace_param_default ());
  if (! param)
    return false;
  /* Every cell counts: a speck left out is a speck of the wrong colour. */
  param->turdsize = 0;
  /* Corners kept sharper than potrace's default (1.0): strokes a few
   * cells wide keep their ends, and the drawing matches the pixels in about
   * 95 % of the cells rather than 91 % (Grass, at its defaults). */
  param->alphamax = 0.4;
  /* Potrace's rows count from its y = 0 as the image's rows do, so its
   * coordinates are the image's. */
  const gint words = (width + word_bits - 1) / word_bits;
  std::vector<potrace_word> map (static_cast<gsize> (words) * height);
  potrace_bitmap_t bitmap { width, height, words, map.data () };
  for (gint y = 0; y < height; ++y)
    {
      const guint8 *row = indices + static_cast<gsize> (y) * width;
      potrace_word *line = map.data () + static_cast<gsize> (y) * words;
      for (gint x = 0; x < width; ++x)
        if (row[x] >= colour)
          line[x / word_bits] |= potrace_word (1) << (word_bits - 1 - x % word_bits);
    }
  std::unique_ptr<potrace_state_t, StateFree> state (
    potrace_trace (param.get (), &bitmap));
  if (! state || state->status != POTRACE_STATUS_OK)
    return false;
  std::vector<potrace_word> ().swap (map);
  *out = head + " fill-rule=\"evenodd\">\n";
  paths (state->plist, out);
  *out += "</g>\n";
  return true;
}

} // namespace

bool
svg_of_pattern (const guint8 *indices, gint width, gint height,
                const Quillmoor_Color palette[4], const PaperSize &paper,
                bool squares, std::string *out)
try
{
  /* The three colours traced side by side: potrace keeps no state between
   * calls, and tracing is nearly all of the time. */
  std::string groups[3];
  bool drawn[3] = {};
  auto draw = [&] (int i) {
    try
      {
        drawn[i] = layer (indices, width, height, i + 1, palette[i + 1],
                          squares, &groups[i]);
      }
    catch (const std::bad_alloc &)
      {
        drawn[i] = false;
      }
  };
  std::vector<std::thread> threads;
  for (int i = 1; i < 3; ++i)
    try
      {
        threads.emplace_back (draw, i);
      }
    catch (const std::system_error &)
      {
        draw (i);
      }
  draw (0);
  for (std::thread &t : threads)
    t.join ();
  if (! (drawn[0] && drawn[1] && drawn[2]))
    return false;

  std::string &svg = *out;
  svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  const std::string w = std::to_string (width), h = std::to_string (height);
  svg += " width=\"" + (paper.width.empty () ? w : paper.width) + "\"";
  svg += " height=\"" + (paper.height.empty () ? h : paper.height) + "\"";
  svg += " viewBox=\"0 0 " + w + " " + h + "\">\n";
  svg += "<rect id=\"background\" width=\"" + w + "\" height=\"" + h
         + "\" fill=\"" + hex (palette[0]) + "\"/>\n";
  for (std::string &g : groups)
    {
      svg += g;
      std::string ().swap (g);
    }
  svg += "</svg>\n";
  return true;
}
catch (const std::bad_alloc &)
{
  return false;
}

} // namespace qmr
