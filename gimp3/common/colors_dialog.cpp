/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The Assign Colors dialog: the four colours, the named palettes and From
 * Image. */
#include "colors_dialog.h"

#include <vector>

#include <libgimp/gimpui.h>

#include "dialog.h"
#include "framework.h"
#include "i18n3.h"
#include "quillmoor_palettes.h"
#include "test_hooks.h"

namespace qm3
{

namespace
{

// The palette lives in the procedure's config, and all the rest writes to it or follows it.
// palette_dialog builds four groups, each with three sliders and a colour button, then a row of
// preset buttons and From Image. A picked colour, a preset or the colours sampled from the
// drawable go into the config through palette_to_config; the config's notify signal then brings
// the colour buttons up to date. One PaletteState on palette_dialog's stack serves the click
// handlers, so the dialog has to be destroyed before that function returns.
struct PaletteState
{
  GimpProcedureConfig *config;
  GimpImage           *image;
  GimpDrawable        *drawable;  /* null: From Image has none to read */
  Places               places {};
};

/* A group's button and the channels it is bound to.  Each side is set
 * only where it differs from the other, so neither change comes back. */
struct GroupBinding
{
  // One is allocated for each button by new_group_button and freed by on_button_destroy. Both
  // signal handlers hold a bare pointer to it, so it must live as long as either is connected.
  GimpProcedureConfig *config;
  int                  group;
  GtkWidget           *button;
  gulong               notify = 0;
};

bool
same_color (const Quillmoor_Color &a, const Quillmoor_Color &b)
{
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

Quillmoor_Color
button_color (GtkWidget *button)
{
  Ref<GeglColor> c (gimp_label_color_get_value (GIMP_LABEL_COLOR (button)));
  return color_of (c.get ());
}

void
on_button_changed (GimpColorButton *, gpointer data)
{
  const auto *b = static_cast<const GroupBinding *> (data);
  // The whole palette is read and written back with one group replaced, so the other three groups
  // keep the values the config holds at this moment.
  qm::Palette p = palette_from_config (b->config);
  const Quillmoor_Color picked = button_color (b->button);
  if (debugging ())
    {
      Block<gchar> what (g_strdup_printf ("colour button %d picked %d,%d,%d", b->group,
                                          picked.red, picked.green, picked.blue));
      log_step (what.get ());
    }
  // on_channel_notify sets the button from the config, which can bring control back here. The
  // colours are equal then, and returning ends the round trip before the config is written again.
  if (same_color (p.colors[b->group], picked))
    return;
  p.colors[b->group] = picked;
  palette_to_config (p, b->config);
}

void
on_channel_notify (GimpProcedureConfig *config, GParamSpec *pspec, gpointer data)
{
  const auto *b = static_cast<const GroupBinding *> (data);
  const int channel = channel_index (pspec->name);
  // The handler is connected to notify without a property name, so it also runs for settings that
  // are no colour channel; those give a negative index. Channels are numbered three to a group:
  // channel 7 gives 7 / 3 = 2, so only the button of group 2 goes on.
  if (channel < 0 || channel / 3 != b->group)
    return;
  const Quillmoor_Color now = palette_from_config (config).colors[b->group];
  // After a pick the button already shows the new colour, so there is nothing to set. This is the
  // other half of the guard in on_button_changed.
  if (same_color (now, button_color (b->button)))
    return;
  Ref<GeglColor> c (new_color (now));
  gimp_label_color_set_value (GIMP_LABEL_COLOR (b->button), c.get ());
  if (debugging ())
    {
      const Quillmoor_Color shown = button_color (b->button);
      Block<gchar> what (g_strdup_printf ("colour button %d shows %d,%d,%d", b->group,
                                          shown.red, shown.green, shown.blue));
      log_step (what.get ());
    }
}

void
on_button_destroy (GtkWidget *, gpointer data)
{
  auto *b = static_cast<GroupBinding *> (data);
  // The handler sits on the config, not on the button, so destroying the button does not take it
  // away. Left connected, it would run at the next change of a setting with a freed binding.
  g_signal_handler_disconnect (b->config, b->notify);
  delete b;
}

/* Four flat swatches of a palette. */
GtkWidget *
new_swatches (const qm::Palette &palette, gint size)
{
  // The row is returned without being shown itself; only the swatches in it are. The caller shows
  // it once it is packed.
  GtkWidget *row = gtk_box_new (GTK_ORIENTATION_HORIZONTAL, 2);
  for (int g = 0; g < qm::palette_groups; ++g)
    {
      Ref<GeglColor> color (new_color (palette.colors[g]));
      GtkWidget *area = gimp_color_area_new (color.get (), GIMP_COLOR_AREA_FLAT,
                                             static_cast<GdkModifierType> (0));
      gtk_widget_set_size_request (area, size, size);
      gtk_box_pack_start (GTK_BOX (row), area, FALSE, FALSE, 0);
      gtk_widget_show (area);
    }
  return row;
}

void
preset_clicked (GtkButton *button, gpointer data)
{
  const auto *preset = static_cast<const qm::PalettePreset *> (
    g_object_get_data (G_OBJECT (button), "quillmoor-preset"));
  // Only the config is written here. The four colour buttons follow through on_channel_notify, so
  // a preset needs no knowledge of them.
  palette_to_config (qm::palette_of (*preset), static_cast<PaletteState *> (data)->config);
}

/* The four colours of the drawable by From Image's rule: around the
 * selection, or all of the layer without one; false when no pixel read
 * that counts is opaque. */
bool
palette_of_drawable (GimpImage *image, GimpDrawable *drawable, Quillmoor_Color palette[4])
{
  // Works row by row: the sample is told the layer's size and the selection's bounds, says through
  // step() which rows it wants, and gets each one with its selection values. The palette is worked
  // out only after the last row.
  const gint w = gimp_drawable_get_width (drawable), h = gimp_drawable_get_height (drawable);
  qm::PaletteArea area {};
  const bool selected = ! gimp_selection_is_empty (image);
  // With a selection that meets the layer, this call fills area with the bounds of the overlap, in
  // the layer's own coordinates. It returns false when they do not meet.
  if (selected && ! gimp_drawable_mask_intersect (drawable, &area.x, &area.y, &area.width,
                                                  &area.height))
    /* The selection lies off the layer: all of the layer is around it. */
    area = { -1, -1, 0, 0 };
  qm::PaletteSample sample (w, h, selected ? &area : nullptr);
  /* A grey or indexed layer's colours, as sRGB. */
  const Babl *fmt = gimp_drawable_is_rgb (drawable)
                      ? pixel_format (drawable)
                      : babl_format (gimp_drawable_has_alpha (drawable) ? "R'G'B'A u8"
                                                                        : "R'G'B' u8");
  // Three or four bytes in the u8 formats chosen above for grey and indexed layers. The same
  // number sizes the row buffer and tells add_row how far apart the pixels are, so it must come
  // from the format the rows are read in.
  const guint bpp = babl_format_get_bytes_per_pixel (fmt);
  Ref<GeglBuffer> src (gimp_drawable_get_buffer (drawable));
  /* The selection is a channel of the image: the drawable's area in image
   * coordinates, unselected beyond the image. */
  Ref<GeglBuffer> mask;
  gint off_x = 0, off_y = 0;
  if (selected)
    {
      gimp_drawable_get_offsets (drawable, &off_x, &off_y);
      mask.reset (gimp_drawable_get_buffer (GIMP_DRAWABLE (gimp_image_get_selection (image))));
    }
  // One row of each is enough, as every read overwrites the last. The cast comes before the
  // multiplication so that the byte count is worked out in gsize.
  std::vector<guchar> row ((gsize) w * bpp), mask_row ((gsize) w, 255);
  // Rows between two steps are never fetched, which keeps the reading of a tall layer short when
  // the step is above 1.
  for (gint r = 0; r < h; r += sample.step ())
    {
      const GeglRectangle line = { 0, r, w, 1 };
      gegl_buffer_get (src.get (), &line, 1.0, fmt, row.data (), GEGL_AUTO_ROWSTRIDE,
                       GEGL_ABYSS_NONE);
      if (mask)
        {
          // Row r of the layer is row off_y + r of the selection. For a layer at offset 20, 10,
          // its row 5 takes its selection values from x = 20, y = 15 of the image.
          const GeglRectangle m = { off_x, off_y + r, w, 1 };
          gegl_buffer_get (mask.get (), &m, 1.0, babl_format ("Y u8"), mask_row.data (),
                           GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        }
      sample.add_row (row.data (), bpp, mask ? mask_row.data () : nullptr);
    }
  return sample.palette (palette);
}

void
from_image_clicked (GtkButton *, gpointer data)
{
  const auto *st = static_cast<PaletteState *> (data);
  Quillmoor_Color colors[4];
  // On false the config is left untouched, so the user keeps the colours set before the click. The
  // drawable is not null here: new_presets makes the button insensitive without one.
  if (! palette_of_drawable (st->image, st->drawable, colors))
    {
      g_message ("%s", _("The selected pixels are all transparent: there "
                         "are no colors to take."));
      return;
    }
  qm::Palette p {};
  for (int g = 0; g < qm::palette_groups; ++g)
    p.colors[g] = colors[g];
  palette_to_config (p, st->config);
}

/* The row of named palettes below the four groups, and last in it the
 * button that takes the palette from the image. */
GtkWidget *
new_presets (PaletteState *st)
{
  GtkWidget *frame = gimp_frame_new (_("Palettes"));
  GtkWidget *line = gtk_box_new (GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_container_add (GTK_CONTAINER (frame), line);
  gtk_widget_show (line);
  /* The palettes share the row's width evenly; From Image takes its own. */
  GtkWidget *row = gtk_box_new (GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_set_homogeneous (GTK_BOX (row), TRUE);
  gtk_box_pack_start (GTK_BOX (line), row, TRUE, TRUE, 0);
  gtk_widget_show (row);
  for (const qm::PalettePreset &preset : qm::palette_presets)
    {
      GtkWidget *button = gtk_button_new ();
      GtkWidget *inside = gtk_box_new (GTK_ORIENTATION_VERTICAL, 2);
      GtkWidget *label = gtk_label_new (_(preset.name));
      gtk_box_pack_start (GTK_BOX (inside), label, FALSE, FALSE, 0);
      gtk_widget_show (label);
      GtkWidget *swatches = new_swatches (qm::palette_of (preset), 10);
      gtk_widget_set_halign (swatches, GTK_ALIGN_CENTER);
      gtk_box_pack_start (GTK_BOX (inside), swatches, FALSE, FALSE, 0);
      gtk_widget_show (swatches);
      gtk_container_add (GTK_CONTAINER (button), inside);
      gtk_widget_show (inside);
      gimp_help_set_help_data (button, _("Set all four colors to this palette"), nullptr);
      // The loop variable is a reference, so this is the address of the entry in palette_presets
      // itself and stays valid after the loop. A copy in the loop would leave preset_clicked with
      // a dangling pointer.
      g_object_set_data (G_OBJECT (button), "quillmoor-preset",
                         const_cast<qm::PalettePreset *> (&preset));
      g_signal_connect (button, "clicked", G_CALLBACK (preset_clicked), st);
      // Recorded under the untranslated name, unlike the label, so the name in the log does not
      // change with the language.
      st->places.push_back ({ preset.name, button });
      gtk_box_pack_start (GTK_BOX (row), button, TRUE, TRUE, 0);
      gtk_widget_show (button);
    }
  GtkWidget *button = gtk_button_new_with_mnemonic (_(qm::from_image_label));
  gimp_help_set_help_data (button, _(qm::from_image_tooltip), nullptr);
  gtk_widget_set_sensitive (button, st->drawable != nullptr);
  g_signal_connect (button, "clicked", G_CALLBACK (from_image_clicked), st);
  st->places.push_back ({ "From Image", button });
  gtk_box_pack_start (GTK_BOX (line), button, FALSE, FALSE, 0);
  gtk_widget_show (button);
  return frame;
}

} // namespace

// N_() only marks the strings for translation; they are translated where they are used, with _().
// The order is that of the palette's groups, as the group number is the index.
const char *const group_titles[qm::palette_groups] = { N_("Background Color"), N_("Color 1"),
                                                       N_("Color 2"), N_("Color 3") };

GtkWidget *
new_group_button (GimpProcedureConfig *config, int group, const char *label)
{
  // The button starts with the config's colour before any handler is connected, so creating it
  // changes no setting.
  Ref<GeglColor> c (new_color (palette_from_config (config).colors[group]));
  GtkWidget *button = gimp_label_color_new (label, c.get (), TRUE);
  auto *b = new GroupBinding { config, group, button };
  /* The colour button's own signal: a colour chosen in its dialog. */
  g_signal_connect (gimp_label_color_get_color_widget (GIMP_LABEL_COLOR (button)),
                    "color-changed", G_CALLBACK (on_button_changed), b);
  // The id is kept because on_button_destroy needs it to disconnect this one handler from the
  // config.
  b->notify = g_signal_connect (config, "notify", G_CALLBACK (on_channel_notify), b);
  g_signal_connect (button, "destroy", G_CALLBACK (on_button_destroy), b);
  return button;
}

bool
palette_dialog (GimpProcedure *procedure, GimpProcedureConfig *config, GimpImage *image,
                GimpDrawable *drawable)
{
  gimp_ui_init ("quillmoor-colors");
  GtkWidget *dialog = new_procedure_dialog (procedure, config,
                                            _("Quillmoor: Assign Color Values"));
  auto *dlg = GIMP_PROCEDURE_DIALOG (dialog);
  Ref<GtkSizeGroup> labels (gtk_size_group_new (GTK_SIZE_GROUP_HORIZONTAL));
  static const char *const frames[4] = { "bg-frame", "c1-frame", "c2-frame", "c3-frame" };
  for (int i = 0; i < qm::palette_groups; ++i)
    {
      GList *props = nullptr;
      for (int k = 0; k < 3; ++k)
        {
          // Fetching a scale entry here makes the dialog use that widget for the channel, so it
          // has to happen before add_frame puts the channels into a box.
          align_row (labels.get (), nullptr,
                     gimp_procedure_dialog_get_scale_entry (dlg, channel_name (3 * i + k),
                                                            1.0));
          props = g_list_append (props, const_cast<char *> (channel_name (3 * i + k)));
        }
      GtkWidget *box = add_frame (dlg, frames[i], _(group_titles[i]), props);
      // Frees only the list's links; the names belong to channel_name.
      g_list_free (props);
      /* The frame's title names the colour: its button, above the
       * sliders, needs no label of its own, and takes the sliders'
       * column. */
      GtkWidget *button = new_group_button (config, i, "");
      align_row (labels.get (), nullptr, button);
      gtk_box_pack_start (GTK_BOX (box), button, FALSE, FALSE, 0);
      gtk_box_reorder_child (GTK_BOX (box), button, 0);
      gtk_widget_show (button);
    }
  PaletteState st { config, image, drawable };
  // The frames exist by name only until this call packs them into the dialog, in this order. The
  // presets are packed afterwards and so come below them.
  gimp_procedure_dialog_fill (dlg, frames[0], frames[1], frames[2], frames[3], nullptr);
  GtkWidget *presets = new_presets (&st);
  gtk_box_pack_start (GTK_BOX (gtk_dialog_get_content_area (GTK_DIALOG (dialog))),
                      presets, FALSE, FALSE, 0);
  gtk_widget_show (presets);
  st.places.push_back ({ "OK", gtk_dialog_get_widget_for_response (GTK_DIALOG (dialog),
                                                                    GTK_RESPONSE_OK) });
  log_places (dialog, &st.places);
  const bool ok = gimp_procedure_dialog_run (dlg);
  // Destroying the dialog runs on_button_destroy for each group, which detaches the buttons from
  // the config. It also ends the click handlers' use of st, which goes out of scope on return.
  gtk_widget_destroy (dialog);
  return ok;
}

} // namespace qm3
