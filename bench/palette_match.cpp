/* SPDX-License-Identifier: GPL-3.0-or-later */
/* How well each start of the palette's clustering describes pictures: the
 * mean CIELAB distance from the sampled pixels to their nearest palette
 * colour, for each file given and each start.  Lower is better. */
#include "palette_internal.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Each file is scored once for every start and gets one row of the table. With no arguments only
// the heading is printed, and the result is 0.
int
main (int argc, char **argv)
{
  double total[3] = { 0, 0, 0 };
  int files = 0;
  std::printf ("%-40s %12s %12s %12s\n", "file", "k-means++", "median cut", "better");
  for (int i = 1; i < argc; i++)
    {
      GError *error = nullptr;
      GdkPixbuf *image = gdk_pixbuf_new_from_file (argv[i], &error);
      if (image == nullptr)
        {
          // One unreadable file ends the whole run with 1, before any mean is printed.
          std::fprintf (stderr, "%s: %s\n", argv[i], error->message);
          g_error_free (error);
          return 1;
        }
      const gint width = gdk_pixbuf_get_width (image);
      const gint height = gdk_pixbuf_get_height (image);
      const guint bpp = gdk_pixbuf_get_has_alpha (image) ? 4 : 3;
      /* The palette reads packed rows. */
      std::vector<guchar> pixels ((std::size_t) width * height * bpp);
      const guchar *rows = gdk_pixbuf_read_pixels (image);
      const gint stride = gdk_pixbuf_get_rowstride (image);
      // Rows may be padded: 5 pixels of 3 bytes are 15 bytes, perhaps in a stride of 16. Only the
      // 15 are copied, so the next row follows directly.
      for (gint y = 0; y < height; y++)
        std::copy (rows + (std::size_t) y * stride,
                   rows + (std::size_t) y * stride + (std::size_t) width * bpp,
                   pixels.begin () + (std::ptrdiff_t) ((std::size_t) y * width * bpp));
      // The image owns the memory behind rows, so it is released only after the copy.
      g_object_unref (image);

      double match[3];
      Quillmoor_Color palette[4];
      // The three calls share one palette array, as only their scores are kept.
      qm::palette_from_pixels (pixels.data (), bpp, width, height,
                               qm::PaletteStart::kmeans_plus_plus, palette, &match[0]);
      qm::palette_from_pixels (pixels.data (), bpp, width, height,
                               qm::PaletteStart::median_cut, palette, &match[1]);
      qm::palette_from_pixels (pixels.data (), bpp, width, height,
                               qm::PaletteStart::better_of_both, palette, &match[2]);
      std::printf ("%-40s %12.3f %12.3f %12.3f\n", argv[i], match[0], match[1], match[2]);
      for (int k = 0; k < 3; k++)
        total[k] += match[k];
      files++;
    }
  // Files weigh the same whatever their size; the test avoids dividing by zero.
  if (files > 0)
    std::printf ("%-40s %12.3f %12.3f %12.3f\n", "mean", total[0] / files, total[1] / files,
                 total[2] / files);
  return 0;
}
