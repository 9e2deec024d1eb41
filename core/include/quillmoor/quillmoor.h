/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Quillmoor pattern rendering core: canvas, drawing primitives, luminance
 * shading and the three pattern generators.  Plain GLib and the C library;
 * nothing here talks to the host application. */
#ifndef QUILLMOOR_H
#define QUILLMOOR_H

#include <glib.h>

G_BEGIN_DECLS

/* ---- Types ------------------------------------------------------------ */

typedef struct
{
  guchar red;
  guchar green;
  guchar blue;
} Quillmoor_Color;

/* buffer holds width x height pointers, cell (x, y) at x + y * width, each
 * to a distinct cell; NULL when the canvas holds no cells.  The cells live
 * in one block in entry order, so buffer[0] is also the start of a
 * contiguous width x height array.  The record belongs to its caller. */
typedef struct
{
  guint             width;
  guint             height;
  Quillmoor_Color **buffer;
} Quillmoor_Canvas;

typedef struct
{
  gint32 x;
  gint32 y;
} Quillmoor_Point;

typedef struct
{
  gfloat min;
  gfloat max;
  gfloat mean;
  gfloat stdev;
  gint   count;
} Quillmoor_ImageStats;

/* The host's progress update, or NULL.  Its result is ignored. */
typedef gboolean (*Quillmoor_Progress) (gdouble fraction);

/* ---- Random helpers --------------------------------------------------- */

/* Each takes one 15-bit draw r (0 to 32767) and scales it by 2^-15.  The
 * angle lies from 0 to below 2 pi.  quillmoor_random gives a + (b - a) r
 * 2^-15 truncated towards zero: from a to b - 1 for a < b, b + 1 to a for
 * a > b, a for a = b.  quillmoor_random_float gives a + (b - a) r 2^-15. */
gfloat quillmoor_random_angle (void);
gint   quillmoor_random       (gint a, gint b);
gfloat quillmoor_random_float (gfloat a, gfloat b);

/* Every generator reseeds the draws on entry with quillmoor_reseed: from
 * the clock in whole seconds, or from the seed quillmoor_fix_seed set
 * until quillmoor_use_clock_seed.  After a seed s the draws are those of
 * glibc's rand () & 0x7FFF after srand (s), on every platform and C
 * library, on a state of the core's own.  These functions and the
 * generators below share one legacy stream per process and are not for
 * concurrent use; quillmoor_paint (quillmoor_request.h) draws from a
 * stream of its own and may run on several threads at once. */
void   quillmoor_reseed          (void);
void   quillmoor_fix_seed        (guint seed);
void   quillmoor_use_clock_seed  (void);

/* ---- Canvas and drawing ----------------------------------------------- */

/* Fills in mc for a width x height canvas whose cells are not yet set:
 * 1.  0 for a side of 0 or less, more than G_MAXINT cells, or memory that
 * cannot be had; mc then holds the sides asked for and no cells, and may
 * be destroyed or drawn on to no effect. */
gint quillmoor_create_canvas  (Quillmoor_Canvas *mc, gint width, gint height);
/* Frees the cells and leaves mc without any; the sides stay.  Destroying
 * again does nothing. */
void quillmoor_destroy_canvas (Quillmoor_Canvas *mc);
/* Every cell to c. */
void quillmoor_set_background (Quillmoor_Canvas *mc, Quillmoor_Color c);
/* Cell (x, y) to *c when it lies on the canvas; nothing otherwise. */
void quillmoor_plot           (gint x, gint y, Quillmoor_Canvas *mc,
                               const Quillmoor_Color *c);
/* The thick Bresenham line from (x0, y0) to (x1, y1), both ends drawn: at
 * every step a run of thickness cells, downwards for a line that is not
 * steep, rightwards for a steep one, each cell clipped to the canvas.  Any
 * coordinates; a thickness of 0 or less draws nothing. */
void quillmoor_draw_line      (gint x0, gint y0, gint x1, gint y1,
                               gint thickness, Quillmoor_Canvas *mc,
                               const Quillmoor_Color *c);
/* 1 when red, green and blue all match, else 0. */
gint quillmoor_same_color     (const Quillmoor_Color *a,
                               const Quillmoor_Color *b);
