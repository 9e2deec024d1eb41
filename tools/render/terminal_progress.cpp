/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "terminal_progress.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace qmr
{

namespace
{

/* The core's callback carries no user data; one render runs at a time. */
struct State
{
  bool        enabled = false;
  bool        shown = false;
  bool        ending = false;
  const char *label = "";
  gint64      start_us = 0;
  gdouble     fraction = 0;
  int         percent = -1;
};
State                   state;
std::mutex              lock;
std::condition_variable wake;
/* Shows the percentage once the delay is over even when the render reports
 * nothing for a long while, as a generator drawing few large shapes does. */
std::thread             ticker;

constexpr gint64 delay_us = G_USEC_PER_SEC;

/* With lock held. */
void
show ()
{
  const int percent = static_cast<int> (CLAMP (state.fraction, 0.0, 1.0)
                                        * 100.0);
  if (percent == state.percent)
    return;
  state.shown = true;
  state.percent = percent;
  std::fprintf (stderr, "\r%s %3d%%", state.label, percent);
  std::fflush (stderr);
}

} // namespace

void
progress_begin (const char *label, bool enabled)
{
  std::lock_guard<std::mutex> hold (lock);
  state = State ();
  state.enabled = enabled && isatty (STDERR_FILENO);
  state.label = label;
  state.start_us = g_get_monotonic_time ();
  if (! state.enabled)
    return;
  ticker = std::thread ([] {
    std::unique_lock<std::mutex> held (lock);
    if (! wake.wait_for (held, std::chrono::microseconds (delay_us),
                         [] { return state.ending; }))
      show ();
  });
}

gboolean
progress_update (gdouble fraction)
{
  std::lock_guard<std::mutex> hold (lock);
  if (! state.enabled)
    return TRUE;
  state.fraction = fraction;
  if (state.shown || g_get_monotonic_time () - state.start_us >= delay_us)
    show ();
  return TRUE;
}

void
progress_end ()
{
  {
    std::lock_guard<std::mutex> hold (lock);
    state.ending = true;
  }
  wake.notify_all ();
  if (ticker.joinable ())
    ticker.join ();
  std::lock_guard<std::mutex> hold (lock);
  if (state.shown)
    {
      if (state.percent != 100)
        std::fprintf (stderr, "\r%s 100%%", state.label);
      std::fputc ('\n', stderr);
    }
  state = State ();
}

} // namespace qmr
