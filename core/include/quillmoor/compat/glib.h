/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The little of GLib that the core, the filters layer and their unit tests
 * use, for targets without GLib (Debian packages no GLib for MinGW-w64).
 * core/CMakeLists.txt puts this folder on the include path only for
 * Windows builds without GLib, so every other build keeps the real <glib.h>
 * and the sources stay written against GLib (tests/core/test_compat_glib.cpp
 * passes against both).  The behaviour follows GLib's where
 * the core depends on it: the g_try_ calls return NULL on failure (and for
 * a zero size), g_malloc aborts, GArray keeps its data in one block. */
#ifndef QUILLMOOR_COMPAT_GLIB_H
#define QUILLMOOR_COMPAT_GLIB_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
#include <chrono>
#include <thread>
#endif

typedef char gchar;
typedef unsigned char guchar;
typedef int gint;
typedef unsigned int guint;
typedef short gshort;
typedef unsigned short gushort;
typedef long glong;
typedef unsigned long gulong;
/* A plain int, so any non-zero value is true while TRUE is exactly 1; test for truth rather than
   comparing with TRUE. */
typedef gint gboolean;
typedef float gfloat;
typedef double gdouble;
typedef int8_t gint8;
typedef uint8_t guint8;
typedef int16_t gint16;
typedef uint16_t guint16;
typedef int32_t gint32;
typedef uint32_t guint32;
typedef int64_t gint64;
typedef uint64_t guint64;
typedef size_t gsize;
typedef ptrdiff_t gssize;
typedef void *gpointer;
typedef const void *gconstpointer;

#ifndef FALSE
#define FALSE (0)
#endif
#ifndef TRUE
#define TRUE (!FALSE)
#endif

#define G_MININT INT_MIN
#define G_MAXINT INT_MAX
#define G_MAXUINT UINT_MAX
#define G_MAXSIZE SIZE_MAX
#define G_MAXUINT8 UINT8_MAX
#define G_MAXUINT16 UINT16_MAX
#define G_MAXINT32 INT32_MAX
#define G_MININT32 INT32_MIN
#define G_MAXUINT32 UINT32_MAX
#define G_MAXINT64 INT64_MAX
#define G_MININT64 INT64_MIN
#define G_MAXUINT64 UINT64_MAX
/* The suffix is pasted on to the argument's own token, so v must be an integer literal, not an
   expression or another macro. */
#define G_GUINT64_CONSTANT(v) (v##ULL)
#define G_GINT64_CONSTANT(v) (v##LL)
#define G_PI 3.1415926535897932384626433832795028841971693993751
/* Only for true arrays: a pointer would give the size of the pointer divided by that of one
   element. */
#define G_N_ELEMENTS(a) (sizeof (a) / sizeof ((a)[0]))

#if defined(__GNUC__)
/* The double negation folds any true value to 1, which is what the expected value is compared
   with; a mask test yielding 4 would otherwise count as the unlikely case. */
#define G_LIKELY(e) (__builtin_expect (!!(e), 1))
#define G_UNLIKELY(e) (__builtin_expect (!!(e), 0))
#define G_GNUC_NO_INLINE __attribute__ ((noinline))
#else
#define G_LIKELY(e) (e)
#define G_UNLIKELY(e) (e)
#define G_GNUC_NO_INLINE
#endif

#ifdef __cplusplus
#define G_BEGIN_DECLS extern "C" {
#define G_END_DECLS }
#else
#define G_BEGIN_DECLS
#define G_END_DECLS
#endif

/* Unlike assert, this stays active under NDEBUG. The do-while makes it a single statement, so it
   can stand before an else. */