/* Sets to *flood every cell joined by four-neighbour steps, through cells
 * that are neither *border nor *flood, to such a cell among (x, y) and its
 * four neighbours.  (x, y) need not lie on the canvas; regions of any
 * size, without deep recursion. */
void quillmoor_flood          (Quillmoor_Canvas *canvas, gint x, gint y,
                               const Quillmoor_Color *border,
                               const Quillmoor_Color *flood);

/* ---- Luminance statistics and brightness modulation -------------------- */

/* The luminance (0.3 r + 0.7 g + 0.11 b) / 283.05, from 0 (black) to 1
 * (white). */
gfloat quillmoor_get_brightness     (guchar red, guchar green, guchar blue);
/* The luminance statistics of width x height pixels of bpp bytes (red,
 * green, blue first), rows packed: the smallest, the largest, the mean of
 * a single-precision sum in pixel order, and the count; stdev is always 0.
 * An empty region gives min 1, max 0, mean 0 and count 0. */
void   quillmoor_get_image_stats    (const guchar *buffer, guint bpp,
                                     gint width, gint height,
                                     Quillmoor_ImageStats *stats);

/* The same statistics gathered run by run, for pixels that do not arrive
 * in one buffer: runs of any length given in the region's pixel order give
 * what quillmoor_get_image_stats gives over the whole region. */
typedef struct
{
  gfloat sum;
  gfloat min;
  gfloat max;
  gint64 count;
} Quillmoor_StatsSum;

void   quillmoor_stats_sum_init     (Quillmoor_StatsSum *sum);
/* Adds count pixels of bpp bytes; a count of 0 or less adds nothing. */
void   quillmoor_stats_sum_add      (Quillmoor_StatsSum *sum,
                                     const guchar *pixels, guint bpp,
                                     gint64 count);
void   quillmoor_stats_sum_result   (const Quillmoor_StatsSum *sum,
                                     Quillmoor_ImageStats *stats);
/* Channel value c shaded by a pixel of luminance ratio against the mean
 * of stats: from the base value offset x 255 + c, a pixel brighter than
 * the mean brightens it by its distance to 255 x (ratio - mean) x scale,
 * any other darkens it by itself x (ratio - mean) x scale.  The result is
 * clamped to 0..255; a NaN result gives the base value, or c when the base
 * value is NaN.  Any scale and offset, infinities and NaN too. */
gint   quillmoor_adjust_brightness3 (gfloat ratio, gint c, gfloat scale,
                                     gfloat offset,
                                     const Quillmoor_ImageStats *stats);
/* The same with an offset of 0. */
gint   quillmoor_adjust_brightness2 (gfloat ratio, gint c, gfloat scale,
                                     const Quillmoor_ImageStats *stats);
/* c + (255 - c) x ratio x scale, truncated and not clamped to a byte:
 * saturated to the gint range, c for a NaN result. */
gint   quillmoor_adjust_brightness  (gfloat ratio, gint c, gfloat scale);

/* The filters' shading pass: replaces red, green and blue of each of the
 * canvas's pixels in buffer (bpp bytes each, rows packed) by its canvas
 * colour shaded against the source pixel as quillmoor_adjust_brightness3
 * shades it; further bytes are kept.  Progress runs from 0.66 towards
 * 0.99, as the render drivers report it.  A bpp below 3, an empty region
 * or one of more than G_MAXINT pixels shades nothing. */
void   quillmoor_shade_pixels       (guchar *buffer, guint bpp,
                                     const Quillmoor_Canvas *canvas,
                                     gfloat scale, gfloat offset,
                                     const Quillmoor_ImageStats *stats,
                                     Quillmoor_Progress progress);
/* The same pass over width x height colours in entry order. */
void   quillmoor_shade_cells        (guchar *buffer, guint bpp,
                                     const Quillmoor_Color *cells,
                                     gint width, gint height,
                                     gfloat scale, gfloat offset,
                                     const Quillmoor_ImageStats *stats,
                                     Quillmoor_Progress progress);

/* The same pass over a pattern held as one byte per pixel: pixel i takes
 * the colour palette[indices[i]] (0 the background, 1 to 3 the pattern
 * colours; only the low two bits of an index are read). */
