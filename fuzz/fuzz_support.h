/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Shared pieces of the core's fuzz targets: the tests' canvas, colour
 * comparison, edgy values and a check that aborts (so libFuzzer keeps the input). */
#ifndef QUILLMOOR_FUZZ_SUPPORT_H
#define QUILLMOOR_FUZZ_SUPPORT_H

#include "canvas.h"
#include "quillmoor/quillmoor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#define FUZZ_CHECK(cond)                                                   \
  do                                                                       \
    {                                                                      \
      if (!(cond))                                                         \
        {                                                                  \
          std::fprintf (stderr, "%s:%d: check failed: %s\n", __FILE__,     \
                        __LINE__, #cond);                                  \
          std::abort ();                                                   \
        }                                                                  \
    }                                                                      \
  while (0)

namespace fz
{

using qt::Canvas;

inline bool
same (const Quillmoor_Color &a, const Quillmoor_Color &b)
{
  return qt::operator== (a, b);
}

inline Quillmoor_Color
color (FuzzedDataProvider &in)
{
  Quillmoor_Color c;
  c.red = in.ConsumeIntegral<guint8> ();
  c.green = in.ConsumeIntegral<guint8> ();
  c.blue = in.ConsumeIntegral<guint8> ();
  return c;
}

/* Random but valid starting contents, so a fill's barriers vary. */
inline void
scribble (qt::Canvas &c, FuzzedDataProvider &in, const Quillmoor_Color *palette,
          std::size_t n)
{
  for (std::size_t i = 0; i < c.cells (); i++)
    c.at (i) = palette[in.ConsumeIntegralInRange<std::size_t> (0, n - 1)];
}

/* An integer that is often one of the values where arithmetic breaks. */
inline gint
edgy_int (FuzzedDataProvider &in)
{
  static const gint edges[] = { 0, 1, -1, 2, -2, G_MAXINT, G_MININT,
                                G_MAXINT - 1, G_MININT + 1, 46340, 46341,
                                65535, 65536, 32767, 32768 };
  switch (in.ConsumeIntegralInRange<int> (0, 3))
    {
    case 0:
      return edges[in.ConsumeIntegralInRange<std::size_t> (
        0, sizeof edges / sizeof edges[0] - 1)];
    case 1:
      return in.ConsumeIntegralInRange<gint> (-100, 100);
    default:
      return in.ConsumeIntegral<gint> ();
    }
}

/* A float that is often NaN, an infinity, a huge value or a tiny one. */
inline gfloat
edgy_float (FuzzedDataProvider &in)
{
  static const gfloat edges[] = { 0.0f, -0.0f, 1.0f, -1.0f, 0.5f,
                                  __builtin_nanf (""), __builtin_inff (),
                                  -__builtin_inff (), 1e30f, -1e30f,
                                  3.4028235e38f, -3.4028235e38f, 1e-45f,
                                  2147483648.0f, -2147483904.0f };
  switch (in.ConsumeIntegralInRange<int> (0, 2))
    {
    case 0:
      return edges[in.ConsumeIntegralInRange<std::size_t> (
        0, sizeof edges / sizeof edges[0] - 1)];
    case 1:
      return in.ConsumeFloatingPointInRange<float> (-4.0f, 4.0f);
    default:
      {
        guint32 bits = in.ConsumeIntegral<guint32> ();
        gfloat f;
        std::memcpy (&f, &bits, sizeof f);
        return f;
      }
    }
}

} /* namespace fz */

#endif
