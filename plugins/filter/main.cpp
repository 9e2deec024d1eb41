/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A filter's GIMP 2.10 plug-in: its description (filters/) drives the
 * procedure, the arguments, the stored record and the render. */
#include "front.h"

#include "filter.h"

static const PlugInVals default_vals = qm::defaults_of<PlugInVals> ();

static PlugInVals vals;

static const qm::Filter front = {
  .description = qm::description_of (&vals),
  .datadir = QUILLMOOR_DATADIR,
  .vals = &vals,
  .default_vals = &default_vals,
  .dialog = qm::bound_dialog<PlugInVals, dialog, &vals>,
};

gint
QUILLMOOR_DRAW (GimpDrawable *drawable, GimpPreview *preview)
{
  return qm::filter_render (front, drawable, preview);
}

static void
query ()
{
  qm::filter_query (front);
}

static void
run (const gchar *name, gint n_params, const GimpParam *param,
     gint *nreturn_vals, GimpParam **return_vals)
{
  qm::filter_run (front, name, n_params, param, nreturn_vals, return_vals);
}

const GimpPlugInInfo PLUG_IN_INFO = { nullptr, nullptr, query, run };

MAIN ()
