/* The pattern step every filter's render shares: the canvas in the
 * background colour, the count rule for the region, then the generator. */
#include "quillmoor.h"

extern "C" {

gint
quillmoor_paint_pattern (Quillmoor_Canvas *mc, const Quillmoor_Shapes *shapes,
                         GArray *color_list, Quillmoor_Progress progress)
{
  /* The turn of a blade's second stroke against its first, in degrees. */
  const gfloat blade_angle = 20.0f;
  const gint width = (gint) mc->width;
  const gint height = (gint) mc->height;
  const Quillmoor_Shapes &s = *shapes;

  switch (s.pattern)
    {
    case QUILLMOOR_GRASS:
      return quillmoor_create_grass (
        mc, blade_angle,
        quillmoor_grass_count (width, height, s.length, s.thickness, s.density),
        s.length, s.thickness, color_list, progress);

    case QUILLMOOR_SPRAWL:
      return quillmoor_create_sprawls (
        mc, quillmoor_shape_count (width, height, s.size, s.density), s.size,
        color_list, progress);

    case QUILLMOOR_BLOB:
      if (s.size <= 0)
        return 0;
      return quillmoor_create_blobs (
        mc, quillmoor_shape_count (width, height, s.size, s.density), s.size,
        color_list, progress);
    }
  return 0;
}

Quillmoor_Color *
quillmoor_paint_cells (gint width, gint height, Quillmoor_Color background,
                       const Quillmoor_Color colors[3],
                       const Quillmoor_Shapes *shapes,
                       Quillmoor_Progress progress)
{
  Quillmoor_Canvas mc;
  if (!quillmoor_create_canvas (&mc, width, height))
    return NULL;
  quillmoor_set_background (&mc, background);

  GArray *color_list = g_array_new (FALSE, FALSE, sizeof (Quillmoor_Color));
  g_array_append_vals (color_list, colors, 3);

  if (progress != NULL)
    progress (0.0);
  const gint painted = quillmoor_paint_pattern (&mc, shapes, color_list,
                                                progress);
  g_array_free (color_list, TRUE);

  if (!painted)
    {
      quillmoor_destroy_canvas (&mc);
      return NULL;
    }
  /* Only the colours are read from here on: dropping the pointer table
   * before the source pixels arrive keeps a render's peak near 11 bytes a
   * pixel instead of 15. */
  return quillmoor_release_cells (&mc);
}

} /* extern "C" */
