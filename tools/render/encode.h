/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Writing an image as PNG, JPEG or TIFF, to a sink of bytes. */
#ifndef QUILLMOOR_RENDER_ENCODE_H
#define QUILLMOOR_RENDER_ENCODE_H

#include <functional>
#include <optional>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace qmr
{

enum class FileFormat
{
  png,
  jpeg,
  tiff,
  svg      /* the flat pattern as vectors, drawn apart from the pixels */
};

/* The format OUTPUT's extension names (case aside): .png PNG, .jpg, .jpeg
 * and .jpe JPEG, .tif and .tiff TIFF, .svg SVG, no extension PNG; none for another
 * extension. */
std::optional<FileFormat> format_of_path (const std::string &path);
/* The extensions format_of_path knows, ".png, .jpg, ...". */
std::string output_extensions ();

/* The compression effort of a PNG, 0 (none) to 9 (smallest). */
constexpr int default_compression = 2;
/* A JPEG's quality, 1 to 100. */
constexpr int default_quality = 90;

struct Encoding
{
  FileFormat format = FileFormat::png;
  int        compression = default_compression;
  int        quality = default_quality;
  double     dpi = 0;    /* the resolution recorded; 0 records none */
};

/* Takes count bytes; false (with errno, or 0 for an I/O error without
 * one) when they cannot be written. */
using ByteSink = std::function<bool (const guchar *bytes, gsize count)>;

/* Writes image (8-bit RGB or RGBA, its "icc-profile" option kept) in the
 * encoding's format to sink.  A JPEG has no alpha: an RGBA image is put
 * over white.  false with *why set when encoding fails or sink refuses
 * (then *why is empty and the sink's errno tells). */
bool encode_image (GdkPixbuf *image, const Encoding &encoding,
                   const ByteSink &sink, std::string *why);

} // namespace qmr

#endif
