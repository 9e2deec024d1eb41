/* SPDX-License-Identifier: GPL-3.0-or-later */
/* What the GIMP 3 plug-ins log for the tests that drive them, when
 * G_MESSAGES_DEBUG asks for log_domain's debug messages, and the knobs
 * those tests turn: all in one place. */
#ifndef QUILLMOOR_GIMP3_TEST_HOOKS_H
#define QUILLMOOR_GIMP3_TEST_HOOKS_H

#include <chrono>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <libgimp/gimp.h>

#include "preview_cache.h"

namespace qm3
{

constexpr const char *log_domain = "Quillmoor";
/* Whether G_MESSAGES_DEBUG asks for the plug-ins' debug messages: what
 * the dialogs show and the progress. */
bool debugging ();

/* Logs one of the plug-in's steps, as it stands. */
void log_step (const char *what);
/* Logs a progress value. */
void log_progress (gdouble fraction);
/* Logs a change of the dialog's setting name. */
void log_changed (const char *name);
/* Logs the named palette the colours are ("" for none). */
void log_palette_name (const char *name);
/* Logs what happens to the pattern of key. */
void log_pattern (const char *what, const qm::PatternKey &key);
/* Logs the MD5 of the preview's pixels at x, y (w x h of them) and where
 * its drawing area lies in its window, for the tests that compare what it
 * shows with what OK paints. */
void log_preview (bool current, gint x, gint y, gint w, gint h, const guchar *pixels,
                  gsize size, GtkWidget *area);

/* Logs the MD5 of what image shows, its projection as R'G'B' u8 (in
 * GIMP's own rendering of it), for the tests that compare the canvas
 * preview with what OK paints. */
void log_canvas (GimpImage *image);

/* When debugging, QUILLMOOR_PAINT_HOLD_MS keeps each paint behind the
 * dialog going that much longer, or until it is stopped: what the dialog
 * does while a slow pattern paints can then be watched on a machine of any
 * speed. */
std::chrono::milliseconds paint_hold ();

/* The widgets the tests that drive a dialog reach, by name. */
struct Place
{
  std::string  name;
  GtkWidget   *widget;
};
using Places = std::vector<Place>;

/* When debugging, where in the window places are, each time it is laid
 * out: a point a quarter of the way across each, halfway down (left of a
 * spin button's arrows), in the window's own coordinates. */
void log_places (GtkWidget *window, const Places *places);

} // namespace qm3

#endif
