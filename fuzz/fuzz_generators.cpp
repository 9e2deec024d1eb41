/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The three pattern generators with arbitrary number, size, length,
 * thickness and angle, kept to bounded work: counts are folded below 41 and
 * stamp sides that could be allocated are folded below 121 (sides whose
 * square leaves the gint range stay, since those must fail fast).
 *
 * Checked for every input: the result, that only the background and the
 * listed colours appear, that a failed call leaves the canvas alone, that
 * progress stays within [0, 0.33) and never goes back, and that each
 * generator paints what the documented composition of the public
 * primitives paints from the same seed. */
#include "fuzz_support.h"
#include "reference.h"

#include <cmath>

namespace
{

std::vector<double> progress_seen;

gboolean
record_progress (gdouble v)
{
  progress_seen.push_back (v);
  return TRUE;
}

gint
fold_count (gint n)
{
  return n > 40 ? n % 41 : n;
}

gint
fold_side (gint s)
{
  return (s > 120 && s <= 46340) ? s % 121 : s;
}

bool
fits_stamp (gint side)
{
  return side > 0 && (gint64) side * side <= G_MAXINT;
}

/* Blobs or sprawls as their generator documents them: reseed, one stamp,
 * then per shape: draw it, take its centre, stamp it in colour i mod n. */
gint
compose_shapes (bool sprawl, Quillmoor_Canvas *mc, gint number, gint size,
                GArray *colors)
{
  quillmoor_reseed ();
  if (sprawl && size < 40)
    size = 40;
  fz::Canvas stamp (size, size);
  if (!stamp.ok)
    return 0;
  for (gint i = 0; i < number; i++)
    {
      if (sprawl)
        quillmoor_draw_sprawl (stamp.get ());
      else if (!quillmoor_draw_blob (stamp.get ()))
        return 0;
      gint x = quillmoor_random (0, (gint) mc->width);
      gint y = quillmoor_random (0, (gint) mc->height);
      quillmoor_copy_blob (stamp.get (), mc, x, y,
                           &g_array_index (colors, Quillmoor_Color,
                                           (guint) i % colors->len));
    }
  return 1;
}

/* Grass blades step by step, for lengths small enough for plain
 * arithmetic. */
void
compose_grass (Quillmoor_Canvas *mc, gfloat angle, gint number, gint length,
               gint thickness, GArray *colors)
{
  quillmoor_reseed ();
  gfloat rad = (gfloat) ((double) angle * 0.017453292519943295);
  for (gint i = 0; i < number; i++)
    {
      gint x0 = quillmoor_random (0, (gint) mc->width - 1);
      gint y0 = quillmoor_random (0, (gint) mc->height - 1);
      gfloat rotation = quillmoor_random_angle ();
      gfloat rotation2 = rotation + rad;
      gint x1 = (gint) (x0 + length * cos ((double) rotation));
      gint y1 = (gint) (y0 + length * sin ((double) rotation));
      gint x2 = (gint) (x0 + length * cos ((double) rotation2));
      gint y2 = (gint) (y0 + length * sin ((double) rotation2));
      const Quillmoor_Color *c = &g_array_index (colors, Quillmoor_Color,
                                                 (guint) i % colors->len);
      ref::draw_line (x0, y0, x1, y1, thickness, mc, c);
      ref::draw_line (x0, y0, x2, y2, thickness, mc, c);
    }
}

} /* namespace */

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  FuzzedDataProvider in (data, size);
  const int which = in.ConsumeIntegralInRange<int> (0, 2);
  const gint w = in.ConsumeIntegralInRange<gint> (1, 48);
  const gint h = in.ConsumeIntegralInRange<gint> (1, 48);
  const guint seed = in.ConsumeIntegral<guint> ();
  const Quillmoor_Color bg = fz::color (in);

  GArray *colors = g_array_new (FALSE, FALSE, sizeof (Quillmoor_Color));
  const int n_colors = in.ConsumeIntegralInRange<int> (0, 4);
  for (int i = 0; i < n_colors; i++)
    {
      Quillmoor_Color c = fz::color (in);
      g_array_append_val (colors, c);
    }

  const gint number = fold_count (fz::edgy_int (in));
  const gint side = fold_side (fz::edgy_int (in));
  const gint length = fz::edgy_int (in);
  const gint thickness = in.ConsumeBool ()
                           ? in.ConsumeIntegralInRange<gint> (-2, 8)
                           : fz::edgy_int (in);
  const gfloat angle = in.ConsumeBool () ? 20.0f : fz::edgy_float (in);

  fz::Canvas mc (w, h), twin (w, h);
  FUZZ_CHECK (mc.ok && twin.ok);
  quillmoor_set_background (mc.get (), bg);
  quillmoor_set_background (twin.get (), bg);

  quillmoor_fix_seed (seed);
  progress_seen.clear ();
  gint result;
  bool compared = false;
  switch (which)
    {
    case 0:
      result = quillmoor_create_grass (mc.get (), angle, number, length,
                                       thickness, colors, record_progress);
      FUZZ_CHECK (result == 1);
      if (n_colors > 0 && std::abs ((gint64) length) <= 2000
          && thickness >= -2 && thickness <= 8 && std::isfinite (angle)
          && std::fabs (angle) < 1e6f)
        {
          compose_grass (twin.get (), angle, number, length, thickness,
                         colors);
          compared = true;
        }
      break;
    case 1:
      result = quillmoor_create_blobs (mc.get (), number, side, colors,
                                       record_progress);
      FUZZ_CHECK (result == (fits_stamp (side) ? 1 : 0));
      if (n_colors > 0)
        {
          FUZZ_CHECK (compose_shapes (false, twin.get (), number, side,
                                      colors) == result);
          compared = true;
        }
      break;
    default:
      result = quillmoor_create_sprawls (mc.get (), number, side, colors,
                                         record_progress);
      FUZZ_CHECK (result == (fits_stamp (side < 40 ? 40 : side) ? 1 : 0));
      if (n_colors > 0)
        {
          FUZZ_CHECK (compose_shapes (true, twin.get (), number, side,
                                      colors) == result);
          compared = true;
        }
      break;
    }
  quillmoor_use_clock_seed ();

  /* Only the background and the listed colours; nothing at all painted by
   * a failed call, with no colours, or with no shapes. */
  for (std::size_t i = 0; i < mc.cells (); i++)
    {
      const Quillmoor_Color &c = mc.at (i);
      bool known = fz::same (c, bg);
      for (guint k = 0; k < colors->len && !known; k++)
        known = fz::same (c, g_array_index (colors, Quillmoor_Color, k));
      FUZZ_CHECK (known);
      if (result == 0 || n_colors == 0 || number <= 0)
        FUZZ_CHECK (fz::same (c, bg));
    }
  if (compared)
    FUZZ_CHECK (mc.same_pixels (twin));

  if (number <= 0 || result == 0)
    FUZZ_CHECK (progress_seen.empty () || result == 0);
  for (std::size_t i = 0; i < progress_seen.size (); i++)
    {
      FUZZ_CHECK (progress_seen[i] >= 0.0 && progress_seen[i] < 0.33);
      if (i > 0)
        FUZZ_CHECK (progress_seen[i] > progress_seen[i - 1]);
    }

  g_array_free (colors, TRUE);
  return 0;
}
