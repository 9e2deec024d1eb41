/*
 * Draws a percentage on one line of stderr, when that is a terminal, for work lasting a second or
 * more. progress_begin resets the shared state, progress_update redraws the line in place, and
 * progress_end finishes it and clears the state, so they run in that order.
 */
#include "progress.h"

#include <cstdio>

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
  const char *label = "";
  gint64      start_us = 0;
  // No real percentage is -1, so a first value of 0 is still drawn.
  int         percent = -1;
};
State state;

constexpr gint64 delay_us = G_USEC_PER_SEC;

} // namespace

void
progress_begin (const char *label, bool enabled)
{
  state = State ();
  state.enabled = enabled && isatty (STDERR_FILENO);
  // Only the pointer is kept, so the string must outlive progress_end.
  state.label = label;
  state.start_us = g_get_monotonic_time ();
}

gboolean
progress_update (gdouble fraction)
{
  if (! state.enabled)
    return TRUE;
  if (! state.shown && g_get_monotonic_time () - state.start_us < delay_us)
    return TRUE;
  const int percent = static_cast<int> (CLAMP (fraction, 0.0, 1.0) * 100.0);
  if (percent == state.percent)
    return TRUE;
  state.shown = true;
  state.percent = percent;
  std::fprintf (stderr, "\r%s %3d%%", state.label, percent);
  std::fflush (stderr);
  return TRUE;
}

void
progress_end ()
{
  if (state.shown)
    {
      if (state.percent != 100)
        std::fprintf (stderr, "\r%s 100%%", state.label);
      std::fputc ('\n', stderr);
    }
  state = State ();
}

} // namespace qmr
