/* The outline operations: quillmoor_sprawl_points with arbitrary heights,
 * periods and (bounded) lengths, and arbitrary point and length lists
 * through rotation, reorientation and smoothing with arbitrary angles,
 * offsets and loop counts; then whole sprawl and blob stamps of any small
 * width and height.  Each step is compared with its plain definition
 * wherever that definition is free of overflow. */
#include "fuzz_support.h"
#include "reference.h"

#include <cmath>

namespace
{

const Quillmoor_Color black = { 0, 0, 0 };
const Quillmoor_Color red = { 255, 0, 0 };
const Quillmoor_Color white = { 255, 255, 255 };

using Points = std::vector<Quillmoor_Point>;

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

bool
in_gint (double v)
{
  return v > -2147483649.0 && v < 2147483648.0;
}

/* (gint)(x c - y s), (gint)(y c + x s); false where a cast would not fit. */
bool
rotate_plain (Points &p, gfloat theta)
{
  double c = cos ((double) theta), s = sin ((double) theta);
  for (auto &q : p)
    {
      double x = q.x, y = q.y;
      double nx = x * c - y * s, ny = y * c + x * s;
      if (!in_gint (nx) || !in_gint (ny))
        return false;
      q.x = (gint) nx;
      q.y = (gint) ny;
    }
  return true;
}

bool
reorient_plain (Points &p, gint offset)
{
  if (p.empty ())
    return true;
  gint64 mx = G_MAXINT, my = G_MAXINT;
  for (auto &q : p)
    {
      mx = std::min<gint64> (mx, q.x);
      my = std::min<gint64> (my, q.y);
    }
  for (auto &q : p)
    {
      gint64 x = q.x - mx + offset, y = q.y - my + offset;
      if (x > G_MAXINT || y > G_MAXINT)
        return false;
      q.x = (gint) x;
      q.y = (gint) y;
    }
  return true;
}

/* The running mean of five with the window of values as read, seeded from
 * entries n-1 to n-4 once and carried across passes. */
template <typename T, typename Mean>
void
smooth_plain (std::vector<T> &v, gint loops, Mean mean)
{
  const std::size_t n = v.size ();
  if (n < 4 || loops <= 0)
    return;
  T a = v[n - 1], b = v[n - 2], c = v[n - 3], d = v[n - 4];
  for (gint l = 0; l < loops; l++)
    for (std::size_t j = 0; j < n; j++)
      {
        T old = v[j];
        v[j] = mean (old, a, b, c, d);
        d = c;
        c = b;
        b = a;
        a = old;
      }
}

Quillmoor_Point
mean_point (const Quillmoor_Point &o, const Quillmoor_Point &a,
            const Quillmoor_Point &b, const Quillmoor_Point &c,
            const Quillmoor_Point &d)
{
  return { (gint) (((gint64) o.x + a.x + b.x + c.x + d.x) / 5),
           (gint) (((gint64) o.y + a.y + b.y + c.y + d.y) / 5) };
}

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
  if (std::isfinite (theta) && rotate_plain (plain, theta))
    FUZZ_CHECK (equal (list, plain));
  plain = to_vector (list);

  const gint offset = fz::edgy_int (in);
  quillmoor_reorient_points (list, offset);
  if (reorient_plain (plain, offset))
    FUZZ_CHECK (equal (list, plain));
  plain = to_vector (list);

  const gint loops = fold_loops (fz::edgy_int (in));
  quillmoor_smooth_points (list, loops);
  smooth_plain (plain, loops, mean_point);
  if (plain.size () >= 4 || loops <= 0)
    FUZZ_CHECK (equal (list, plain));
  else
    FUZZ_CHECK (list->len == plain.size ());
}

/* quillmoor_draw_sprawl as its steps read, with the library's outline
 * operations (checked above) and the literal line. */
void
sprawl_plain (Quillmoor_Canvas *s)
{
  const gint W = (gint) s->width, H = (gint) s->height;
  quillmoor_set_background (s, black);
  GArray *p = quillmoor_sprawl_points (H / 18, H / 4, W / 14, W / 8,
                                       W - 2 * (H / 4) - 2);
  quillmoor_rotate_points (p, quillmoor_random_angle ());
  quillmoor_reorient_points (p, 2);
  quillmoor_smooth_points (p, 4);
  auto *v = reinterpret_cast<Quillmoor_Point *> (p->data);
  const guint n = p->len;
  if (n > 0)
    ref::draw_line (v[n - 1].x, v[n - 1].y, v[0].x, v[0].y, 1, s, &red);
  for (guint k = 1; k < n; k++)
    ref::draw_line (v[k - 1].x, v[k - 1].y, v[k].x, v[k].y, 1, s, &red);
  g_array_free (p, TRUE);
  quillmoor_flood (s, 0, 0, &red, &white);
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
        if (length > 2000)
          length %= 2001;
        const gint hmin = fz::edgy_int (in), hmax = fz::edgy_int (in);
        const gint pmin = fz::edgy_int (in), pmax = fz::edgy_int (in);
        quillmoor_fix_seed (in.ConsumeIntegral<guint> ());
        quillmoor_reseed ();
        GArray *list = quillmoor_sprawl_points (hmin, hmax, pmin, pmax, length);
        const guint edge = length > 0 ? (guint) length / 2 : 0;
        FUZZ_CHECK (list->len == 80 + 2 * edge);
        chain (in, list);
        g_array_free (list, TRUE);
        break;
      }
    case 1:
      {
        GArray *list = g_array_new (FALSE, FALSE, sizeof (Quillmoor_Point));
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
        smooth_plain (plain, loops, [] (gint o, gint a, gint b, gint c, gint d) {
          return (gint) (((gint64) o + a + b + c + d) / 5);
        });
        FUZZ_CHECK (list->len == plain.size ());
        if (!plain.empty () && (plain.size () >= 4 || loops <= 0))
          FUZZ_CHECK (std::memcmp (list->data, plain.data (),
                                   plain.size () * sizeof (gint)) == 0);
        g_array_free (list, TRUE);
        break;
      }
    default:
      {
        const gint w = in.ConsumeIntegralInRange<gint> (1, 110);
        const gint h = in.ConsumeIntegralInRange<gint> (1, 110);
        const guint seed = in.ConsumeIntegral<guint> ();
        const bool blob = in.ConsumeBool ();
        fz::Canvas lib (w, h), plain (w, h);
        FUZZ_CHECK (lib.ok && plain.ok);
        /* Leftovers of an earlier shape must not show through. */
        lib.scribble (in, &black, 1);
        if (in.ConsumeBool ())
          quillmoor_set_background (lib.get (), red);
        quillmoor_fix_seed (seed);
        quillmoor_reseed ();
        if (blob)
          {
            FUZZ_CHECK (quillmoor_draw_blob (lib.get ()) == 1);
            for (std::size_t i = 0; i < lib.cells (); i++)
              FUZZ_CHECK (fz::same (lib.at (i), black)
                          || fz::same (lib.at (i), red)
                          || fz::same (lib.at (i), white));
          }
        else
          {
            quillmoor_draw_sprawl (lib.get ());
            quillmoor_reseed ();
            sprawl_plain (plain.get ());
            FUZZ_CHECK (lib.equals (plain));
          }
        break;
      }
    }
  return 0;
}
