/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "swatches.h"

#include "i18n.h"
#include "quillmoor_palettes.h"

namespace qm
{

// Builds GTK rows that show a palette of four colours, read from twelve consecutive channel
// values. The view puts a label before the swatch row and adds a preset's name when
// matching_preset finds one for the same channels. Children are shown as they are packed, but the
// returned row is not, so the caller has to show it.
GtkWidget *
new_palette_swatches (const gint32 *channels, gint size)
{
  GtkWidget *row = gtk_hbox_new (FALSE, 2);
  for (int g = 0; g < 4; ++g)
    {
      // Colour g starts at channel 3 * g, so the last one, g = 3, reads channels 9 to 11.
      const gint32 *rgb = channels + 3 * g;
      GimpRGB color;
      gimp_rgba_set_uchar (&color, static_cast<guchar> (rgb[0]),
                           static_cast<guchar> (rgb[1]),
                           static_cast<guchar> (rgb[2]), 0);
      GtkWidget *area = gimp_color_area_new (&color, GIMP_COLOR_AREA_FLAT,
                                             static_cast<GdkModifierType> (0));
      gtk_widget_set_size_request (area, size, size);
      gtk_box_pack_start (GTK_BOX (row), area, FALSE, FALSE, 0);
      gtk_widget_show (area);
    }
  return row;
}

GtkWidget *
new_palette_view (const gint32 *channels)
{
  GtkWidget *row = gtk_hbox_new (FALSE, 6);
  GtkWidget *label = gtk_label_new (_("Palette:"));
  gtk_box_pack_start (GTK_BOX (row), label, FALSE, FALSE, 0);
  gtk_widget_show (label);

  GtkWidget *swatches = new_palette_swatches (channels, 14);
  gtk_box_pack_start (GTK_BOX (row), swatches, FALSE, FALSE, 0);
  gtk_widget_show (swatches);

  if (const PalettePreset *preset = matching_preset (channels))
    {
      GtkWidget *name = gtk_label_new (_(preset->name));
      gtk_box_pack_start (GTK_BOX (row), name, FALSE, FALSE, 0);
      gtk_widget_show (name);
    }
  gimp_help_set_help_data (row, _("The background and pattern colors this "
                                  "filter paints with; Filters > Quillmoor > "
                                  "Assign Colors chooses them"), nullptr);
  return row;
}

} // namespace qm
