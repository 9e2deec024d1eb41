/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Memory hints for the photo-sized blocks of a render. */
#include "quillmoor/quillmoor.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace
{

#if defined(__linux__) && (defined(MADV_HUGEPAGE) || defined(MADV_POPULATE_WRITE))
/* The advice over the whole pages of size page inside the block: it must
 * not reach the allocator's memory on either side. */
void
advise_whole_pages (void *block, gsize bytes, std::uintptr_t page, int advice)
{
  const std::uintptr_t from = ((std::uintptr_t) block + page - 1) & ~(page - 1);
  const std::uintptr_t to = ((std::uintptr_t) block + bytes) & ~(page - 1);
  if (to > from)
    madvise ((void *) from, to - from, advice);
}
#endif

} /* namespace */

extern "C" {

void
quillmoor_prefer_huge_pages (void *block, gsize bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t huge = 2u << 20;
  if (block == NULL || bytes < 4 * huge)
    return;
  advise_whole_pages (block, bytes, huge, MADV_HUGEPAGE);
#else
  (void) block;
  (void) bytes;
#endif
}

void
quillmoor_map_pages (void *block, gsize bytes)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const long size = sysconf (_SC_PAGESIZE);
  if (block == nullptr || size <= 0)
    return;
  /* Kernels before 5.14 refuse it; the first writes map the pages then. */
  advise_whole_pages (block, bytes, (std::uintptr_t) size, MADV_POPULATE_WRITE);
#else
  (void) block;
  (void) bytes;
#endif
}

} /* extern "C" */
