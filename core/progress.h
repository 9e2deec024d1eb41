/* The one rule of how often the core reports progress. */
#ifndef QUILLMOOR_PROGRESS_H
#define QUILLMOOR_PROGRESS_H

#include "quillmoor.h"

namespace qm
{

/* How often a generator drawing number items, or a shading pass over
 * number pixels, reports progress: before every item (pixel) whose index
 * is a multiple of this. */
inline gint
progress_interval (gint number)
{
  return number > 80 ? number / 20 : 2;
}

} /* namespace qm */

#endif /* QUILLMOOR_PROGRESS_H */
