/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The tests' canvas: created with the object, destroyed with it, its cells
 * read through the pointer table as the interface defines them.  Shared by
 * the core tests, the hostile regressions and the fuzz targets. */
#ifndef QUILLMOOR_TEST_CANVAS_H
#define QUILLMOOR_TEST_CANVAS_H

#include "quillmoor/quillmoor.h"

#include <cstddef>
#include <vector>

namespace qt
{

constexpr Quillmoor_Color black = { 0, 0, 0 };
constexpr Quillmoor_Color red   = { 255, 0, 0 };
constexpr Quillmoor_Color white = { 255, 255, 255 };
constexpr Quillmoor_Color green = { 0, 200, 0 };

inline bool
operator== (const Quillmoor_Color &a, const Quillmoor_Color &b)
{
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

/* ok tells whether it was created. */
struct Canvas
{
  Quillmoor_Canvas mc {};
  bool ok;

  Canvas (gint width, gint height)
    : ok (quillmoor_create_canvas (&mc, width, height) != 0) {}
  Canvas (gint width, gint height, Quillmoor_Color fill) : Canvas (width, height)
  {
    if (ok)
      quillmoor_set_background (&mc, fill);
  }
  ~Canvas () { if (ok) quillmoor_destroy_canvas (&mc); }
  Canvas (const Canvas &) = delete;
  Canvas &operator= (const Canvas &) = delete;

  Quillmoor_Canvas *get () { return &mc; }
  gint width () const { return (gint) mc.width; }
  gint height () const { return (gint) mc.height; }
  std::size_t cells () const { return (std::size_t) mc.width * mc.height; }
  Quillmoor_Color &at (std::size_t i) const { return *mc.buffer[i]; }
  Quillmoor_Color &at (gint x, gint y) const
  {
    return *mc.buffer[(std::size_t) y * mc.width + (std::size_t) x];
  }

  std::vector<Quillmoor_Color>
  pixels () const
  {
    std::vector<Quillmoor_Color> v;
    v.reserve (cells ());
    for (std::size_t i = 0; i < cells (); i++)
      v.push_back (at (i));
    return v;
  }

  bool
  same_pixels (const Canvas &other) const
  {
    if (mc.width != other.mc.width || mc.height != other.mc.height)
      return false;
    for (std::size_t i = 0; i < cells (); i++)
      if (!(at (i) == other.at (i)))
        return false;
    return true;
  }
};

} /* namespace qt */

#endif /* QUILLMOOR_TEST_CANVAS_H */
