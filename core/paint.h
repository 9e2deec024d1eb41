/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The pattern step of every painting, for the request and the C entry
 * points alike. */
#ifndef QUILLMOOR_PAINT_H
#define QUILLMOOR_PAINT_H

#include "draws.h"
#include "progress.h"
#include "shape_pipeline.h"
#include "quillmoor/quillmoor_request.h"

namespace qm
{

/* The shapes over a width x height region as indices (see
 * quillmoor_paint), as a tile with tile, spread as spread asks, from the
 * stream from, which is set to seeded once the pattern's memory is had
 * and the shapes are found paintable: after a painting it is where the
 * generator left it. */
Quillmoor_Status paint_indices (const Quillmoor_Shapes &shapes, gint width,
                                gint height, bool tile, const Spread &spread,
                                const Progress &progress, Draws &from,
                                const Draws &seeded, guint8 **indices);

} /* namespace qm */

#endif /* QUILLMOOR_PAINT_H */
