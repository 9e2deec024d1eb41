/* Grass: narrow V-shaped blades of thick strokes in three colours. */
#include "main.h"

#include <cstddef>

#include "args.h"
#include "filter.h"
#include "i18n.h"
#include "quillmoor.h"

static const PlugInVals default_vals = {
  30,   /* grass_length */
  3,    /* grass_thickness */
  20,   /* grass_density */
  1.0f, /* bright_scale */
  0.0f, /* bright_offset */
  QUILLMOOR_DEFAULT_PALETTE
};

static PlugInVals vals;

static const GimpParamDef args[] = {
  QM_STANDARD_ARGS,
  { GIMP_PDB_INT32, (gchar *) "Length", (gchar *) "grass_length" },
  { GIMP_PDB_INT32, (gchar *) "Width", (gchar *) "grass_thickness" },
  { GIMP_PDB_INT32, (gchar *) "Density", (gchar *) "grass_density" },
  { GIMP_PDB_FLOAT, (gchar *) "Brightness Scale", (gchar *) "bright_scale" },
  { GIMP_PDB_FLOAT, (gchar *) "Brightness Offset", (gchar *) "bright_offset" },
  QM_COLOR_ARGS
};

static Quillmoor_Shapes
shapes (const void *v)
{
  const auto &p = *static_cast<const PlugInVals *> (v);
  return { QUILLMOOR_GRASS, p.grass_density, 0, p.grass_length,
           p.grass_thickness };
}

static const qm::Filter grass = {
  "Quillmoor_Grass", "Quillmoor-Grass", "quillmoor-grass-help",
  QUILLMOOR_DATADIR, N_("Grass"), "quillmoor_grass", "quillmoor_grass_ui",
  N_("Quillmoor: Grass..."),
  &vals, &default_vals, sizeof (PlugInVals),
  offsetof (PlugInVals, bright_scale), offsetof (PlugInVals, bright_offset),
  args, G_N_ELEMENTS (args),
  shapes, qm::bound_dialog<PlugInVals, dialog, &vals>,
};

static_assert (G_N_ELEMENTS (args) == 20, "Quillmoor_Grass takes 20 arguments");
static_assert (sizeof (PlugInVals) == (G_N_ELEMENTS (args) - qm::standard_args) * 4,
               "one record slot per argument");

gint
quillmoor_draw_grass (GimpDrawable *drawable, GimpPreview *preview)
{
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

const GimpPlugInInfo PLUG_IN_INFO = { nullptr, nullptr, query, run };

MAIN ()
