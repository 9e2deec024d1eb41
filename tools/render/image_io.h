/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Reading images, and writing them so that OUTPUT is whole or untouched. */
#ifndef QUILLMOOR_RENDER_IMAGE_IO_H
#define QUILLMOOR_RENDER_IMAGE_IO_H

#include <functional>
#include <string>

#include "decode.h"
#include "encode.h"
#include "handles.h"

namespace qmr
{

/* A PNG or JPEG file as 8-bit RGB or RGBA, its colour profile kept; null
 * with *error set (naming the file) when it cannot be read, is damaged, or
 * holds more than max_pixels pixels. */
PixbufPtr load_image (const std::string &path, gint64 max_pixels,
                      std::string *error);

/* A PNG file read as the render goes, where that can be: one that is not
 * interlaced, and whose declared image is at most 64 times its size (a
 * photo packs 2 to 4 to 1; flat pictures that pack tighter are read
 * first, as load_image reads them), so that what a damaged file that
 * claims a large image costs before its data fails stays within a few
 * times what it holds. */
class StreamedPng
{
public:
  StreamedPng () = default;
  StreamedPng (const StreamedPng &) = delete;
  StreamedPng &operator= (const StreamedPng &) = delete;
  ~StreamedPng ();

  /* true when path is such a file, its header read.  false otherwise:
   * with *error set (naming the file) when it cannot be read at all, and
   * empty when load_image is to read it. */
  bool open (const std::string &path, gint64 max_pixels, std::string *error);
  PngReader &reader () { return reader_; }
  /* The image once its rows are read; null with *error set (naming the
   * file) when the rest of the file is damaged. */
  PixbufPtr finish (std::string *error);
  /* A failure of reader () as load_image would tell it. */
  std::string failure (const std::string &why) const;

private:
  FILE       *file_ = nullptr;
  PngReader   reader_;
  std::string path_;
};

/* A width x height RGB image in mid-grey (128); null when out of memory. */
PixbufPtr grey_canvas (gint width, gint height);

/* An image written to a temporary file beside its path and renamed over the
 * path only when complete: the path holds the whole new image or what it
 * held before.  Opened before the render, so that an unwritable OUTPUT
 * fails at once rather than after a long render. */
class OutputFile
{
public:
  OutputFile () = default;
  OutputFile (const OutputFile &) = delete;
  OutputFile &operator= (const OutputFile &) = delete;
  ~OutputFile ();

  bool open (const std::string &path, std::string *error);
  bool commit (GdkPixbuf *image, const Encoding &encoding,
               std::string *error);
  /* The same with the file's bytes made already. */
  bool commit_bytes (const std::string &bytes, std::string *error);

private:
  /* Writes the file to the sink; false with *why, or with an empty *why
   * when the sink refused. */
  using Encoder = std::function<bool (const ByteSink &, std::string *why)>;
  bool commit_with (const Encoder &encode, std::string *error);

  std::string path_;
  std::string tmp_;
  int         fd_ = -1;

  void discard ();
};

/* Removes a temporary output left by an interrupted save; safe to call
 * from a signal handler. */
void remove_pending_output ();

} // namespace qmr

#endif
