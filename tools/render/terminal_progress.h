/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A percentage on stderr for renders that take a while. */
#ifndef QUILLMOOR_RENDER_TERMINAL_PROGRESS_H
#define QUILLMOOR_RENDER_TERMINAL_PROGRESS_H

#include <glib.h>

namespace qmr
{

/* Starts the report of one render.  It is shown only when enabled, stderr
 * is a terminal and the render has run for about a second, from then on
 * whether or not the render has reported since: short renders and batch
 * logs stay quiet. */
void progress_begin (const char *label, bool enabled);

/* The core's progress callback: fraction 0 to 1. */
gboolean progress_update (gdouble fraction);

/* Ends the line, if one was shown. */
void progress_end ();

} // namespace qmr

#endif
