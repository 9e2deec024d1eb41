/* The Sprawl dialog: four sliders over a live preview. */
#include <cstddef>

#include "filter.h"
#include "i18n.h"
#include "main.h"

// Describes the Sprawl dialog in static tables and hands them to the shared filter code. A slider
// names its setting by byte offset into PlugInVals, so renaming or moving a field there reaches
// the slider through offsetof. The preview callback in the dialog's description passes this
// filter's draw function on.
static const qm::Slider sliders[] = {
  { N_("Density:"), N_("Density of Sprawls"),
    offsetof (PlugInVals, density_of_sprawls), false, 20, 500, 1, 10, 0 },
  { N_("Size:"), N_("Size of each Sprawl"),
    offsetof (PlugInVals, size_of_sprawl), false, 5, 100, 1, 10, 0 },
  { N_("Brightness Scale Factor"), N_("Brightness Scale Factor"),
    offsetof (PlugInVals, bright_scale), true, 0, 1, 0.01, 0.1, 2 },
  { N_("Brightness Offset"), N_("Brightness Offset"),
    offsetof (PlugInVals, bright_offset), true, 0, 1, 0.01, 0.1, 2 },
};

// N_ marks the strings for translation without translating them, as a static table needs
// constants.
static const qm::FilterDialog sprawl_dialog = {
  "Quillmoor-Sprawl",
  N_("Quillmoor: Sprawl Camouflage Filter"),
  N_("Sprawl Parameters"),
  3,
  sliders, G_N_ELEMENTS (sliders),
  quillmoor_update_preview,
};

gboolean
dialog (gint32, GimpDrawable *drawable, PlugInVals *vals, PlugInImageVals *,
        PlugInDrawableVals *, PlugInUIVals *)
{
  return qm::filter_dialog (sprawl_dialog, drawable, vals);
}

void
quillmoor_update_preview (GimpPreview *preview)
{
  qm::filter_update_preview (preview, quillmoor_draw_sprawls);
}
