/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The command line of quillmoor-render. */
#ifndef QUILLMOOR_RENDER_OPTIONS_H
#define QUILLMOOR_RENDER_OPTIONS_H

#include <string>

#include "encode.h"
#include "render.h"

namespace qmr
{

/* Exit statuses. */
constexpr int exit_ok = 0;
constexpr int exit_failure = 1;   /* unreadable input, unwritable output */
constexpr int exit_usage = 2;     /* bad options */

struct Region
{
  gint x = 0, y = 0, width = 0, height = 0;
};

/* --dpi's range, and its value for a canvas given in mm, cm or in. */
constexpr double min_dpi = 1, max_dpi = 2400, default_dpi = 300;

/* A canvas given on paper: its sides in unit ("mm", "cm" or "in"), of
 * which per_inch make an inch. */
struct PhysicalCanvas
{
  double      width = 0, height = 0;
  const char *unit = nullptr;
  double      per_inch = 1;
};

struct Options
{
  Settings    settings;
  std::string input;              /* empty with a canvas */
  std::string output;
  bool        has_canvas = false;
  gint        canvas_width = 0, canvas_height = 0;
  PhysicalCanvas paper;           /* unit null for a canvas in pixels */
  bool        has_region = false;
  Region      region;
  bool        has_seed = false;
  guint       seed = 0;
  bool        quiet = false;
  gint64      max_pixels = 0;     /* the largest INPUT image accepted */
  /* --palette-from: a file, or "input" for INPUT itself; empty for none. */
  std::string palette_from;
  bool        color_given[qm::palette_groups] = {};
  bool        tile = false;
  Encoding    encoding;           /* of OUTPUT, by its extension */
  bool        show_version = false;  /* --version: nothing else was read */
};

/* --palette-from's word for INPUT itself. */
constexpr char palette_from_input[] = "input";

struct ParseResult
{
  int         status = exit_ok;   /* exit_ok: go on and render */
  std::string message;            /* one line for stderr otherwise */
};

/* Parses argv (program name first).  --help prints the help and exits. */
ParseResult parse_options (int argc, char **argv, Options *options);

/* Checks a region against the image it applies to; "" when it fits. */
std::string check_region (const Region &region, gint image_width,
                          gint image_height);

} // namespace qmr

#endif
