/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Owning handles for the GLib and GdkPixbuf objects the tool keeps. */
#ifndef QUILLMOOR_RENDER_HANDLES_H
#define QUILLMOOR_RENDER_HANDLES_H

#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

namespace qmr
{

// Lets std::unique_ptr hold GLib memory: each deleter calls the release function that matches how
// its kind of object was made, and unique_ptr skips that call for a null pointer.
struct GObjectUnref
{
  void operator() (gpointer p) const { g_object_unref (p); }
};
struct GErrorFree
{
  void operator() (GError *e) const { g_error_free (e); }
};
struct GFree
{
  void operator() (gpointer p) const { g_free (p); }
};
struct GArrayFree
{
  // TRUE frees the block of elements with the GArray, so a data pointer taken from it dies with
  // the handle.
  void operator() (GArray *a) const { g_array_free (a, TRUE); }
};
struct GStrvFree
{
  void operator() (gchar **v) const { g_strfreev (v); }
};

using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;
using ErrorPtr  = std::unique_ptr<GError, GErrorFree>;
using StrPtr    = std::unique_ptr<gchar, GFree>;
using BytesPtr  = std::unique_ptr<guchar, GFree>;
using ArrayPtr  = std::unique_ptr<GArray, GArrayFree>;
using StrvPtr   = std::unique_ptr<gchar *, GStrvFree>;

} // namespace qmr

#endif
