/* Decoding PNG and JPEG files into 8-bit RGB or RGBA, with the image's
 * declared size checked before any pixel memory is taken. */
#ifndef QUILLMOOR_RENDER_DECODE_H
#define QUILLMOOR_RENDER_DECODE_H

#include <cstdio>
#include <string>

#include "handles.h"

namespace qmr
{

/* The largest image the tool can paint: what --canvas accepts. */
constexpr gint   max_image_side = 65535;
constexpr gint64 max_image_pixels = G_MAXINT;

/* Default of --max-pixels: above any camera's photo, and an RGBA image of
 * it still fits in 2 GB. */
constexpr gint64 default_max_pixels = 500000000;

enum class Format
{
  none,
  png,
  jpeg
};

struct Decoded
{
  gint        width = 0, height = 0;
  gint        channels = 0;       /* 3 (RGB) or 4 (RGBA), rows packed */
  BytesPtr    pixels;
  std::string icc_profile;        /* the embedded colour profile, if any */
};

/* Which of the two formats the first bytes of a file announce. */
Format sniff_format (const guchar *head, gsize length);

/* Decodes the PNG or JPEG file `in` (read from its start).  An image of
 * more than max_pixels pixels, or wider or taller than the tool can
 * paint, is refused from its header.  Pixel memory grows with the rows
 * actually decoded, so a file that only claims a large image costs what
 * its data fills.  Damaged data, whatever the library could make of it,
 * is an error.  On failure returns false with *error set (no file name). */
bool decode_image (FILE *in, gint64 max_pixels, Decoded *out,
                   std::string *error);

} // namespace qmr

#endif