void   quillmoor_shade_indices      (guchar *buffer, guint bpp,
                                     const guint8 *indices,
                                     const Quillmoor_Color palette[4],
                                     gint width, gint height,
                                     gfloat scale, gfloat offset,
                                     const Quillmoor_ImageStats *stats,
                                     Quillmoor_Progress progress);
/* Rows first_row to first_row + row_count - 1 of that pass over a width x
 * height region, rows holding just those rows and indices the whole
 * region's pattern; the progress calls are those of the whole pass that
 * fall in these rows.  Row bands one after the other make the whole pass,
 * so a region can be shaded as its pixels arrive.  Rows outside the region
 * shade nothing. */
void   quillmoor_shade_index_rows   (guchar *rows, guint bpp,
                                     const guint8 *indices,
                                     const Quillmoor_Color palette[4],
                                     gint width, gint height,
                                     gint first_row, gint row_count,
                                     gfloat scale, gfloat offset,
                                     const Quillmoor_ImageStats *stats,
                                     Quillmoor_Progress progress);

/* ---- Shape counts ----------------------------------------------------- */

/* Blades for a width x height region: P / (2 (length + thickness)^2) x
 * density in single precision.  Saturates to the gint range; a zero divisor
 * gives 0. */
gint quillmoor_grass_count (gint width, gint height, gint length,
                            gint thickness, gint density);
/* Blobs or sprawls: P / (4 size^2) x density, saturating likewise. */
gint quillmoor_shape_count (gint width, gint height, gint size,
                            gint density);

/* ---- The filters' pattern step ------------------------------------------ */

typedef enum
{
  QUILLMOOR_GRASS,
  QUILLMOOR_SPRAWL,
  QUILLMOOR_BLOB
} Quillmoor_Pattern;

/* A filter's shape settings: density for every pattern; size (the stamp's
 * side) for sprawls and blobs; length and thickness for grass. */
typedef struct
{
  Quillmoor_Pattern pattern;
  gint              density;
  gint              size;
  gint              length;
  gint              thickness;
} Quillmoor_Shapes;

/* Paints the shapes a filter asks for over the canvas's whole area, with
 * its count rule and generator (grass blades turned by 20 degrees), shape
 * i in colour i of color_list in rotation.  1 on success; 0 when the
 * generator fails, and for a blob size of 0 or less, which no stamp has. */
gint quillmoor_paint_pattern (Quillmoor_Canvas *mc,
                              const Quillmoor_Shapes *shapes,
                              GArray *color_list, Quillmoor_Progress progress);

/* The first third of every filter's render: the shapes a filter asks for
 * over a width x height region, as one byte per pixel -- 0 where the
 * background stays, k + 1 where pattern colour k (0 to 2) is painted -- the
 * pixels, draws and progress calls (a first report of 0, then the
 * generator's) of quillmoor_paint_pattern on a canvas in the background
 * colour with the three colours in that order.  A width x height block for
 * the caller to release with g_free, or NULL when it cannot be had (sides
 * of 0 or less, more than G_MAXINT pixels) or the pattern fails. */
guint8 *quillmoor_paint_indices (gint width, gint height,
                                 const Quillmoor_Shapes *shapes,
                                 Quillmoor_Progress progress);
/* The same for a tile that repeats without a seam: the pattern painted on
 * a torus, where a shape crossing an edge goes on at the opposite edge.
 * The same draws, so the same seed gives the same tile. */
guint8 *quillmoor_paint_tile_indices (gint width, gint height,
                                      const Quillmoor_Shapes *shapes,
                                      Quillmoor_Progress progress);

/* quillmoor_paint_indices, or with tile quillmoor_paint_tile_indices, with
 * the shapes built and painted on up to threads threads, the calling one
 * among them: the same bytes and draws, and the same progress calls,
 * every one made on the calling thread.  While cancel, when given, holds
 * non-zero (it may be set from any thread), the generators stop within a
 * few thousand shapes or blades, and the result is NULL with every thread
 * ended. */
guint8 *quillmoor_paint_indices_spread (gint width, gint height,
                                        const Quillmoor_Shapes *shapes,
                                        gboolean tile, gint threads,
                                        const gint *cancel,
                                        Quillmoor_Progress progress);

