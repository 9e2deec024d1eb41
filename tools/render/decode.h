/* SPDX-License-Identifier: GPL-3.0-or-later */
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

struct PngState;

/* A PNG file read in order, band by band, so that a render can start on
 * what does not need its pixels while they are read.  The header is
 * checked as decode_image checks it; the rows' memory is taken at once.
 * An interlaced image, which gives no row before its last pass, is not
 * read this way. */
class PngReader
{
public:
  PngReader ();
  PngReader (const PngReader &) = delete;
  PngReader &operator= (const PngReader &) = delete;
  ~PngReader ();

  /* Reads the header from in (a PNG file, read from its start).  false
   * with *error set when decode_image would refuse it, and with *error
   * empty when it is interlaced. */
  bool open (FILE *in, gint64 max_pixels, std::string *error);
  gint width () const;
  gint height () const;
  gint channels () const;
  /* Memory for every row, packed; null when it cannot be had. */
  guchar *pixels ();
  /* Decodes the rows before end into pixels (), in order; false with
   * *error set when the data is damaged. */
  bool read_to (gint end, std::string *error);
  /* After the last row: the rest of the file checked; out takes the
   * pixels and the profile. */
  bool finish (Decoded *out, std::string *error);

private:
  std::unique_ptr<PngState> st_;
  Decoded                   image_;
  gint                      next_ = 0;
};

} // namespace qmr

#endif
