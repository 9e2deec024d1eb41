/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "palette_from.h"

#include <vector>

#include "quillmoor/quillmoor_palette.h"
#include "quillmoor_palettes.h"

namespace qmr
{

bool
palette_of_image (GdkPixbuf *image, const Region *around, Quillmoor_Color palette[4])
{
  const gint width = gdk_pixbuf_get_width (image);
  const gint height = gdk_pixbuf_get_height (image);
  const guint bpp = (guint) gdk_pixbuf_get_n_channels (image);
  // Rows may be padded, so each one is found by this stride and not by width * bpp.
  const gsize stride = static_cast<gsize> (gdk_pixbuf_get_rowstride (image));
  const guchar *pixels = gdk_pixbuf_read_pixels (image);
  /* The plug-ins' From Image rule, the region standing for the selection. */
  qm::PaletteArea area {};
  if (around)
    area = { around->x, around->y, around->width, around->height };
  qm::PaletteSample sample (width, height, around ? &area : nullptr);
  // The sampler chooses how many rows to skip. The offset is computed in gsize because it can pass
  // gint's range: 30000 rows of 120000 bytes come to 3.6 billion.
  for (gint y = 0; y < height; y += sample.step ())
    sample.add_row (pixels + static_cast<gsize> (y) * stride, bpp, nullptr);
  return sample.palette (palette);
}

std::string
palette_options (const Quillmoor_Color palette[4])
{
  std::string text;
  // palette[i] is paired with color_groups[i], so both must keep the same order. Red 255, green 0,
  // blue 16 gives '#ff0010', quoted because a shell would otherwise take # as starting a comment.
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
