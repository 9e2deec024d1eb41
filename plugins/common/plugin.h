/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Plumbing every Quillmoor plug-in shares: the reply to the host, the data
 * store, registration of the translation and help domains, and handles. */
#ifndef QUILLMOOR_PLUGIN_H
#define QUILLMOOR_PLUGIN_H

#include <memory>

#include <libgimp/gimp.h>

#include "records.h"

namespace qm
{

struct DrawableDetach
{
  void operator() (GimpDrawable *d) const { gimp_drawable_detach (d); }
};
using DrawablePtr = std::unique_ptr<GimpDrawable, DrawableDetach>;

struct GFree
{
  void operator() (void *p) const { g_free (p); }
};
template <typename T> using GPtr = std::unique_ptr<T, GFree>;


/* The return values of one run.  They live in module storage because the
 * host reads them after run has returned. */
class Reply
{
public:
  Reply (gint *nreturn_vals, GimpParam **return_vals);
  void status (GimpPDBStatusType status);
  /* An error status with its message as the second value, GIMP's way of
   * telling a script why a call failed. */
  void error (GimpPDBStatusType status, const gchar *message);

private:
  gint *n_;
};

/* Binds and selects the plug-ins' text domain; the first step of every run. */
void bind_text_domain ();

/* query's first steps: the menu's translation domain and the help domain. */
void register_domains (const gchar *program, const gchar *help_domain,
                       const gchar *datadir);

/* Opens the drawable, or gives null when the ID names none. */
DrawablePtr open_drawable (gint32 drawable_id);

/* gimp_pixel_rgn_set_rect of a width x height rectangle at (x, y), rows
 * packed, into the drawable's shadow tiles: a tile the rectangle covers
 * whole is not first fetched from GIMP only to be overwritten. */
void write_shadow (GimpDrawable *drawable, const guchar *buffer, gint x,
                   gint y, gint width, gint height);

/* Reads a record stored under key only when it is exactly size bytes; any
 * other size counts as nothing stored and leaves record untouched. */
bool read_record (const gchar *key, void *record, gsize size);
void store_record (const gchar *key, const void *record, gsize size);

/* Looks up run's arguments without reading past the array. */
inline bool has_standard_args (gint n_params) { return n_params >= 3; }

} // namespace qm

#endif
