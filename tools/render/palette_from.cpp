#include "palette_from.h"

#include <vector>

#include "quillmoor/quillmoor_palette.h"

namespace qmr
{

namespace
{

/* The palette reads at most a quarter of a million pixels anyway; a grid
 * of about four times that many, copied with the left-out rectangle made
 * transparent, keeps the copy small for any image. */
constexpr gint64 grid_pixels = 1 << 20;

bool
palette_on_grid (GdkPixbuf *image, const Region *leave_out,
                 Quillmoor_Color palette[4])
{
  const gint width = gdk_pixbuf_get_width (image);
  const gint height = gdk_pixbuf_get_height (image);
  const gint channels = gdk_pixbuf_get_n_channels (image);
  const bool alpha = gdk_pixbuf_get_has_alpha (image);
  const gsize stride = static_cast<gsize> (gdk_pixbuf_get_rowstride (image));
  const guchar *pixels = gdk_pixbuf_read_pixels (image);

  gint step = 1;
  while (static_cast<gint64> (width / step) * (height / step) > grid_pixels)
    ++step;
  const gint grid_width = (width + step - 1) / step;
  const gint grid_height = (height + step - 1) / step;

  std::vector<guchar> grid;
  grid.reserve (static_cast<gsize> (grid_width) * grid_height * 4);
  for (gint y = 0; y < height; y += step)
    for (gint x = 0; x < width; x += step)
      {
        const guchar *p = pixels + y * stride + static_cast<gsize> (x) * channels;
        const bool left_out = leave_out && x >= leave_out->x
                              && x - leave_out->x < leave_out->width
                              && y >= leave_out->y
                              && y - leave_out->y < leave_out->height;
        grid.insert (grid.end (), { p[0], p[1], p[2],
                                    left_out ? guchar (0)
                                             : alpha ? p[3] : guchar (255) });
      }
  return quillmoor_palette_from_pixels (grid.data (), 4, grid_width,
                                        grid_height, palette) != 0;
}

} // namespace

bool
palette_of_image (GdkPixbuf *image, const Region *leave_out,
                  Quillmoor_Color palette[4])
{
  if (leave_out && palette_on_grid (image, leave_out, palette))
    return true;
  return palette_on_grid (image, nullptr, palette);
}

std::string
palette_options (const Quillmoor_Color palette[4])
{
  std::string text;
  for (int i = 0; i < qm::palette_groups; ++i)
    {
      StrPtr one (g_strdup_printf ("%s--%s '#%02x%02x%02x'", i ? " " : "",
                                   qm::color_groups[i].name, palette[i].red,
                                   palette[i].green, palette[i].blue));
      text += one.get ();
    }
  return text;
}

} // namespace qmr
