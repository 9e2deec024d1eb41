/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The palette dialog: for each of four colours three sliders, a swatch and
 * GIMP's colour button, and a row of named palettes with a button that
 * takes the palette from the image. */
#include "main.h"

#include <vector>

#include "dialog.h"
#include "i18n.h"
#include "quillmoor/quillmoor_palette.h"
#include "quillmoor_palettes.h"
#include "swatches.h"

/* Background, then the three pattern colours. */
constexpr int n_groups = QUILLMOOR_COLOR_CHANNELS / 3;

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

/* What else a group's sliders drive: the colour button, which sets the
 * three sliders in turn.  While the sliders are being set as one colour,
 * the button waits for the last of them. */
struct GroupControls
{
  ColorAreaData area;
  GtkAdjustment *channels[3];
  GtkWidget     *button;
  bool           setting;
};

static void
update_button (GtkAdjustment *, gpointer data)
{
  auto *group = static_cast<GroupControls *> (data);
  if (group->setting)
    return;
  GimpRGB color;
  gimp_rgba_set_uchar (&color, static_cast<guchar> (*group->area.red),
                       static_cast<guchar> (*group->area.green),
                       static_cast<guchar> (*group->area.blue), 255);
  gimp_color_button_set_color (GIMP_COLOR_BUTTON (group->button), &color);
}

/* Moves the group's three sliders, which store the channels and repaint
 * the swatch and the button. */
static void
set_group_color (GroupControls *group, const guchar rgb[3])
{
  group->setting = true;
  for (int c = 0; c < 3; ++c)
    gtk_adjustment_set_value (group->channels[c], rgb[c]);
  group->setting = false;
  update_button (nullptr, group);
}

static void
button_color_changed (GimpColorButton *button, gpointer data)
{
  auto *group = static_cast<GroupControls *> (data);
  GimpRGB color;
  gimp_color_button_get_color (button, &color);
  guchar rgb[3];
  gimp_rgb_get_uchar (&color, &rgb[0], &rgb[1], &rgb[2]);
  /* The button is set back to the channels' whole values, which would
   * come back here. */
  g_signal_handlers_block_by_func (button, (gpointer) button_color_changed, data);
  set_group_color (group, rgb);
  g_signal_handlers_unblock_by_func (button, (gpointer) button_color_changed, data);
}

struct PresetChoice
{
  const qm::PalettePreset *preset;
  GroupControls           *groups;
};

static void
preset_clicked (GtkButton *, gpointer data)
{
  const auto *choice = static_cast<const PresetChoice *> (data);
  for (int g = 0; g < n_groups; ++g)
    {
      const guchar rgb[3] = {
        static_cast<guchar> (choice->preset->channels[3 * g]),
        static_cast<guchar> (choice->preset->channels[3 * g + 1]),
        static_cast<guchar> (choice->preset->channels[3 * g + 2]) };
      set_group_color (&choice->groups[g], rgb);
    }
}

/* The four colours of the drawable by From Image's rule: around the
 * selection, or all of the layer without one (the part of it on the
 * image, where the selection is).  Read on a grid of about a million
 * pixels, row by row, so that a photo-sized layer costs little memory and
 * time.  false when no pixel read that counts is opaque. */
