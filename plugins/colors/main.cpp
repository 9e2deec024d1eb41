/* Assign Colors: the one palette all three camouflage filters share. */
#include "main.h"

#include <cstring>

#include "args.h"
#include "i18n.h"
#include "plugin.h"

static const QuillmoorColorVals default_vals = { 0, QUILLMOOR_DEFAULT_PALETTE };
static const PlugInImageVals    default_image_vals    = { 0 };
static const PlugInDrawableVals default_drawable_vals = { 0 };
static const PlugInUIVals       default_ui_vals       = { TRUE };

static QuillmoorColorVals vals;
static PlugInImageVals    image_vals;
static PlugInDrawableVals drawable_vals;
static PlugInUIVals       ui_vals;

static const char *const procedure = "Quillmoor_Colors";
static const char *const ui_key = "quillmoor_colors_ui";

static const GimpParamDef args[] = {
  QM_STANDARD_ARGS,
  QM_COLOR_ARGS
};

static_assert (G_N_ELEMENTS (args) == 15, "Quillmoor_Colors takes 15 arguments");

static void
query ()
{
  qm::register_domains ("Quillmoor-Colors", "quillmoor-colors-help",
                        QUILLMOOR_DATADIR);
  gimp_install_procedure (procedure, "Blurb", "Help", QM_AUTHOR, QM_AUTHOR,
                          "2005", N_("Assign Colors"), "RGB*", GIMP_PLUGIN,
                          G_N_ELEMENTS (args), 0, args, nullptr);
  gimp_plugin_menu_register (procedure, QM_MENU_PATH);
}

static void
run (const gchar *name, gint n_params, const GimpParam *param,
     gint *nreturn_vals, GimpParam **return_vals)
{
  qm::Reply reply (nreturn_vals, return_vals);
  qm::bind_text_domain ();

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
      qm::read_record (QUILLMOOR_COLORS_KEY, &vals, sizeof vals);
      qm::read_record (ui_key, &ui_vals, sizeof ui_vals);
      if (! dialog (image_ID, drawable.get (), &vals, &image_vals,
                    &drawable_vals, &ui_vals))
        {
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
      if (n_params != G_N_ELEMENTS (args))
        reply.status (GIMP_PDB_CALLING_ERROR);
      break;

    default:
      /* With last values the palette stored earlier stays in force. */
      gimp_displays_flush ();
      break;
    }
}

const GimpPlugInInfo PLUG_IN_INFO = { nullptr, nullptr, query, run };

MAIN ()
