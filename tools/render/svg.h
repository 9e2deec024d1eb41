/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The flat pattern as a vector drawing, for print and cutting. */
#ifndef QUILLMOOR_RENDER_SVG_H
#define QUILLMOOR_RENDER_SVG_H

#include <string>

#include "quillmoor/quillmoor.h"

namespace qmr
{

/* The drawing's size on paper, as SVG lengths ("30cm"); empty for a
 * drawing measured in pixels. */
struct PaperSize
{
  std::string width, height;
};

/* An SVG of the width x height pattern (0 the background, 1 to 3 the
 * pattern colours) in the palette's four flat colours: the background as
 * one rectangle, then a group per pattern colour, each filled over every
 * cell of that colour and of the colours drawn after it, so that the
 * smoothed outlines leave no gaps between colours.  With squares (a
 * pattern laid out on squares) the cells' own edges are kept, as
 * rectangles, instead of being traced and smoothed.  false when memory
 * runs out. */
bool svg_of_pattern (const guint8 *indices, gint width, gint height,
                     const Quillmoor_Color palette[4], const PaperSize &paper,
                     bool squares, std::string *out);

} // namespace qmr

#endif
