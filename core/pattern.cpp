/* The pattern step every filter's render shares: its count rule for the
 * region, then its generator. */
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

} /* extern "C" */
