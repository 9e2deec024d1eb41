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

/* The twelve channels, background first. */
struct Palette
{
  gint32 channels[QUILLMOOR_COLOR_CHANNELS];
};

/* GIMP 3's name of channel i: its group and colour, "bg-red". */
const char *channel_name (int i);

Palette palette_from_config (GimpProcedureConfig *config);
void    palette_to_config   (const Palette &palette, GimpProcedureConfig *config);
/* The shared palette Assign Colors stores, if there is one. */
bool    read_shared_palette  (Palette *palette);
bool    store_shared_palette (const Palette &palette);

/* One render's settings: the record the GIMP 2.10 plug-in would hold, and
 * the seed (-1: from the clock in whole seconds, as GIMP 2.10 seeds). */
struct Job
{
  const qm::FilterDescription *filter;
  QuillmoorAnyVals             vals;
  gint                         seed;
  bool                         tileable;  /* repeats without a seam */
  gint                         pixel = 1; /* the side of its squares */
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

/* The four colour buttons of the dialogs, arguments of the dialog only,
 * and their mapping to the twelve channels. */
extern const char *const color_props[4];
/* A new colour of three 8-bit R'G'B' channels. */
GeglColor *new_color (const gint32 *rgb);
/* Sets object's four colour properties from twelve channels. */
void set_colors (gpointer object, const gint32 *channels);
void add_color_aux_arguments (GimpProcedure *procedure);
void channels_to_colors      (GimpProcedureConfig *config);
void colors_to_channels      (GimpProcedureConfig *config);

/* gegl_init, cheap: the plug-ins use no GEGL operation. */
void init_gegl ();

/* Runs a plug-in serving filter, or Assign Colors when filter is null. */
int run_main (const qm::FilterDescription *filter, int argc, char **argv);

} // namespace qm3

#endif
