/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The outline operations: quillmoor_sprawl_points with arbitrary heights,
 * periods and (bounded) lengths, and arbitrary point and length lists
 * through rotation, reorientation and smoothing with arbitrary angles,
 * offsets and loop counts; then whole sprawl and blob stamps of any small
 * width and height.  Each step is compared with its plain definition
 * wherever that definition is free of overflow. */
#include "fuzz_support.h"
#include "reference_shapes.h"

#include <cmath>

namespace
{

const Quillmoor_Color black = { 0, 0, 0 };
const Quillmoor_Color red = { 255, 0, 0 };
const Quillmoor_Color white = { 255, 255, 255 };

using Points = std::vector<Quillmoor_Point>;

// Copies the points, so the library can change the array in place while the copy goes through the
// plain definition. An empty array gives an empty vector.
Points
to_vector (GArray *a)
{
  auto *p = reinterpret_cast<Quillmoor_Point *> (a->data);
  return Points (p, p + a->len);
}

bool
equal (GArray *a, const Points &b)
{
  if (a->len != b.size ())
    return false;
  auto *p = reinterpret_cast<Quillmoor_Point *> (a->data);
  for (guint i = 0; i < a->len; i++)
    if (p[i].x != b[i].x || p[i].y != b[i].y)
      return false;
  return true;
}

// Keeps the work small: 7 becomes 0 and 20 becomes 6. Zero and negative counts pass unchanged, so
// the library must cope with them too.
gint
fold_loops (gint loops)
{
  return loops > 6 ? loops % 7 : loops;
}

/* Rotation, reorientation and smoothing of a point list against their
 * definitions; after a step the definition cannot follow, the library's
 * result is carried on. */
void
chain (FuzzedDataProvider &in, GArray *list)
{
  Points plain = to_vector (list);
  const gfloat theta = fz::edgy_float (in);
  quillmoor_rotate_points (list, theta);
  // The reference returns false when it cannot follow the step, and is not called at all for an
  // infinite or NaN angle. In both cases plain may no longer match the list.
  if (std::isfinite (theta) && ref::rotate_points (plain, theta))
    FUZZ_CHECK (equal (list, plain));
  // Starts the next step from the library's points, so that a skipped comparison does not spoil
  // the later ones.
  plain = to_vector (list);

  const gint offset = fz::edgy_int (in);
  quillmoor_reorient_points (list, offset);
  if (ref::reorient_points (plain, offset))
    FUZZ_CHECK (equal (list, plain));
  plain = to_vector (list);

  const gint loops = fold_loops (fz::edgy_int (in));
  quillmoor_smooth_points (list, loops);
  // Smoothing has no skipped case: the reference must agree for whatever coordinates the earlier
  // steps left.
  ref::smooth_points (plain, loops);
  FUZZ_CHECK (equal (list, plain));
}

} /* namespace */

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  FuzzedDataProvider in (data, size);
  switch (in.ConsumeIntegralInRange<int> (0, 3))
    {
    case 0:
      {
        gint length = fz::edgy_int (in);
        // Only large positive lengths are folded, 2500 to 499 for example; negative ones are kept
        // to test the empty edge.
        if (length > 2000)
          length %= 2001;
        const gint hmin = fz::edgy_int (in), hmax = fz::edgy_int (in);
        const gint pmin = fz::edgy_int (in), pmax = fz::edgy_int (in);
        quillmoor_fix_seed (in.ConsumeIntegral<guint> ());
        quillmoor_reseed ();
        GArray *list = quillmoor_sprawl_points (hmin, hmax, pmin, pmax, length);
        // Each long edge has half the length in points, rounded down, beside 80 fixed ones: length
        // 101 gives 50 and a list of 180, while zero or less gives 80.
        const guint edge = length > 0 ? (guint) length / 2 : 0;
        FUZZ_CHECK (list->len == 80 + 2 * edge);
        chain (in, list);
        g_array_free (list, TRUE);
        break;
      }
    case 1:
      {
        GArray *list = g_array_new (FALSE, FALSE, sizeof (Quillmoor_Point));
        // Zero is included, so the three steps also run on an empty list.
        const int n = in.ConsumeIntegralInRange<int> (0, 200);
        for (int i = 0; i < n; i++)
          {
            Quillmoor_Point q = { fz::edgy_int (in), fz::edgy_int (in) };
            g_array_append_val (list, q);
          }
        chain (in, list);
        g_array_free (list, TRUE);
        break;
      }
    case 2:
      {
        GArray *list = g_array_new (FALSE, FALSE, sizeof (gint));
        const int n = in.ConsumeIntegralInRange<int> (0, 200);
        std::vector<gint> plain;
        for (int i = 0; i < n; i++)
          {
            gint v = fz::edgy_int (in);
            g_array_append_val (list, v);
            plain.push_back (v);
          }
        const gint loops = fold_loops (fz::edgy_int (in));
        quillmoor_smooth_lengths (list, loops);
        ref::smooth_values (plain, loops);
        FUZZ_CHECK (list->len == plain.size ());
        // An empty list has nothing to compare, and its data pointer may be null, which memcmp
        // must not be given.
        if (!plain.empty ())
          FUZZ_CHECK (std::memcmp (list->data, plain.data (),
                                   plain.size () * sizeof (gint)) == 0);
        g_array_free (list, TRUE);
        break;
      }
    default:
      {
        // Width and height are drawn separately, so stamps that are not square, down to a single
        // pixel, are covered.
        const gint w = in.ConsumeIntegralInRange<gint> (1, 110);
        const gint h = in.ConsumeIntegralInRange<gint> (1, 110);
        const guint seed = in.ConsumeIntegral<guint> ();
        const bool blob = in.ConsumeBool ();
        fz::Canvas lib (w, h), plain (w, h);
        FUZZ_CHECK (lib.ok && plain.ok);
        /* Leftovers of an earlier shape must not show through. */
        fz::scribble (lib, in, &black, 1);
        // The plain canvas gets neither scribbles nor red, so in the sprawl branch a leftover
        // pixel can show up as a difference.
        if (in.ConsumeBool ())
          quillmoor_set_background (lib.get (), red);
        quillmoor_fix_seed (seed);
        quillmoor_reseed ();
        if (blob)
          {
            // Blobs are not compared with a reference here. The call must succeed at each of these
            // sizes and leave no colour besides black, red and white.
            FUZZ_CHECK (quillmoor_draw_blob (lib.get ()) == 1);
            for (std::size_t i = 0; i < lib.cells (); i++)
              FUZZ_CHECK (fz::same (lib.at (i), black)
                          || fz::same (lib.at (i), red)
                          || fz::same (lib.at (i), white));
          }
        else
          {
            quillmoor_draw_sprawl (lib.get ());
            // Restarts the random sequence from the fixed seed, so the reference draws the same
            // numbers as the library did. Without it the two sprawls would differ.
            quillmoor_reseed ();
            ref::draw_sprawl (plain.get ());
            FUZZ_CHECK (lib.same_pixels (plain));
          }
        break;
      }
    }
  return 0;
}
