/* The palette dialog: three sliders and a swatch for each of four colours. */
#include "main.h"

#include "dialog.h"
#include "i18n.h"

/* Binds one swatch to the three channels it shows. */
struct ColorAreaData
{
  gint32    *red;
  gint32    *green;
  gint32    *blue;
  GtkWidget *color_area;
};

static void
quillmoor_update_color (GtkWidget *, gpointer data)
{
  const auto *area = static_cast<const ColorAreaData *> (data);
  GimpRGB color;
  gimp_rgba_set_uchar (&color, static_cast<guchar> (*area->red),
                       static_cast<guchar> (*area->green),
                       static_cast<guchar> (*area->blue), 0);
  gimp_color_area_set_color (GIMP_COLOR_AREA (area->color_area), &color);
}

struct ColorGroup
{
  const gchar *title;
  const gchar *tooltips[3];
  gint32 QuillmoorColorVals::*fields[3];
};

/* "Back Ground Color" is spelled as users have always seen it. */
static const ColorGroup groups[] = {
  { N_("Back Ground Color"),
    { N_("Background Color: Red"), N_("Background Color: Green"),
      N_("Background Color: Blue") },
    { &QuillmoorColorVals::bgcolor_red, &QuillmoorColorVals::bgcolor_green,
      &QuillmoorColorVals::bgcolor_blue } },
  { N_("Color 1"),
    { N_("Color 1: Red"), N_("Color 1: Green"), N_("Color 1: Blue") },
    { &QuillmoorColorVals::color1_red, &QuillmoorColorVals::color1_green,
      &QuillmoorColorVals::color1_blue } },
  { N_("Color 2"),
    { N_("Color 2: Red"), N_("Color 2: Green"), N_("Color 2: Blue") },
    { &QuillmoorColorVals::color2_red, &QuillmoorColorVals::color2_green,
      &QuillmoorColorVals::color2_blue } },
  { N_("Color 3"),
    { N_("Color 3: Red"), N_("Color 3: Green"), N_("Color 3: Blue") },
    { &QuillmoorColorVals::color3_red, &QuillmoorColorVals::color3_green,
      &QuillmoorColorVals::color3_blue } },
};

static const gchar *const channel_labels[3] = { N_("Red:"), N_("Green:"),
                                                N_("Blue:") };

gboolean
dialog (gint32, GimpDrawable *, QuillmoorColorVals *vals, PlugInImageVals *,
        PlugInDrawableVals *, PlugInUIVals *)
{
  GtkWidget *main_vbox;
  GtkWidget *dlg = qm::new_dialog ("Quillmoor-Colors",
                                   _("Quillmoor: Assign Color Values"),
                                   &main_vbox);

  /* The handlers' data lives until this function returns; the dialog is
   * destroyed before that. */
  ColorAreaData areas[G_N_ELEMENTS (groups)];

  for (gsize g = 0; g < G_N_ELEMENTS (groups); ++g)
    {
      const ColorGroup &group = groups[g];
      GtkWidget *table = qm::new_framed_table (main_vbox, _(group.title), 3, 4);

      gint32 *channel[3];
      for (int c = 0; c < 3; ++c)
        channel[c] = &(vals->*group.fields[c]);

      GimpRGB initial;
      gimp_rgba_set_uchar (&initial, static_cast<guchar> (*channel[0]),
                           static_cast<guchar> (*channel[1]),
                           static_cast<guchar> (*channel[2]), 0);

      GtkWidget *holder = gtk_frame_new (nullptr);
      gtk_table_attach (GTK_TABLE (table), holder, 3, 4, 0, 3,
                        static_cast<GtkAttachOptions> (GTK_SHRINK | GTK_FILL),
                        static_cast<GtkAttachOptions> (GTK_SHRINK | GTK_FILL),
                        0, 0);
      gtk_widget_show (holder);

      GtkWidget *swatch = gimp_color_area_new (&initial, GIMP_COLOR_AREA_FLAT,
                                               static_cast<GdkModifierType> (0));
      gtk_widget_set_size_request (swatch, 40, 20);
      gtk_container_add (GTK_CONTAINER (holder), swatch);
      gtk_widget_show (swatch);

      areas[g] = { channel[0], channel[1], channel[2], swatch };

      for (int c = 0; c < 3; ++c)
        {
          GtkObject *adj = qm::add_scale_entry (table, c, _(channel_labels[c]),
                                                _(group.tooltips[c]),
                                                *channel[c], 0, 255, 1, 10, 0);
          g_signal_connect (adj, "value_changed",
                            G_CALLBACK (gimp_int_adjustment_update),
                            channel[c]);
          g_signal_connect (adj, "value_changed",
                            G_CALLBACK (quillmoor_update_color), &areas[g]);
        }
    }

  vals->custom_colors = 1;

  return qm::run_dialog (dlg, main_vbox);
}
