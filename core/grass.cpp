/* The Grass pattern: V-shaped pairs of thick strokes from random roots. */
#include "quillmoor.h"
#include "quillmoor_internal.h"

#include <cmath>

namespace
{

/* An end coordinate as the stroke's integer end point: truncated towards
 * zero, saturated far off the canvas, and collapsed onto the root when the
 * direction is undefined (a NaN or infinite angle). */
inline gint
end_coordinate (double v, gint root)
{
  return qm::trunc_to_gint (v, root);
}

} /* namespace */

extern "C" {

gint
quillmoor_create_grass (Quillmoor_Canvas *mc, gfloat angle, gint number,
                        gint length, gint thickness, GArray *color_list,
                        Quillmoor_Progress PROGRESS)
{
  quillmoor_reseed ();

  if (color_list == NULL || color_list->len == 0)
    return 1;

  gfloat rad_angle = (gfloat) ((double) angle * 0.017453292519943295);
  gint progress_mod = qm::progress_interval (number);
  gint width_1  = (gint) (mc->width - 1);
  gint height_1 = (gint) (mc->height - 1);

  for (gint i = 0; i < number; i++)
    {
      if (PROGRESS != NULL && i % progress_mod == 0)
        PROGRESS ((i * 0.33) / number);

      gint   x0       = quillmoor_random (0, width_1);
      gint   y0       = quillmoor_random (0, height_1);
      gfloat rotation = quillmoor_random_angle ();
      gfloat rotation2 = rotation + rad_angle;

      gint x1 = end_coordinate (x0 + length * cos ((double) rotation), x0);
      gint y1 = end_coordinate (y0 + length * sin ((double) rotation), y0);
      gint x2 = end_coordinate (x0 + length * cos ((double) rotation2), x0);
      gint y2 = end_coordinate (y0 + length * sin ((double) rotation2), y0);

      const Quillmoor_Color *color =
        &g_array_index (color_list, Quillmoor_Color,
                        (guint) i % color_list->len);

      quillmoor_draw_line (x0, y0, x1, y1, thickness, mc, color);
      quillmoor_draw_line (x0, y0, x2, y2, thickness, mc, color);
    }

  return 1;
}

} /* extern "C" */
