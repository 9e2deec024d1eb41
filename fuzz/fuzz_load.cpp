/* SPDX-License-Identifier: GPL-3.0-or-later */
/* quillmoor-render's image reading over arbitrary bytes: the header check
 * and the PNG and JPEG decoders, with the pixel limit set low so that a
 * run stays fast.  A decoded image must keep to the limit and to the
 * layout it reports, every byte of it readable.  A PNG read band by band
 * (as the render reads it) must fail or give the same pixels as the whole
 * file decoded at once. */
#include "decode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_support.h"

namespace
{

constexpr gint64 fuzz_max_pixels = 1 << 16;

/* Reads data as the render does, in bands of a few rows: 1 with the
 * whole image in *image, 0 when the data fails, -1 when the reader does
 * not take it (an interlaced image). */
int
read_in_bands (const uint8_t *data, size_t size, qmr::Decoded *image)
{
  FILE *in = fmemopen (const_cast<uint8_t *> (data), size, "rb");
  FUZZ_CHECK (in);
  qmr::PngReader reader;
  std::string error;
  int outcome = reader.open (in, fuzz_max_pixels, &error) ? 1
                : error.empty ()                          ? -1
                                                          : 0;
  if (outcome == 1)
    {
      FUZZ_CHECK (reader.pixels ());
      for (gint end = 0; outcome == 1 && end < reader.height ();)
        {
          end = std::min (reader.height (), end + 7);
          outcome = reader.read_to (end, &error) ? 1 : 0;
        }
      if (outcome == 1 && ! reader.finish (image, &error))
        outcome = 0;
      FUZZ_CHECK (outcome == 1 || ! error.empty ());
    }
  std::fclose (in);
  return outcome;
}

} /* namespace */

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  FILE *in = fmemopen (const_cast<uint8_t *> (data), size, "rb");
  FUZZ_CHECK (in);
  qmr::Decoded image;
  std::string error;
  const bool ok = qmr::decode_image (in, fuzz_max_pixels, &image, &error);
  std::fclose (in);
  if (qmr::sniff_format (data, size) == qmr::Format::png)
    {
      qmr::Decoded banded;
      const int outcome = read_in_bands (data, size, &banded);
      if (outcome >= 0)
        {
          FUZZ_CHECK ((outcome == 1) == ok);
          if (ok)
            FUZZ_CHECK (banded.width == image.width && banded.height == image.height
                        && banded.channels == image.channels
                        && banded.icc_profile == image.icc_profile
                        && std::memcmp (banded.pixels.get (), image.pixels.get (),
                                        gsize (image.width) * image.height
                                          * image.channels) == 0);
        }
    }
  if (! ok)
    {
      FUZZ_CHECK (! error.empty () && ! image.pixels);
      return 0;
    }
  FUZZ_CHECK (image.width >= 1 && image.height >= 1);
  FUZZ_CHECK (static_cast<gint64> (image.width) * image.height
              <= fuzz_max_pixels);
  FUZZ_CHECK (image.channels == 3 || image.channels == 4);
  FUZZ_CHECK (image.pixels);
  const gsize bytes = static_cast<gsize> (image.width) * image.height
                      * image.channels;
  unsigned sum = 0;
  for (gsize i = 0; i < bytes; ++i)
    sum += image.pixels.get ()[i];
  volatile unsigned sink = sum;
  (void) sink;
  return 0;
}
