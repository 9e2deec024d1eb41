/* quillmoor-render's image reading over arbitrary bytes: the header check
 * and the PNG and JPEG decoders, with the pixel limit set low so that a
 * run stays fast.  A decoded image must keep to the limit and to the
 * layout it reports, every byte of it readable. */
#include "decode.h"

#include <cstdint>
#include <cstdio>

#include "fuzz_support.h"

namespace
{

constexpr gint64 fuzz_max_pixels = 1 << 16;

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
