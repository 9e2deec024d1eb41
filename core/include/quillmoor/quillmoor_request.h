/* SPDX-License-Identifier: GPL-3.0-or-later */
/* One call that paints a filter's pattern, taking everything it needs in
 * one record and keeping no state between calls: requests may run at once
 * on several threads of a process, each painting what it would paint
 * alone.  The draws are a stream of the call's own, seeded from the
 * request; the legacy stream of quillmoor_reseed and quillmoor_random is
 * neither read nor changed. */
#ifndef QUILLMOOR_REQUEST_H
#define QUILLMOOR_REQUEST_H

#include "quillmoor.h"

G_BEGIN_DECLS

/* A report of how far the painting has come, from 0 towards 0.33 (the
 * first third of a filter's render), with the request's user data.  Every
 * call is made on the thread that called quillmoor_paint. */
typedef void (*Quillmoor_Report) (gdouble fraction, gpointer user_data);

typedef struct
{
  /* The pattern and its numbers (see Quillmoor_Shapes). */
  Quillmoor_Shapes shapes;
  /* The region's sides, each from 1 on, at most G_MAXINT pixels. */
  gint             width;
  gint             height;
  /* The seed, unless seed_from_clock: then the clock in whole seconds at
   * the call.  A seed paints the same pattern on every platform, C
   * library, number of threads and host. */
  guint            seed;
  gboolean         seed_from_clock;
  /* A tile that repeats without a seam: shapes crossing an edge go on at
   * the opposite edge.  The same draws, so a seed gives the same tile. */
  gboolean         tile;
  /* Threads to build and paint sprawls and blobs on, the calling one
   * among them; 0 or less: every processor this process may run on
   * (quillmoor_processors).  The bytes are the same for any. */
  gint             threads;
  /* While it holds non-zero (it may be set from any thread), sprawls and
   * blobs stop within a few thousand shapes and the call ends with
   * QUILLMOOR_CANCELLED, every thread ended.  NULL: never. */
  const gint      *cancel;
  /* A first report of 0, then the generator's; NULL for none. */
  Quillmoor_Report progress;
  gpointer         progress_data;

  /* Tuning, for tests and measurements: how the work is done, never the
   * bytes.  How deep, in stamps' squares a cell, shapes must lie to be
   * painted back to front (0 or more; HUGE_VAL never); the shapes a
   * segment of the sprawls' walk over the draws takes on each thread (0:
   * as many as the walk sees fit), and how far past its end it may go to
   * meet the next; how deep, in blades a cell, grass must lie to be
   * painted back to front (0 or more; HUGE_VAL never). */
  gdouble          deep_shapes;
  gint64           walk_segment_shapes;
  gint64           walk_bound;
  gdouble          deep_blades;
} Quillmoor_Request;

typedef enum
{
  QUILLMOOR_PAINTED = 0,
  /* Sides or counts out of range, a blob size below 1, a shape kind
   * unknown: nothing to paint. */
  QUILLMOOR_INVALID,
  /* The memory for the pattern or the generator's work could not be
   * had. */
  QUILLMOOR_NO_MEMORY,
  /* The cancel flag was set. */
  QUILLMOOR_CANCELLED
} Quillmoor_Status;

/* The defaults: Grass with the Grass filter's defaults (density 20,
 * length 30, thickness 3; size 0), a 1 x 1 region, seed 0 without the clock, no
 * tile, every processor, no cancel, no progress, the tuning the library
 * paints with. */
void             quillmoor_request_init (Quillmoor_Request *request);

/* Paints the pattern of request as one byte per pixel -- 0 where the
 * background stays, k + 1 where pattern colour k (0 to 2) is painted --
 * into a new width x height block, *indices, for the caller to release
 * with g_free; *indices is NULL unless QUILLMOOR_PAINTED.  The bytes are
 * those of quillmoor_paint_indices (or quillmoor_paint_tile_indices)
 * after quillmoor_fix_seed (seed). */
Quillmoor_Status quillmoor_paint (const Quillmoor_Request *request,
                                  guint8 **indices);

/* The processors this process may run on: fewer than the machine's under
 * taskset or a container's cpuset, where more threads only queue. */
gint             quillmoor_processors (void);
/* A host's own thread preference, from 1 to quillmoor_processors (). */
gint             quillmoor_processors_up_to (gint wanted);

G_END_DECLS

#endif /* QUILLMOOR_REQUEST_H */
