/* SPDX-License-Identifier: GPL-3.0-or-later */
#ifndef QUILLMOOR_GIMP3_FILTER_DIALOG_H
#define QUILLMOOR_GIMP3_FILTER_DIALOG_H

#include "framework.h"

namespace qm3
{

/* The filter dialog; true for OK, with config holding what OK paints. */
bool filter_dialog (GimpProcedure *procedure, GimpProcedureConfig *config,
                    const qm::FilterDescription &d, GimpDrawable *drawable,
                    const Region &region);

} // namespace qm3

#endif
