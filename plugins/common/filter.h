/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The one framework behind the three camouflage filters in GIMP 2.10.  What
 * each filter is, is its description (quillmoor_filters.h); registration,
 * run modes, stored settings, palette, render driver and dialog live here
 * once. */
#ifndef QUILLMOOR_FILTER_H
#define QUILLMOOR_FILTER_H

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "quillmoor/quillmoor.h"
#include "quillmoor_filters.h"
#include "plugin.h"

namespace qm
{

/* Run mode, image and drawable come before a filter's own arguments. */
constexpr gint standard_args = 3;

/* A filter's 2.10 plug-in: its description, bound to the module's working
 * record and the filter's dialog. */
struct Filter
{
  const FilterDescription &description;
  const gchar *datadir;        /* fixed at build time */
  void       *vals;            /* the filter's working PlugInVals */
  const void *default_vals;
  /* The filter's dialog, bound to its own records. */
  gboolean (*dialog) (gint32 image_ID, GimpDrawable *drawable);
};

/* A record holding its filter's defaults, for default_vals. */
template <typename Vals>
Vals
defaults_of ()
{
  return record_of_settings<Vals> (
    Settings (description_of (static_cast<const Vals *> (nullptr))));
}

/* The companion records, one per process, reset by every run. */
extern PlugInImageVals    image_vals;
extern PlugInDrawableVals drawable_vals;
extern PlugInUIVals       ui_vals;

/* Binds a filter's dialog to its working record and the companion records,
 * for Filter::dialog. */
template <typename Vals,
          gboolean (*Dialog) (gint32, GimpDrawable *, Vals *,
                              PlugInImageVals *, PlugInDrawableVals *,
                              PlugInUIVals *),
          Vals *vals>
gboolean
bound_dialog (gint32 image_ID, GimpDrawable *drawable)
{
  return Dialog (image_ID, drawable, vals, &image_vals, &drawable_vals,
                 &ui_vals);
}

void filter_query (const Filter &filter);
void filter_run (const Filter &filter, const gchar *name, gint n_params,
                 const GimpParam *param, gint *nreturn_vals,
                 GimpParam **return_vals);

/* The render driver: renders the selection into the layer, or the part the
 * preview shows into the preview.  1 on success, 0 on failure, and
 * render_refused when GIMP would not merge the pixels into the layer
 * (gimp_get_pdb_error says why; the shadow is then left to free); on
 * failure nothing has been written. */
constexpr gint render_refused = -1;
gint filter_render (const Filter &filter, GimpDrawable *drawable,
                    GimpPreview *preview);

/* A live preview over one scale entry per setting, in the description's
 * row order; edits vals in place.  TRUE for OK. */
gboolean filter_dialog (const FilterDescription &description,
                        GimpDrawable *drawable, void *vals,
                        void (*update_preview) (GimpPreview *preview));
/* The preview handler's body: renders through the filter's driver. */
void filter_update_preview (GimpPreview *preview,
                            gint (*render) (GimpDrawable *, GimpPreview *));

} // namespace qm

#endif
