/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Whether the core's SSE2 paths are built: on targets that have SSE2,
 * unless the build switches them off (QUILLMOOR_NO_SIMD).  Every such path
 * has a plain one beside it that gives the same bytes. */
#ifndef QUILLMOOR_SIMD_H
#define QUILLMOOR_SIMD_H

#if defined(__SSE2__) && !defined(QUILLMOOR_NO_SIMD)
#define QUILLMOOR_SSE2 1
#include <emmintrin.h>
#endif

#endif /* QUILLMOOR_SIMD_H */
