/* The one GIMP 3 framework of the Quillmoor plug-ins: registration, run
 * modes, settings, the shared palette, the render driver, the dialog and
 * its preview.  Each executable names what it serves and calls run_main. */
#ifndef QUILLMOOR_GIMP3_FRAMEWORK_H
#define QUILLMOOR_GIMP3_FRAMEWORK_H

#include <memory>

#include <libgimp/gimp.h>

#include "description.h"
#include "quillmoor_colors.h"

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

/* The four palette colours, background first, as the twelve channels. */
struct Palette
{
  gint32 channels[QUILLMOOR_COLOR_CHANNELS];
};

/* Channel argument names, in the palette record's order. */
extern const char *const channel_names[QUILLMOOR_COLOR_CHANNELS];

Palette palette_from_config (GimpProcedureConfig *config);
void    palette_to_config   (const Palette &palette, GimpProcedureConfig *config);
/* The shared palette Assign Colors stores, if there is one. */
bool    read_shared_palette  (Palette *palette);
bool    store_shared_palette (const Palette &palette);

/* A filter's settings as one call renders them. */
struct Render
{
  const Description *filter;
  double             values[8];   /* one per setting */
  Palette            palette;
  gint               seed;        /* -1: from the clock, as GIMP 2.10 does */
};
Render render_from_config (const Description &d, GimpProcedureConfig *config);

/* The region of drawable a filter paints: the selection's bounds on it. */
struct Region
{
  gint x, y, width, height;
};

/* Paints r over the region through the shadow buffer, one undo step. */
bool render_drawable (const Render &r, GimpDrawable *drawable,
                      const Region &region, GError **error);

/* The filter dialog; TRUE for OK, with config holding what OK paints. */
bool filter_dialog (GimpProcedure *procedure, GimpProcedureConfig *config,
                    const Description &d, GimpDrawable *drawable,
                    const Region &region);
/* The Assign Colors dialog. */
bool palette_dialog (GimpProcedure *procedure, GimpProcedureConfig *config);

/* Adds the four colour buttons the dialogs show, as arguments of the
 * dialog only. */
void add_color_aux_arguments (GimpProcedure *procedure);
/* Between the buttons and the twelve channels. */
void channels_to_colors (GimpProcedureConfig *config);
void colors_to_channels (GimpProcedureConfig *config);

/* gegl_init, cheap: the plug-ins use no GEGL operations. */
void init_gegl ();

/* Runs a plug-in serving filter, or Assign Colors when filter is null. */
int run_main (const Description *filter, int argc, char **argv);

} // namespace qm3

#endif