#define g_assert(e)                                                        \
  do                                                                       \
    {                                                                      \
      if (G_UNLIKELY (!(e)))                                               \
        {                                                                  \
          fprintf (stderr, "%s:%d: assertion failed: %s\n", __FILE__,      \
                   __LINE__, #e);                                          \
          abort ();                                                        \
        }                                                                  \
    }                                                                      \
  while (0)

/* Memory.  */

static inline void
g_free (gpointer mem)
{
  free (mem);
}

static inline gpointer
g_try_malloc (gsize n)
{
  /* malloc (0) may return a non-null pointer on some C libraries; the test makes the result NULL
     everywhere. A caller that can pass 0 must tell that case from a failure itself. */
  return n ? malloc (n) : NULL;
}

static inline gpointer
g_try_malloc0 (gsize n)
{
  return n ? calloc (1, n) : NULL;
}

static inline gpointer
g_try_malloc_n (gsize n, gsize size)
{
  /* Dividing finds the overflow before the product is formed: with a 32-bit gsize, 0x40000001
     elements of 4 bytes would wrap to a 4-byte block. The size test keeps the division from
     dividing by zero. */
  if (size != 0 && n > G_MAXSIZE / size)
    return NULL;
  return g_try_malloc (n * size);
}

static inline gpointer
g_try_malloc0_n (gsize n, gsize size)
{
  if (size != 0 && n > G_MAXSIZE / size)
    return NULL;
  return g_try_malloc0 (n * size);
}

static inline gpointer
g_malloc (gsize n)
{
  /* Returning early keeps a NULL from malloc (0) from being taken for exhausted memory and
     aborting. */
  if (n == 0)
    return NULL;
  gpointer mem = malloc (n);
  if (mem == NULL)
    {
      fprintf (stderr, "failed to allocate %zu bytes\n", (size_t) n);
      abort ();
    }
  return mem;
}

static inline gpointer
g_malloc0 (gsize n)
{
  gpointer mem = g_malloc (n);
  /* mem is NULL only for n of 0 here, since g_malloc aborts on failure. */
  if (mem)
    memset (mem, 0, n);
  return mem;
}

/* A negative n becomes a huge gsize, which the division test refuses for any T wider than one
   byte. */
#define g_try_new(T, n) ((T *) g_try_malloc_n ((gsize) (n), sizeof (T)))
#define g_try_new0(T, n) ((T *) g_try_malloc0_n ((gsize) (n), sizeof (T)))
#define g_new(T, n) ((T *) g_malloc ((gsize) (n) * sizeof (T)))
#define g_new0(T, n) ((T *) g_malloc0 ((gsize) (n) * sizeof (T)))

/* GArray: the elements in one block at data, len of them.  */

typedef struct
{
  /* NULL until storage is first reserved. Growth may move the block, so pointers into it don't
     outlive an append or a larger size. */
  gchar *data;
  /* Elements in use, not counting the zero terminator. */
  guint len;
  /* private */
  guint capacity;
  guint element_size;
  /* When set, capacity is at least len + 1 and the element after the last is kept zero. */
  gboolean zero_terminated;
  /* Matters only when g_array_set_size grows the array; appended elements are overwritten anyway. */
  gboolean clear;
} GArray;

static inline void
quillmoor_compat_array_reserve (GArray *array, guint len)
{
  const guint need = len + (array->zero_terminated ? 1u : 0u);
  if (need <= array->capacity)
    return;
  /* Doubling keeps repeated appends cheap: from a capacity of 16, a need of 40 goes through 32 to
     64. */
  guint capacity = array->capacity ? array->capacity : 16u;
  while (capacity < need)
    capacity *= 2;
  /* With data still NULL, realloc acts as malloc. The cast widens the product to size_t before
     multiplying. */
  void *data = realloc (array->data, (size_t) capacity * array->element_size);
  if (data == NULL)
    {
      fprintf (stderr, "failed to grow an array to %u elements\n", capacity);
      abort ();
    }
  array->data = (gchar *) data;
  array->capacity = capacity;
}

static inline void
quillmoor_compat_array_terminate (GArray *array)
{
  if (array->zero_terminated)
    memset (array->data + (size_t) array->len * array->element_size, 0,
            array->element_size);
}

static inline GArray *
g_array_sized_new (gboolean zero_terminated, gboolean clear,
                   guint element_size, guint reserved)
{
  /* The zeroed record gives the NULL data, zero len and zero capacity that the first reserve
     relies on. */
  GArray *array = (GArray *) calloc (1, sizeof (GArray));
  if (array == NULL)
    abort ();
  array->element_size = element_size;
  array->zero_terminated = zero_terminated;
  array->clear = clear;
  /* The element size and terminator flag must be set by now, as the reserve reads both. A plain
     array with nothing reserved gets no block yet. */
  if (reserved || zero_terminated)
    quillmoor_compat_array_reserve (array, reserved);
  if (array->data)
    quillmoor_compat_array_terminate (array);
  return array;
}

static inline GArray *
g_array_new (gboolean zero_terminated, gboolean clear, guint element_size)
{
  return g_array_sized_new (zero_terminated, clear, element_size, 0);
}

static inline GArray *
g_array_append_vals (GArray *array, gconstpointer data, guint len)
{
  if (len == 0)
    return array;
  /* This may move the block, so data must not point into the same array. */
  quillmoor_compat_array_reserve (array, array->len + len);
  memcpy (array->data + (size_t) array->len * array->element_size, data,
          (size_t) len * array->element_size);
  array->len += len;
  quillmoor_compat_array_terminate (array);
  return array;
}

static inline GArray *
g_array_set_size (GArray *array, guint len)
{
  /* Shrinking keeps the capacity and the old bytes. Growing again clears from len on: after 10
     elements are cut to 4, a size of 6 zeroes elements 4 and 5. Without clear, new elements hold
     whatever the block held. */
  if (len > array->len)
    {
      quillmoor_compat_array_reserve (array, len);
      if (array->clear)
        memset (array->data + (size_t) array->len * array->element_size, 0,
                (size_t) (len - array->len) * array->element_size);
    }
  array->len = len;
  /* A fresh array set to size 0 has no block to terminate. */
  if (array->data)
    quillmoor_compat_array_terminate (array);
  return array;
}

static inline gchar *
g_array_free (GArray *array, gboolean free_segment)
{
  /* Read before the record is freed. With free_segment false the block passes to the caller, to
     release with g_free; it is NULL if the array never had storage. */
  gchar *data = array->data;
  free (array);
  if (free_segment)
    {
      free (data);
      return NULL;
    }
  return data;
}

/* Takes the address of v, so v must be a variable whose type has the array's element size, not a
   literal. */
#define g_array_append_val(a, v) g_array_append_vals ((a), &(v), 1)
/* No bounds check; T must match the element size given at creation. */
#define g_array_index(a, T, i) (((T *) (void *) (a)->data)[(i)])

/* Atomics: sequentially consistent, as GLib's.  */

static inline gint
g_atomic_int_get (const volatile gint *atomic)
{
  return __atomic_load_n (atomic, __ATOMIC_SEQ_CST);
}

static inline void
g_atomic_int_set (volatile gint *atomic, gint value)
{
  __atomic_store_n (atomic, value, __ATOMIC_SEQ_CST);
}

/* The system.  */

static inline const gchar *
g_getenv (const gchar *name)
{
  /* The string belongs to the environment and must not be freed. */
  return getenv (name);
}

#define g_snprintf snprintf

/* Fixed ASCII ranges, so the locale has no say and bytes above 127 are false whether char is
   signed or not. */
static inline gboolean
g_ascii_isalnum (gchar c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')
         || (c >= 'A' && c <= 'Z');
}

#ifdef __cplusplus
/* No <windows.h> here: its macros (near, far, min, max) would reach every
 * source of the core.  */
static inline guint
g_get_num_processors (void)
{
  const unsigned n = std::thread::hardware_concurrency ();
  /* The standard library returns 0 when the count is unknown; callers get at least 1. */
  return n > 0 ? n : 1u;
}

/* Microseconds of a clock that never goes back.  */
static inline gint64
g_get_monotonic_time (void)
{
  /* The clock's starting point is unspecified, so only differences between two readings mean
     anything. */
  return (gint64) std::chrono::duration_cast<std::chrono::microseconds> (
           std::chrono::steady_clock::now ().time_since_epoch ())
    .count ();
}

static inline void
g_usleep (gulong microseconds)
{
  std::this_thread::sleep_for (std::chrono::microseconds (microseconds));
}
#endif

#endif /* QUILLMOOR_COMPAT_GLIB_H */
