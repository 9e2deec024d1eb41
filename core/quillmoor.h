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
 * to a distinct cell.  The cells live in one block in entry order, so
 * buffer[0] is also the start of a contiguous width x height array. */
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

gfloat quillmoor_random_angle (void);
gint   quillmoor_random       (gint a, gint b);
gfloat quillmoor_random_float (gfloat a, gfloat b);

/* Every generator reseeds the draws on entry through this one seam: from
 * the clock in whole seconds, unless a fixed seed was set.  After a seed s
 * the draws are those of rand () & 0x7FFF after srand (s); on glibc they
 * run on a state of the core's own, not the C library's. */
void   quillmoor_reseed          (void);
void   quillmoor_fix_seed        (guint seed);
void   quillmoor_use_clock_seed  (void);

/* ---- Canvas and drawing ----------------------------------------------- */

gint quillmoor_create_canvas  (Quillmoor_Canvas *mc, gint width, gint height);
void quillmoor_destroy_canvas (Quillmoor_Canvas *mc);
void quillmoor_set_background (Quillmoor_Canvas *mc, Quillmoor_Color c);
void quillmoor_plot           (gint x, gint y, Quillmoor_Canvas *mc,
                               const Quillmoor_Color *c);
void quillmoor_draw_line      (gint x0, gint y0, gint x1, gint y1,
                               gint thickness, Quillmoor_Canvas *mc,
                               const Quillmoor_Color *c);
gint quillmoor_same_color     (const Quillmoor_Color *a,
                               const Quillmoor_Color *b);
void quillmoor_flood          (Quillmoor_Canvas *canvas, gint x, gint y,
                               const Quillmoor_Color *border,
                               const Quillmoor_Color *flood);

/* ---- Luminance statistics and brightness modulation -------------------- */

gfloat quillmoor_get_brightness     (guchar red, guchar green, guchar blue);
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
void   quillmoor_stats_sum_add      (Quillmoor_StatsSum *sum,
                                     const guchar *pixels, guint bpp,
                                     gint64 count);
void   quillmoor_stats_sum_result   (const Quillmoor_StatsSum *sum,
                                     Quillmoor_ImageStats *stats);
gint   quillmoor_adjust_brightness3 (gfloat ratio, gint c, gfloat scale,
                                     gfloat offset,
                                     const Quillmoor_ImageStats *stats);
gint   quillmoor_adjust_brightness2 (gfloat ratio, gint c, gfloat scale,
                                     const Quillmoor_ImageStats *stats);
gint   quillmoor_adjust_brightness  (gfloat ratio, gint c, gfloat scale);

/* The filters' shading pass: replaces red, green and blue of each of the
 * canvas's pixels in buffer (bpp bytes each, rows packed) by its canvas
 * colour shaded against the source pixel; further bytes are kept.  Progress
 * runs from 0.66 towards 0.99 as the render drivers report it. */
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

/* Paints the shapes a filter asks for the canvas's whole area with its
 * count rule and generator (grass blades turned by 20 degrees).  0 when the
 * generator fails, and for a blob size of 0 or less, which no stamp has. */
gint quillmoor_paint_pattern (Quillmoor_Canvas *mc,
                              const Quillmoor_Shapes *shapes,
                              GArray *color_list, Quillmoor_Progress progress);

/* The first third of every filter's render: the shapes a filter asks for
 * over a width x height region, as one byte per pixel -- 0 where the
 * background stays, k + 1 where pattern colour k (0 to 2) is painted -- the
 * pixels, draws and progress calls (a first report of 0, then the
 * generator's) of quillmoor_paint_pattern on a canvas in the background
 * colour with the three colours in that order.  A width x height block to
 * be released with g_free, or NULL when it cannot be had (sides of 0 or
 * less, more than G_MAXINT pixels) or the pattern fails.  A quarter of the
 * memory of a canvas's cells and none of its pointer table. */
guint8 *quillmoor_paint_indices (gint width, gint height,
                                 const Quillmoor_Shapes *shapes,
                                 Quillmoor_Progress progress);
/* The same for a tile that repeats without a seam: the pattern painted on
 * a torus, where a shape crossing an edge goes on at the opposite edge.
 * The same draws, so the same seed gives the same tile. */
guint8 *quillmoor_paint_tile_indices (gint width, gint height,
                                      const Quillmoor_Shapes *shapes,
                                      Quillmoor_Progress progress);

/* A hint for a photo-sized block (pixels, a pattern, cells): the renders
 * reach it in scattered order, which on 4 KiB pages misses the address
 * cache on most strokes, and its first touch faults page by page.  Asks
 * the system for huge pages over the part of the block they can cover;
 * small blocks and systems without them are left alone. */
void    quillmoor_prefer_huge_pages (void *block, gsize bytes);

/* ---- Grass ------------------------------------------------------------ */

gint quillmoor_create_grass (Quillmoor_Canvas *mc, gfloat angle, gint number,
                             gint length, gint thickness, GArray *color_list,
                             Quillmoor_Progress PROGRESS);

/* ---- Blobs ------------------------------------------------------------ */

gint quillmoor_draw_blob     (Quillmoor_Canvas *blob);
void quillmoor_copy_blob     (const Quillmoor_Canvas *blob,
                              Quillmoor_Canvas *mc, gint x, gint y,
                              const Quillmoor_Color *color);
gint quillmoor_create_blobs  (Quillmoor_Canvas *mc, gint number, gint size,
                              GArray *color_list, Quillmoor_Progress PROGRESS);

/* ---- Sprawls ---------------------------------------------------------- */

GArray *quillmoor_sprawl_points   (gint height_min, gint height_max,
                                   gint period_min, gint period_max,
                                   gint length);
void    quillmoor_rotate_points   (GArray *point_list, gfloat theta);
void    quillmoor_reorient_points (GArray *point_list, gint offset);
void    quillmoor_smooth_points   (GArray *point_list, gint loops);
void    quillmoor_smooth_lengths  (GArray *list, gint loops);
void    quillmoor_draw_sprawl     (Quillmoor_Canvas *sprawl);
gint    quillmoor_create_sprawls  (Quillmoor_Canvas *mc, gint number,
                                   gint size, GArray *color_list,
                                   Quillmoor_Progress PROGRESS);

G_END_DECLS

#endif /* QUILLMOOR_H */
