/* SPDX-License-Identifier: GPL-3.0-or-later */
/* quillmoor_draw_line, quillmoor_flood and quillmoor_plot on small canvases
 * with arbitrary coordinates, thicknesses and colours.  Operations whose
 * coordinates stay small are also run through the literal step-by-step
 * versions of the test suite on a twin canvas, which must end up equal. */
#include "fuzz_support.h"
#include "reference.h"

namespace
{

// Turns the fuzz input into at most twelve drawing operations on two canvases that start equal.
// The library draws on one; on the other, lines and floods go through the reference versions when
// every operand passes small, and through the library otherwise. Plots and background fills use
// the library on both. The canvases are compared after each operation, so a mismatch points to the
// one that caused it.
bool
small (gint v)
{
  return v >= -300 && v <= 300;
}

gint
coordinate (FuzzedDataProvider &in)
{
  // The near range overshoots a canvas of at most 40 a side in both directions, and its values
  // pass small.
  return in.ConsumeBool () ? in.ConsumeIntegralInRange<gint> (-60, 60)
                           : fz::edgy_int (in);
}

} /* namespace */

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  FuzzedDataProvider in (data, size);
  const gint w = in.ConsumeIntegralInRange<gint> (1, 40);
  const gint h = in.ConsumeIntegralInRange<gint> (1, 40);
  fz::Canvas lib (w, h), ref (w, h);
  FUZZ_CHECK (lib.ok && ref.ok);

  Quillmoor_Color palette[4];
  for (auto &c : palette)
    c = fz::color (in);
  fz::scribble (lib, in, palette, 4);
  // Copied after the scribble, so that both canvases enter the first operation equal.
  for (std::size_t i = 0; i < lib.cells (); i++)
    ref.at (i) = lib.at (i);

  // Spent input ends the run; the provider would otherwise keep returning the lowest value of each
  // range.
  for (int op = 0; op < 12 && in.remaining_bytes () > 0; op++)
    {
      const Quillmoor_Color c = palette[in.ConsumeIntegralInRange<int> (0, 3)];
      switch (in.ConsumeIntegralInRange<int> (0, 3))
        {
        case 0:
          {
            // Separate declarators fix the order of the reads; as call arguments their order would
            // be unspecified.
            gint x0 = coordinate (in), y0 = coordinate (in);
            gint x1 = coordinate (in), y1 = coordinate (in);
            gint t = in.ConsumeBool () ? in.ConsumeIntegralInRange<gint> (-2, 6)
                                       : fz::edgy_int (in);
            // With x0 = 301 both canvases get the library's line, so the check then shows only
            // that it repeats itself.
            quillmoor_draw_line (x0, y0, x1, y1, t, lib.get (), &c);
            if (small (x0) && small (y0) && small (x1) && small (y1)
                && small (t))
              ref::draw_line (x0, y0, x1, y1, t, ref.get (), &c);
            else
              quillmoor_draw_line (x0, y0, x1, y1, t, ref.get (), &c);
            break;
          }
        case 1:
          {
            gint x = coordinate (in), y = coordinate (in);
            // Drawn independently of c, so border and fill may be the same colour.
            const Quillmoor_Color border =
              palette[in.ConsumeIntegralInRange<int> (0, 3)];
            quillmoor_flood (lib.get (), x, y, &border, &c);
            if (small (x) && small (y))
              ref::flood (ref.get (), x, y, &border, &c);
            else
              quillmoor_flood (ref.get (), x, y, &border, &c);
            break;
          }
        case 2:
          {
            gint x = coordinate (in), y = coordinate (in);
            quillmoor_plot (x, y, lib.get (), &c);
            quillmoor_plot (x, y, ref.get (), &c);
            break;
          }
        default:
          quillmoor_set_background (lib.get (), c);
          quillmoor_set_background (ref.get (), c);
          break;
        }
      FUZZ_CHECK (lib.same_pixels (ref));
    }
  return 0;
}
