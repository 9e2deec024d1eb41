/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A host's last painted pattern, kept so that a change of the shading or
 * the colours only shades again, and a new pattern painted on a thread of
 * its own while the host goes on: what a preview and a re-rendering filter
 * share.  GLib, the core and the filters layer only. */
#ifndef QUILLMOOR_PREVIEW_CACHE_H
#define QUILLMOOR_PREVIEW_CACHE_H

#include <chrono>
#include <memory>

#include "background.h"
#include "quillmoor_render.h"

namespace qm
{

/* What a pattern is painted from: the shapes, the seed (-1 the clock's),
 * tiling, the pixel size and the region's size.  A change of anything
 * else re-shades. */
struct PatternKey
{
  Quillmoor_Shapes shapes;
  gint64           seed;
  bool             tileable;
  gint             pixel;
  gint             width, height;
};

PatternKey pattern_key (const Settings &settings, gint64 seed, bool tileable, gint pixel,
                        gint width, gint height);
bool operator== (const PatternKey &a, const PatternKey &b);
inline bool operator!= (const PatternKey &a, const PatternKey &b) { return ! (a == b); }

/* The last pattern painted and its key; the render is null when that
 * pattern could not be painted. */
struct KeptPattern
{
  bool                    has_key = false;
  PatternKey              key {};
  std::unique_ptr<Render> render;

  bool holds (const PatternKey &k) const { return has_key && key == k; }
  void keep (const PatternKey &k, std::unique_ptr<Render> r)
  {
    key = k;
    has_key = true;
    render = std::move (r);
  }
  void clear ()
  {
    has_key = false;
    render.reset ();
  }
};

/* A pattern being painted on a thread of its own for the whole region.
 * Only the core runs there: the source, its statistics and every host
 * call stay on the host's thread. */
struct Paint
{
  std::unique_ptr<Render> render;
  PatternKey              key;
  bool                    painted = false;
  /* Set when the settings have moved on or the host closes: sprawls and
   * blobs stop soon after, grass goes on to its end. */
  gint                    cancel = 0;
  Background              thread { nullptr };  /* ends first: joins */

  void stop () { g_atomic_int_set (&cancel, 1); }
  bool stopped () const { return g_atomic_int_get (&cancel) != 0; }
  bool ended_within (std::chrono::milliseconds timeout)
  {
    return thread.ended_within (timeout);
  }
};

/* Starts painting render's pattern (set up but for its threads and cancel)
 * on processors threads; the paint then stays until hold has passed or it
 * is stopped, so that what a host does meanwhile can be watched. */
std::unique_ptr<Paint> start_paint (std::unique_ptr<Render> render, const PatternKey &key,
                                    gint processors,
                                    std::chrono::milliseconds hold
                                    = std::chrono::milliseconds (0));

/* What became of an ended paint handed over. */
enum class Handover
{
  stopped,     /* it was stopped: nothing kept */
  superseded,  /* the settings went back to the pattern kept: it stays */
  kept,        /* its pattern (or its failure) is kept */
};

/* Waits for paint to end and, unless it was stopped or wanted is the
 * pattern kept already and not the paint's, keeps its pattern in kept,
 * shading with stats. */
Handover hand_over (std::unique_ptr<Paint> paint, const PatternKey &wanted,
                    KeptPattern &kept, const Quillmoor_ImageStats &stats);

} // namespace qm

#endif