static bool
palette_of_drawable (gint32 image_ID, GimpDrawable *drawable,
                     Quillmoor_Color palette[4])
{
  if (drawable == nullptr)
    return false;
  const gint32 id = drawable->drawable_id;
  gint off_x = 0, off_y = 0;
  gimp_drawable_offsets (id, &off_x, &off_y);
  const gint x0 = MAX (0, -off_x), y0 = MAX (0, -off_y);
  const gint w = MIN ((gint) drawable->width, gimp_image_width (image_ID) - off_x) - x0;
  const gint h = MIN ((gint) drawable->height, gimp_image_height (image_ID) - off_y) - y0;
  if (w <= 0 || h <= 0)
    return false;

  const bool selected = ! gimp_selection_is_empty (image_ID);
  qm::PaletteArea area = { -1, -1, 0, 0 };
  gint x, y, mw, mh;
  if (selected && gimp_drawable_mask_intersect (id, &x, &y, &mw, &mh))
    area = { x - x0, y - y0, mw, mh };
  qm::PaletteSample sample (w, h, selected ? &area : nullptr);

  const guint bpp = drawable->bpp;
  GimpPixelRgn region;
  gimp_pixel_rgn_init (&region, drawable, x0, y0, w, h, FALSE, FALSE);
  /* The selection is a channel of the image: the drawable's area in image
   * coordinates. */
  GimpDrawable *selection = nullptr;
  GimpPixelRgn mask_region;
  if (selected)
    {
      selection = gimp_drawable_get (gimp_image_get_selection (image_ID));
      gimp_pixel_rgn_init (&mask_region, selection, x0 + off_x, y0 + off_y, w, h,
                           FALSE, FALSE);
    }

  std::vector<guchar> row ((gsize) w * bpp), mask_row ((gsize) w, 255);
  for (gint r = 0; r < h; r += sample.step ())
    {
      gimp_pixel_rgn_get_row (&region, row.data (), x0, y0 + r, w);
      if (selection)
        gimp_pixel_rgn_get_row (&mask_region, mask_row.data (), x0 + off_x,
                                y0 + off_y + r, w);
      sample.add_row (row.data (), bpp, selection ? mask_row.data () : nullptr);
    }
  if (selection)
    gimp_drawable_detach (selection);
  return sample.palette (palette);
}

/* "From Image": the four groups set to the colours of the pixels the
 * plug-in was started on. */
struct FromImage
{
  gint32         image_ID;
  GimpDrawable  *drawable;
  GroupControls *groups;
};

static void
from_image_clicked (GtkButton *, gpointer data)
{
  const auto *from = static_cast<const FromImage *> (data);
  Quillmoor_Color palette[4];
  if (! palette_of_drawable (from->image_ID, from->drawable, palette))
    {
      g_message ("%s", _("The selected pixels are all transparent: there "
                         "are no colors to take."));
      return;
    }
  for (int g = 0; g < n_groups; ++g)
    {
      const guchar rgb[3] = { palette[g].red, palette[g].green, palette[g].blue };
      set_group_color (&from->groups[g], rgb);
    }
}

struct ColorGroup
{
  const gchar *title;
  const gchar *tooltips[3];
  gint32 QuillmoorColorVals::*fields[3];
};