/* Asks the system for huge pages over the part of a block of bytes bytes
 * they can cover, for a photo-sized block (pixels, a pattern, cells) that
 * a render reaches in scattered order.  Only a hint: small blocks and
 * systems without huge pages are left alone, and the contents stay. */
void    quillmoor_prefer_huge_pages (void *block, gsize bytes);

/* Maps the whole pages inside block, as writing them would, without
 * touching a byte: only a hint, and safe while other threads write there.
 * A thread with other work to wait on takes the page faults of a buffer
 * its caller is about to fill. */
void    quillmoor_map_pages (void *block, gsize bytes);

/* ---- Grass ------------------------------------------------------------ */

/* Reseeds, then paints number blades anywhere on mc: each two strokes of
 * length and thickness from one random point, the second turned by angle
 * degrees against the first, blade i in colour i of color_list (colours
 * as Quillmoor_Color) in rotation.  PROGRESS, when given, gets i x 0.33 /
 * number before each blade i that is a multiple of the progress interval.
 * Any sizes: strokes far off the canvas are clipped.  No colours paint
 * nothing.  Returns 1. */
gint quillmoor_create_grass (Quillmoor_Canvas *mc, gfloat angle, gint number,
                             gint length, gint thickness, GArray *color_list,
                             Quillmoor_Progress PROGRESS);

/* ---- Blobs ------------------------------------------------------------ */

/* Draws one blob into the stamp canvas blob, from the draws: black (0, 0,
 * 0) inside, red (255, 0, 0) on the outline, white (255, 255, 255)
 * outside.  1; 0 when its working memory cannot be had. */
gint quillmoor_draw_blob     (Quillmoor_Canvas *blob);
/* Plots *color at every black cell of the stamp, the stamp's middle at
 * (x, y) of mc; cells off mc are skipped. */
void quillmoor_copy_blob     (const Quillmoor_Canvas *blob,
                              Quillmoor_Canvas *mc, gint x, gint y,
                              const Quillmoor_Color *color);
/* Reseeds, then stamps number blobs of a size x size stamp anywhere on mc,
 * blob i in colour i of color_list in rotation, with progress as for
 * grass.  1; 0 when the stamp cannot be had (a size of 0 or less, or too
 * large). */
gint quillmoor_create_blobs  (Quillmoor_Canvas *mc, gint number, gint size,
                              GArray *color_list, Quillmoor_Progress PROGRESS);

/* ---- Sprawls ---------------------------------------------------------- */

/* A sprawl's ragged capsule outline from the draws, as a new list of
 * Quillmoor_Point for the caller to free: length / 2 points of each edge
 * and 40 of each cap, in drawing order.  A negative length draws the caps
 * alone. */
GArray *quillmoor_sprawl_points   (gint height_min, gint height_max,
                                   gint period_min, gint period_max,
                                   gint length);
/* Turns every point about (0, 0) by theta radians, truncating; results
 * beyond the gint range saturate, and an angle that is not finite turns
 * nothing. */
void    quillmoor_rotate_points   (GArray *point_list, gfloat theta);
/* Moves the points so that the smallest x and the smallest y are offset,
 * saturating at the gint range. */
void    quillmoor_reorient_points (GArray *point_list, gint offset);
/* loops passes of the running mean of five around the closed ring of
 * points, x and y apart; quillmoor_smooth_lengths the same over gints. */
void    quillmoor_smooth_points   (GArray *point_list, gint loops);
void    quillmoor_smooth_lengths  (GArray *list, gint loops);
/* Draws one sprawl into the stamp canvas sprawl, in the colours of
 * quillmoor_draw_blob. */
void    quillmoor_draw_sprawl     (Quillmoor_Canvas *sprawl);
/* Reseeds, then stamps number sprawls anywhere on mc as
 * quillmoor_create_blobs stamps blobs, on a stamp of at least 40 a side.
 * 1; 0 when the stamp cannot be had. */
gint    quillmoor_create_sprawls  (Quillmoor_Canvas *mc, gint number,
                                   gint size, GArray *color_list,
                                   Quillmoor_Progress PROGRESS);

G_END_DECLS

#endif /* QUILLMOOR_H */
