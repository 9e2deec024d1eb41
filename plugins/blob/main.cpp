/* Blob: rounded, irregular patches in three colours. */
#include "main.h"

#include <cstddef>

#include "args.h"
#include "filter.h"
#include "i18n.h"
#include "quillmoor.h"

// Describes one filter to the shared filter code and forwards GIMP's calls to it. The table blob
// ties the procedure's names, argument rows and defaults to the record vals. The query and run
// callbacks and the preview drawing each pass that table on, so they work from one description.
static const PlugInVals default_vals = {
  40,   /* density_of_blobs */
  40,   /* size_of_blob */
  0.5f, /* bright_scale */
  0.1f, /* bright_offset */
  QUILLMOOR_DEFAULT_PALETTE
};

// The table and the dialog binding both hold this record's address, so it needs static storage.
static PlugInVals vals;

static const GimpParamDef args[] = {
  QM_STANDARD_ARGS,
  { GIMP_PDB_INT32, (gchar *) "Density", (gchar *) "Density of Blobs" },
  { GIMP_PDB_INT32, (gchar *) "Size", (gchar *) "Size of Blob" },
  { GIMP_PDB_FLOAT, (gchar *) "Brightness Scale", (gchar *) "bright_scale" },
  { GIMP_PDB_FLOAT, (gchar *) "Brightness Offset", (gchar *) "bright_offset" },
  QM_COLOR_ARGS
};

/* The core refuses a size of 0 or less: no stamp has no pixels. */
static Quillmoor_Shapes
shapes (const void *v)
{
  const auto &p = *static_cast<const PlugInVals *> (v);
  // With the defaults this gives { QUILLMOOR_BLOB, 40, 40, 0, 0 }; the brightness fields are found
  // through their offsets in the table instead.
  return { QUILLMOOR_BLOB, p.density_of_blobs, p.size_of_blob, 0, 0 };
}

static const qm::Filter blob = {
  "Quillmoor_Blob", "Quillmoor-Blob", "quillmoor-blob-help",
  QUILLMOOR_DATADIR, N_("Blob"), "quillmoor_blob", "quillmoor_bolb_ui",
  N_("Quillmoor: Blobs..."),
  &vals, &default_vals, sizeof (PlugInVals),
  offsetof (PlugInVals, bright_scale), offsetof (PlugInVals, bright_offset),
  args, G_N_ELEMENTS (args),
  shapes, qm::bound_dialog<PlugInVals, dialog, &vals>,
};

// 3 standard rows, 4 for the blob's own settings and 12 for the colours.
static_assert (G_N_ELEMENTS (args) == 19, "Quillmoor_Blob takes 19 arguments");
// (19 - 3) * 4 = 64 bytes, so a field added without its row stops the build.
static_assert (sizeof (PlugInVals) == (G_N_ELEMENTS (args) - qm::standard_args) * 4,
               "one record slot per argument");

gint
quillmoor_draw_blobs (GimpDrawable *drawable, GimpPreview *preview)
{
  return qm::filter_render (blob, drawable, preview);
}

static void
query ()
{
  qm::filter_query (blob);
}

static void
run (const gchar *name, gint n_params, const GimpParam *param,
     gint *nreturn_vals, GimpParam **return_vals)
{
  qm::filter_run (blob, name, n_params, param, nreturn_vals, return_vals);
}

const GimpPlugInInfo PLUG_IN_INFO = { nullptr, nullptr, query, run };

MAIN ()
