/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Small helpers for the core tests: the canvas, owning lists, a progress
 * recorder and a runner with a deliberately small call stack. */
#ifndef QUILLMOOR_TEST_SUPPORT_H
#define QUILLMOOR_TEST_SUPPORT_H

#include "canvas.h"
#include "quillmoor/quillmoor.h"

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <pthread.h>

namespace qt
{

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
