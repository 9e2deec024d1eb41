/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Assign Colors: the one palette all three camouflage filters share. */
#include "main.h"

#include <cstring>
#include <vector>

#include "args.h"
#include "i18n.h"
#include "plugin.h"

// Registers the palette procedure with GIMP and keeps the palette record that the camouflage
// filters share. GIMP calls query to learn the procedure's arguments and menu entry, and run to
// carry it out. Each run resets the file-level records to their defaults before it acts on the run
// mode. Only an interactive run whose dialog ends in OK stores anything: the stored records are
// read, edited in place by the dialog and written back under the same keys.
static QuillmoorColorVals
palette_defaults ()
{
  QuillmoorColorVals v;
  // Zero says that no palette has been chosen, so merge_palette leaves a filter's own colours
  // alone; dialog sets it to 1.
  v.custom_colors = 0;
  // The channels are filled as one array starting at bgcolor_red, so these gint32 fields must stay
  // adjacent and in the order of qm::palette.
  gint32 *channels = &v.bgcolor_red;
  for (int i = 0; i < qm::palette_channels; ++i)
    channels[i] = qm::palette[i].default_value;
  return v;
}

static const QuillmoorColorVals default_vals = palette_defaults ();
static const PlugInImageVals    default_image_vals    = { 0 };
static const PlugInDrawableVals default_drawable_vals = { 0 };
static const PlugInUIVals       default_ui_vals       = { TRUE };

static QuillmoorColorVals vals;
static PlugInImageVals    image_vals;
static PlugInDrawableVals drawable_vals;
static PlugInUIVals       ui_vals;

static const char *const procedure = "Quillmoor_Colors";
static const char *const ui_key = "quillmoor_colors_ui";

// Run mode, image and drawable, then the twelve channels: 3 + 12 = 15, which must equal the size
// of the table that query builds.
static const gint n_args = 3 + qm::palette_channels;

static void
query ()
{
  qm::register_domains ("Quillmoor-Colors", "quillmoor-colors-help",
                        QUILLMOOR_DATADIR);
  std::vector<GimpParamDef> args = { QM_STANDARD_ARGS };
  qm::append_color_args (&args);
  /* GIMP translates the menu label and the blurb in the domain registered
   * above. */
  gimp_install_procedure (procedure,
                          /* TRANSLATORS: in GIMP's menus (catalogue Quillmoor-Colors) */
                          N_("Chooses the background color and the three "
                             "pattern colors that the Quillmoor camouflage "
                             "filters paint with."),
                          N_("Shows a dialog with a swatch and red, green "
                             "and blue sliders for the background color and "
                             "for each of the three pattern colors.  After "
                             "OK, Grass, Sprawl and Blob paint with these "
                             "colors whenever they run interactively or "
                             "with last values, for as long as GIMP runs.  "
                             "The twelve color arguments (BGColor, Color1, "
                             "Color2 and Color3, each _Red, _Green and _Blue "
                             "from 0 to 255) are accepted and have no effect; only "
                             "the dialog sets the palette."),
                          QM_AUTHOR, QM_AUTHOR, "2005",
                          /* TRANSLATORS: in GIMP's menus (catalogue Quillmoor-Colors) */
                          N_("Assign Colors"), "RGB*", GIMP_PLUGIN,
                          (gint) args.size (), 0, args.data (), nullptr);
  gimp_plugin_menu_register (procedure, QM_MENU_PATH);
}

static void
run (const gchar *name, gint n_params, const GimpParam *param,
     gint *nreturn_vals, GimpParam **return_vals)
{
  qm::Reply reply (nreturn_vals, return_vals);
  qm::bind_text_domain ();

  // This comes before param is indexed, because the reads below need param[0] to param[2].
  if (! qm::has_standard_args (n_params))
    {
      reply.status (GIMP_PDB_CALLING_ERROR);
      return;
    }

  const gint32    run_mode = param[0].data.d_int32;  /* any value a script sends */
  const gint32    image_ID = param[1].data.d_image;
  qm::DrawablePtr drawable = qm::open_drawable (param[2].data.d_drawable);

  vals          = default_vals;
  image_vals    = default_image_vals;
  drawable_vals = default_drawable_vals;
  ui_vals       = default_ui_vals;

  if (std::strcmp (name, procedure) != 0)
    {
      reply.status (GIMP_PDB_CALLING_ERROR);
      return;
    }

  switch (run_mode)
    {
    case GIMP_RUN_INTERACTIVE:
      // The filters' merge_palette reads the same key with the same struct, so a change to its
      // layout affects them too.
      qm::read_record (QUILLMOOR_COLORS_KEY, &vals, sizeof vals);
      qm::read_record (ui_key, &ui_vals, sizeof ui_vals);
      if (! dialog (image_ID, drawable.get (), &vals, &image_vals,
                    &drawable_vals, &ui_vals))
        {
          // Leaving before store_record drops the edits in vals, including the custom_colors flag
          // that dialog sets whichever button ends it.
          reply.status (GIMP_PDB_CANCEL);
          return;
        }
      gimp_displays_flush ();
      qm::store_record (QUILLMOOR_COLORS_KEY, &vals, sizeof vals);
      qm::store_record (ui_key, &ui_vals, sizeof ui_vals);
      break;

    case GIMP_RUN_NONINTERACTIVE:
      /* The colour arguments are accepted and have no effect: only an
       * accepted dialog sets the shared palette. */
      if (n_params != n_args)
        reply.status (GIMP_PDB_CALLING_ERROR);
      break;

    // Besides GIMP_RUN_WITH_LAST_VALS, this takes whatever unknown number a script sends as the
    // run mode.
    default:
      /* With last values the palette stored earlier stays in force. */
      gimp_displays_flush ();
      break;
    }
}

// The two null entries are the optional init and quit hooks; MAIN passes this table to libgimp.
const GimpPlugInInfo PLUG_IN_INFO = { nullptr, nullptr, query, run };

MAIN ()
