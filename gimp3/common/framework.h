/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The one GIMP 3 framework of the Quillmoor plug-ins: registration, run
 * modes, settings, the shared palette, the render driver, the dialog and
 * its preview.  What a filter is comes from its description (filters/);
 * each executable names the description it serves and calls run_main. */
#ifndef QUILLMOOR_GIMP3_FRAMEWORK_H
#define QUILLMOOR_GIMP3_FRAMEWORK_H

#include <memory>
#include <mutex>

#include <libgimp/gimp.h>

#include "quillmoor_filters.h"

namespace qm
{
class Render;
}

namespace qm3
{

/* GObject references and GLib blocks, released when they go out of scope. */
struct ObjectUnref
{
  void operator() (gpointer p) const { if (p) g_object_unref (p); }
};
template <typename T> using Ref = std::unique_ptr<T, ObjectUnref>;
struct GFree
{
  void operator() (gpointer p) const { g_free (p); }
};
template <typename T> using Block = std::unique_ptr<T, GFree>;

/* The palette's one store in a procedure's config: its twelve integer
 * channel arguments.  GIMP 3's name of channel i is its group and colour,
 * "bg-red"; channel_index is the inverse, -1 for any other name. */
const char *channel_name (int i);
int         channel_index (const char *name);

qm::Palette palette_from_config (GimpProcedureConfig *config);
/* Sets the channels that differ, their notifications sent together. */
void        palette_to_config   (const qm::Palette &palette, GimpProcedureConfig *config);
/* The shared palette Assign Colors stores, if there is one. */
bool        read_shared_palette  (qm::Palette *palette);
bool        store_shared_palette (const qm::Palette &palette);

/* One render's settings, and the seed (-1: from the clock in whole
 * seconds, as GIMP 2.10 seeds). */
struct Job
{
  qm::Settings settings;
  gint         seed = -1;
  bool         tileable = false;  /* repeats without a seam */
  gint         pixel = 1;         /* the side of its squares */
};
Job  job_from_config (const qm::FilterDescription &d, GimpProcedureConfig *config);
/* Sets render up to paint the job's pattern: tiled or not, its pixel size
 * and its seed (-1: the clock's).  Each render paints from draws of its
 * own, so a preview painting in the background and OK's render need not
 * wait for each other. */
void prepare_render (qm::Render &render, const Job &job);
/* A seed for a new pattern, as the dialog's New Seed picks. */
gint new_seed ();
/* The filters' Randomize, a new seed for each dialog and Repeat. */
extern const char *const randomize_property;

/* The region of drawable a filter paints: the selection's bounds on it. */
struct Region
{
  gint x, y, width, height;
};

/* 8-bit R'G'B'(A) in the drawable's own colour space. */
const Babl *pixel_format (GimpDrawable *drawable);

/* A new colour of 8-bit R'G'B'. */
GeglColor *new_color (const Quillmoor_Color &rgb);
/* The R'G'B' of color, 8 bits a channel. */
Quillmoor_Color color_of (GeglColor *color);

/* gegl_init, cheap: the plug-ins use no GEGL operation. */
void init_gegl ();

/* Runs a plug-in serving filter, or Assign Colors when filter is null. */
int run_main (const qm::FilterDescription *filter, int argc, char **argv);

} // namespace qm3

#endif
