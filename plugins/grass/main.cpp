/* Grass: narrow V-shaped blades of thick strokes in three colours. */
#include "main.h"

#include "filter.h"

static const PlugInVals default_vals = qm::defaults_of<PlugInVals> ();

// The record the run works on. Its address is a template argument of bound_dialog below, so it
// must keep static storage.
static PlugInVals vals;

static const qm::Filter grass = {
  .description = qm::description_of (&vals),
  .datadir = QUILLMOOR_DATADIR,
  .vals = &vals,
  .default_vals = &default_vals,
  .dialog = qm::bound_dialog<PlugInVals, dialog, &vals>,
};

gint
quillmoor_draw_grass (GimpDrawable *drawable, GimpPreview *preview)
{
  // Takes no settings argument: grass carries the pointer to vals.
  return qm::filter_render (grass, drawable, preview);
}

static void
query ()
{
  qm::filter_query (grass);
}

static void
run (const gchar *name, gint n_params, const GimpParam *param,
     gint *nreturn_vals, GimpParam **return_vals)
{
  qm::filter_run (grass, name, n_params, param, nreturn_vals, return_vals);
}

// The two nulls are the optional init and quit procedures, which libgimp lets a plug-in omit.
const GimpPlugInInfo PLUG_IN_INFO = { nullptr, nullptr, query, run };

MAIN ()
