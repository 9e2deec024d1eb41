/* Memory hints for the photo-sized blocks of a render. */
#include "quillmoor.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

extern "C" {

void
quillmoor_prefer_huge_pages (void *block, gsize bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = 2u << 20;
  if (block == NULL || bytes < 4 * huge)
    return;
  /* Only whole huge pages inside the block: the advice must not reach the
   * allocator's memory on either side. */
  const std::uintptr_t from = ((std::uintptr_t) block + huge - 1) & ~(huge - 1);
  const std::uintptr_t to = ((std::uintptr_t) block + bytes) & ~(huge - 1);
  if (to > from)
    madvise ((void *) from, to - from, MADV_HUGEPAGE);
#else
  (void) block;
  (void) bytes;
#endif
}

} /* extern "C" */
