/* Helpers shared by the core's units; not part of the library interface. */
#ifndef QUILLMOOR_INTERNAL_H
#define QUILLMOOR_INTERNAL_H

#include "quillmoor.h"

#include <cmath>
#include <cstdint>

namespace qm
{

constexpr Quillmoor_Color black = { 0, 0, 0 };
constexpr Quillmoor_Color red   = { 255, 0, 0 };
constexpr Quillmoor_Color white = { 255, 255, 255 };

/* Truncates towards zero like a C cast, but saturates to the gint range
 * instead of being undefined, and maps NaN to if_nan. */
inline gint
trunc_to_gint (double v, gint if_nan)
{
  if (std::isnan (v))
    return if_nan;
  if (v >= 2147483648.0)
    return G_MAXINT;
  if (v <= -2147483649.0)
    return G_MININT;
  return (gint) v;
}

inline gint
clamp_to_gint (std::int64_t v)
{
  if (v > G_MAXINT)
    return G_MAXINT;
  if (v < G_MININT)
    return G_MININT;
  return (gint) v;
}

/* The cells are one block in entry order (see quillmoor_create_canvas), so
 * hot loops index it directly instead of chasing the pointer table. */
inline Quillmoor_Color *
cells (const Quillmoor_Canvas *mc)
{
  return mc->buffer ? mc->buffer[0] : nullptr;
}

inline std::size_t
cell_count (const Quillmoor_Canvas *mc)
{
  return (std::size_t) mc->width * mc->height;
}

inline bool
same (const Quillmoor_Color &a, const Quillmoor_Color &b)
{
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

/* Flood fill with an explicit work list.  Returns false only when the work
 * list cannot be allocated; the canvas may then be partly filled. */
bool flood_fill (Quillmoor_Canvas *canvas, gint x, gint y,
                 const Quillmoor_Color &border, const Quillmoor_Color &flood);

/* Running mean of five around a closed ring, in place.  The window holds the
 * values as read, seeded once from the last four entries (cyclically for
 * rings shorter than four) and carried on from one pass into the next. */
template <typename T, typename Get, typename Set>
void
smooth_ring (guint n, gint loops, Get get, Set set)
{
  if (n == 0 || loops <= 0)
    return;

  /* Entry k places before the start of the ring, wrapping around. */
  auto back = [n] (guint k) { return (n - k % n) % n; };
  T a = get (back (1));
  T b = get (back (2));
  T c = get (back (3));
  T d = get (back (4));

  for (gint loop = 0; loop < loops; loop++)
    for (guint j = 0; j < n; j++)
      {
        T old = get (j);
        set (j, old, a, b, c, d);
        d = c;
        c = b;
        b = a;
        a = old;
      }
}

/* quillmoor_draw_sprawl with its one failure (the flood's work list)
 * reported, so quillmoor_create_sprawls can pass it up. */
bool draw_sprawl (Quillmoor_Canvas *sprawl);

/* The shared tail of the blob and sprawl generators. */
inline gint
progress_interval (gint number)
{
  return number > 80 ? number / 20 : 2;
}

} /* namespace qm */

#endif /* QUILLMOOR_INTERNAL_H */