/* "Back Ground Color" is spelled as users have always seen it. */
static const ColorGroup groups[n_groups] = {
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

/* The row of named palettes, below the four groups, and last in it the
 * button that takes the palette from the image. */
static void
add_presets (GtkWidget *main_vbox, GroupControls *controls,
             PresetChoice *choices, FromImage *from)
{
  GtkWidget *frame = gimp_frame_new (_("Palettes"));
  gtk_box_pack_start (GTK_BOX (main_vbox), frame, FALSE, FALSE, 0);
  gtk_widget_show (frame);
  /* The palettes share the row's width evenly; From Image takes its own. */
  GtkWidget *line = gtk_hbox_new (FALSE, 6);
  gtk_container_add (GTK_CONTAINER (frame), line);
  gtk_widget_show (line);
  GtkWidget *row = gtk_hbox_new (TRUE, 6);
  gtk_box_pack_start (GTK_BOX (line), row, TRUE, TRUE, 0);
  gtk_widget_show (row);

  for (int p = 0; p < qm::n_palette_presets; ++p)
    {
      const qm::PalettePreset &preset = qm::palette_presets[p];
      GtkWidget *button = gtk_button_new ();
      GtkWidget *inside = gtk_vbox_new (FALSE, 2);
      GtkWidget *label = gtk_label_new (_(preset.name));
      gtk_box_pack_start (GTK_BOX (inside), label, FALSE, FALSE, 0);
      gtk_widget_show (label);
      GtkWidget *swatches = qm::new_palette_swatches (preset.channels, 10);
      GtkWidget *centred = gtk_alignment_new (0.5, 0.5, 0, 0);
      gtk_container_add (GTK_CONTAINER (centred), swatches);
      gtk_widget_show (swatches);
      gtk_box_pack_start (GTK_BOX (inside), centred, FALSE, FALSE, 0);
      gtk_widget_show (centred);
      gtk_container_add (GTK_CONTAINER (button), inside);
      gtk_widget_show (inside);
      gimp_help_set_help_data (button, _("Set all four colors to this palette"),
                               nullptr);
      gtk_box_pack_start (GTK_BOX (row), button, TRUE, TRUE, 0);
      gtk_widget_show (button);

      choices[p] = { &preset, controls };
      g_signal_connect (button, "clicked", G_CALLBACK (preset_clicked),
                        &choices[p]);
    }

  GtkWidget *button = gtk_button_new_with_mnemonic (_(qm::from_image_label));
  gimp_help_set_help_data (button, _(qm::from_image_tooltip), nullptr);
  gtk_box_pack_start (GTK_BOX (line), button, FALSE, FALSE, 0);
  gtk_widget_show (button);
  g_signal_connect (button, "clicked", G_CALLBACK (from_image_clicked), from);
}

gboolean
dialog (gint32 image_ID, GimpDrawable *drawable, QuillmoorColorVals *vals,
        PlugInImageVals *, PlugInDrawableVals *, PlugInUIVals *)
{
  GtkWidget *main_vbox;
  GtkWidget *dlg = qm::new_dialog ("Quillmoor-Colors",
                                   _("Quillmoor: Assign Color Values"),
                                   &main_vbox);

  /* The handlers' data lives until this function returns; the dialog is
   * destroyed before that. */
  GroupControls controls[n_groups];
  PresetChoice  choices[qm::n_palette_presets];
  FromImage     from = { image_ID, drawable, controls };

  for (int g = 0; g < n_groups; ++g)
    {
      const ColorGroup &group = groups[g];
      GroupControls &ctl = controls[g];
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

      ctl.area = { channel[0], channel[1], channel[2], swatch };
      ctl.setting = false;

      /* GIMP's colour button beside the swatch: its dialog offers GIMP's
       * colour selectors, a hex entry and a colour picked from the screen.
       * It follows the sliders, and moves them. */
      initial.a = 1.0;
      ctl.button = gimp_color_button_new (_(group.title), 24, 16, &initial,
                                          GIMP_COLOR_AREA_FLAT);
      gimp_color_button_set_update (GIMP_COLOR_BUTTON (ctl.button), TRUE);
      gimp_help_set_help_data (ctl.button,
                               _("Choose this color in GIMP's color dialog"),
                               nullptr);
      gtk_table_attach (GTK_TABLE (table), ctl.button, 4, 5, 0, 3,
                        GTK_SHRINK, GTK_SHRINK, 0, 0);
      gtk_widget_show (ctl.button);

      GList *focus = nullptr;
      for (int c = 0; c < 3; ++c)
        {
          GtkObject *adj = qm::add_scale_entry (table, c, _(channel_labels[c]),
                                                _(group.tooltips[c]),
                                                *channel[c], 0, 255, 1, 10, 0);
          g_signal_connect (adj, "value_changed",
                            G_CALLBACK (gimp_int_adjustment_update),
                            channel[c]);
          g_signal_connect (adj, "value_changed",
                            G_CALLBACK (quillmoor_update_color), &ctl.area);
          g_signal_connect (adj, "value_changed", G_CALLBACK (update_button),
                            &ctl);
          ctl.channels[c] = GTK_ADJUSTMENT (adj);
          focus = g_list_append (focus, GIMP_SCALE_ENTRY_SCALE (adj));
          focus = g_list_append (focus, GIMP_SCALE_ENTRY_SPINBUTTON (adj));
        }
      g_signal_connect (ctl.button, "color-changed",
                        G_CALLBACK (button_color_changed), &ctl);
      /* Tab goes through the sliders row by row, then to the button. */
      focus = g_list_append (focus, ctl.button);
      gtk_container_set_focus_chain (GTK_CONTAINER (table), focus);
      g_list_free (focus);
    }

  add_presets (main_vbox, controls, choices, &from);

  vals->custom_colors = 1;

  return qm::run_dialog (dlg, main_vbox);
}
