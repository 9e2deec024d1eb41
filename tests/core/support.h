/* Small helpers for the core tests: owning wrappers, a progress recorder and
 * a runner with a deliberately small call stack. */
#ifndef QUILLMOOR_TEST_SUPPORT_H
#define QUILLMOOR_TEST_SUPPORT_H

#include "quillmoor.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <pthread.h>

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

/* The core's own draws: seeded as a generator seeds them, and the next raw
 * 15-bit draw (a range of 32768 scales it by exactly 1). */
inline void
seed_draws (guint seed)
{
  quillmoor_fix_seed (seed);
  quillmoor_reseed ();
}

inline int
next_draw ()
{
  return quillmoor_random (0, 32768);
}

/* A canvas that destroys itself; ok tells whether it was created. */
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
  /* Through the pointer table, as the interface defines the cells. */
  Quillmoor_Color &at (gint x, gint y) { return *mc.buffer[x + y * mc.width]; }

  std::vector<Quillmoor_Color>
  pixels () const
  {
    std::vector<Quillmoor_Color> v;
    for (guint i = 0; i < mc.width * mc.height; i++)
      v.push_back (*mc.buffer[i]);
    return v;
  }

  bool
  same_pixels (const Canvas &other) const
  {
    return mc.width == other.mc.width && mc.height == other.mc.height
           && std::memcmp (mc.buffer[0], other.mc.buffer[0],
                           mc.width * mc.height * 3) == 0;
  }
};

struct ArrayFree
{
  void operator() (GArray *a) const { g_array_free (a, TRUE); }
};
using Array = std::unique_ptr<GArray, ArrayFree>;

inline Array
color_list (std::initializer_list<Quillmoor_Color> colors)
{
  Array a (g_array_new (FALSE, FALSE, sizeof (Quillmoor_Color)));
  for (Quillmoor_Color c : colors)
    g_array_append_val (a.get (), c);
  return a;
}

inline Array
palette ()
{
  return color_list ({ { 153, 153, 102 }, { 51, 102, 0 }, { 0, 0, 0 } });
}

/* The generators take a plain function pointer, so the recorder is global. */
inline std::vector<double> &
progress_calls ()
{
  static std::vector<double> calls;
  return calls;
}

inline gboolean
record_progress (gdouble value)
{
  progress_calls ().push_back (value);
  return TRUE;
}

/* Runs f on a thread whose stack is far smaller than a recursion over a
 * large region would need. */
inline void
run_on_small_stack (const std::function<void ()> &f,
                    std::size_t stack_bytes = 512 * 1024)
{
  pthread_attr_t attr;
  pthread_attr_init (&attr);
  pthread_attr_setstacksize (&attr, stack_bytes);
  pthread_t thread;
  auto body = [] (void *arg) -> void * {
    (*static_cast<const std::function<void ()> *> (arg)) ();
    return nullptr;
  };
  pthread_create (&thread, &attr, body,
                  const_cast<std::function<void ()> *> (&f));
  pthread_join (thread, nullptr);
  pthread_attr_destroy (&attr);
}

} /* namespace qt */

#endif /* QUILLMOOR_TEST_SUPPORT_H */
