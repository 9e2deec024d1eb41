/* The Grass dialog: five sliders over a live preview. */
#include <cstddef>

#include "filter.h"
#include "i18n.h"
#include "main.h"

/* Density first: the rows do not follow the record's order. */
static const qm::Slider sliders[] = {
  { N_("Density:"), N_("Density of the Grass"),
    offsetof (PlugInVals, grass_density), false, 1, 100, 1, 10, 0 },
  { N_("Length:"), N_("Length of the Grass (pixels)"),
    offsetof (PlugInVals, grass_length), false, 2, 200, 1, 10, 0 },
  { N_("Width:"), N_("Width of the Grass (pixels)"),
    offsetof (PlugInVals, grass_thickness), false, 1, 100, 1, 10, 0 },
  { N_("Brightness Scale Factor"), N_("Brightness Scale Factor"),
    offsetof (PlugInVals, bright_scale), true, 0, 5, 0.01, 0.1, 2 },
  { N_("Brightness Offset"), N_("Brightness Offset"),
    offsetof (PlugInVals, bright_offset), true, -1, 1, 0.01, 0.1, 2 },
};

// N_ marks the strings for translation without translating them, as a static initialiser cannot
// look up a locale. The row count comes from the array itself, so a slider added to sliders needs
// no second edit here.
static const qm::FilterDialog grass_dialog = {
  "Quillmoor-Grass",
  N_("Quillmoor: Grass Camouflage Filter"),
  N_("Grass Parameters"),
  4,
  sliders, G_N_ELEMENTS (sliders),
  quillmoor_update_preview,
};

gboolean
dialog (gint32, GimpDrawable *drawable, PlugInVals *vals, PlugInImageVals *,
        PlugInDrawableVals *, PlugInUIVals *)
{
  // The offsets in sliders are measured in PlugInVals, so vals has to point to that type and no
  // other record.
  return qm::filter_dialog (grass_dialog, drawable, vals);
}

void
quillmoor_update_preview (GimpPreview *preview)
{
  // The renderer is passed as a function pointer, so its signature must stay that of
  // quillmoor_draw_grass.
  qm::filter_update_preview (preview, quillmoor_draw_grass);
}
