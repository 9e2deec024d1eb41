/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A filter's dialog: its sliders, from its description, over a live
 * preview. */
#include "filter.h"
#include "front.h"

gboolean
dialog (gint32, GimpDrawable *drawable, PlugInVals *vals, PlugInImageVals *,
        PlugInDrawableVals *, PlugInUIVals *)
{
  return qm::filter_dialog (qm::description_of (vals), drawable, vals,
                           quillmoor_update_preview);
}

void
quillmoor_update_preview (GimpPreview *preview)
{
  qm::filter_update_preview (preview, QUILLMOOR_DRAW);
}
