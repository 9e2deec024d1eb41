/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "framework.h"
#include "canvas_preview.h"
#include "colors_dialog.h"
#include "filter_dialog.h"
#include "nondestructive.h"
#include "render.h"

#include <cstring>
#include <string>
#include <vector>

#include "i18n3.h"
#include "messages.h"
#include "palette_store.h"
#include "quillmoor_render.h"

namespace qm3
{

const char *const randomize_property = "random-seed";

namespace
{

// Set once by run_main, before GIMP can call back into the plug-in.
const qm::FilterDescription *served;   /* null for Assign Colors */

constexpr const char *menu_path = "<Image>/Filters/Quillmoor";
constexpr const char *author = "The Quillmoor developers";
constexpr const char *colors_procedure = "Quillmoor-Colors";
/* Persistent, as GIMP 3 keeps last values across restarts too. */
constexpr const char *palette_parasite = "quillmoor-colors";


// Indexed by channel number modulo 3, so channels 1, 4, 7 and 10 share "Green:".
const char *const channel_labels[3] = { N_("Red:"), N_("Green:"), N_("Blue:") };
// Indexed by the full channel number, since the tooltip also has to tell which of the four colors
// is meant.
const char *const channel_tooltips[QUILLMOOR_COLOR_CHANNELS] = {
  N_("Background Color: Red"), N_("Background Color: Green"),
  N_("Background Color: Blue"),
  N_("Color 1: Red"), N_("Color 1: Green"), N_("Color 1: Blue"),
  N_("Color 2: Red"), N_("Color 2: Green"), N_("Color 2: Blue"),
  N_("Color 3: Red"), N_("Color 3: Green"), N_("Color 3: Blue"),
};

// The property must be of int type: g_object_get writes through the pointer according to the
// property's type and cannot check what it points to.
gint
config_int (GimpProcedureConfig *config, const char *name)
{
  gint v = 0;
  g_object_get (config, name, &v, nullptr);
  return v;
}

// The counterpart for double properties; using it on an int property would fill only part of v.
gdouble
config_double (GimpProcedureConfig *config, const char *name)
{
  gdouble v = 0;
  g_object_get (config, name, &v, nullptr);
  return v;
}

// Ends a run with an error GIMP can show. The return values take over the new GError, so it is not
// freed here.
GimpValueArray *
fail (GimpProcedure *procedure, const char *message)
{
  return gimp_procedure_new_return_values (
    procedure, GIMP_PDB_EXECUTION_ERROR,
    g_error_new_literal (GIMP_PLUG_IN_ERROR, 0, _(message)));
}

// For outcomes that carry no message, such as success and cancel.
GimpValueArray *
status (GimpProcedure *procedure, GimpPDBStatusType s)
{
  return gimp_procedure_new_return_values (procedure, s, nullptr);
}

// Adds the channels under the names palette_from_config and palette_to_config look up later, so
// both the filters and Assign Colors must call this for those to work.
void
add_channel_arguments (GimpProcedure *procedure)
{
  for (int i = 0; i < QUILLMOOR_COLOR_CHANNELS; ++i)
    gimp_procedure_add_int_argument (procedure, channel_name (i),
                                     _(channel_labels[i % 3]),
                                     _(channel_tooltips[i]), 0, 255,
                                     qm::palette[i].default_value,
                                     G_PARAM_READWRITE);
}

void
describe (GimpProcedure *procedure, const char *image_types,
          const char *menu_label, const char *blurb, const char *help)
{
  gimp_procedure_set_image_types (procedure, image_types);
  gimp_procedure_set_menu_label (procedure, _(menu_label));
  gimp_procedure_add_menu_path (procedure, menu_path);
  gimp_procedure_set_documentation (procedure, _(blurb), _(help),
                                    gimp_procedure_get_name (procedure));
  gimp_procedure_set_attribution (procedure, author, author, "2005");
}

/* The dialog's Keep editable, remembered with the settings.  Off at first,
 * unlike GIMP's own filters, which every GIMP has: an image whose filter
 * is Quillmoor's loses it where the GEGL module is missing (GIMP drops it
 * on opening), so OK paints the pixels until asked otherwise, as it always
 * has; and scripts keep painting unless they ask. */
void
add_editable_argument (GimpProcedure *procedure)
{
  gimp_procedure_add_boolean_argument (
    procedure, "non-destructive", _("_Keep editable"),
    _("Put the pattern on the layer as a filter that can be edited, switched "
      "off or merged later, instead of painting its pixels; the image then "
      "needs the Quillmoor GEGL module wherever it is opened"),
    FALSE, G_PARAM_READWRITE);
}

/* Whether the run puts a filter on the layer instead of painting. */
bool
wants_filter (GimpProcedureConfig *config)
{
  gboolean on = FALSE;
  g_object_get (config, "non-destructive", &on, nullptr);
  return on;
}

/* Why a filter cannot paint the drawables it is handed, or null; region
 * then holds the selection's bounds on the one drawable.  A layer group
 * takes a filter that stays editable, never painted pixels. */
const char *
refusal (GimpDrawable **drawables, Region *region, bool as_filter)
{
  if (gimp_core_object_array_get_length (reinterpret_cast<GObject **> (drawables)) != 1)
    return qm::messages::one_layer;
  GimpDrawable *d = drawables[0];
  GimpItem *item = GIMP_ITEM (d);
  if (gimp_item_is_group (item) && ! as_filter)
    return qm::messages::layer_group;
  /* Masks and channels are grey; indexed and grey layers have no RGB. */
  if (! gimp_item_is_layer (item) || ! gimp_drawable_is_rgb (d))
    return qm::messages::unsupported_layer;
  /* A locked group locks the pixels of every layer in it. */
  for (GimpItem *i = item; i; i = gimp_item_get_parent (i))
    if (gimp_item_get_lock_content (i))
      return qm::messages::locked_pixels;
  if (! gimp_drawable_mask_intersect (d, &region->x, &region->y,
                                      &region->width, &region->height)
      || region->width <= 0 || region->height <= 0)
    return qm::messages::off_layer;
  return nullptr;
}

GimpValueArray *
run_filter (GimpProcedure *procedure, GimpRunMode run_mode, GimpImage *,
            GimpDrawable **drawables, GimpProcedureConfig *config, gpointer data)
{
  const auto &d = *static_cast<const qm::FilterDescription *> (data);
  init_gegl ();

  Region region;
  if (const char *message = refusal (drawables, &region,
                                     wants_filter (config)))
    return fail (procedure, message);
  GimpDrawable *drawable = drawables[0];

  /* The shared palette takes the place of the colours of the filter's own
   * last values; a script always paints its own colours. */
  qm::Palette shared;
  if (run_mode != GIMP_RUN_NONINTERACTIVE && read_shared_palette (&shared))
    palette_to_config (shared, config);

  /* Randomize, a dialog's choice: its OK leaves the seed -1 in the last
   * values, a new pattern each run, so that Repeat paints a new one and the
   * next dialog opens on a new seed (shown, and painted by its OK).  A
   * script's seed is never replaced: an aux argument is no script's. */
  gboolean randomize = FALSE;
  g_object_get (config, randomize_property, &randomize, nullptr);
  if (run_mode == GIMP_RUN_WITH_LAST_VALS && randomize && config_int (config, "seed") < 0)
    g_object_set (config, "seed", new_seed (), nullptr);

  if (run_mode == GIMP_RUN_INTERACTIVE)
    {
      if (! filter_dialog (procedure, config, d, drawable, region))
        return status (procedure, GIMP_PDB_CANCEL);
      if (! wants_filter (config) && gimp_item_is_group (GIMP_ITEM (drawable)))
        return fail (procedure, qm::messages::layer_group);
      store_shared_palette (palette_from_config (config));
    }

  GError *error = nullptr;
  const Job job = job_from_config (d, config);
  /* OK of a dialog has GIMP merge the operation where it is installed:
   * the same bytes in less than half the time.  Scripts keep the plug-in's
   * paint. */
  const bool merged = ! wants_filter (config) && run_mode == GIMP_RUN_INTERACTIVE
                      && merge_filter (job, drawable, region);
  if (! merged
      && ! (wants_filter (config)
              ? apply_filter (job, drawable, region, &error)
              : render_drawable (job, drawable, region, &error)))
    return gimp_procedure_new_return_values (procedure, GIMP_PDB_EXECUTION_ERROR,
                                             error);
  if (run_mode == GIMP_RUN_INTERACTIVE)
    {
      g_object_get (config, randomize_property, &randomize, nullptr);
      if (randomize)
        g_object_set (config, "seed", -1, nullptr);
    }
  if (run_mode != GIMP_RUN_NONINTERACTIVE)
    gimp_displays_flush ();
  return status (procedure, GIMP_PDB_SUCCESS);
}

GimpValueArray *
run_colors (GimpProcedure *procedure, GimpRunMode run_mode, GimpImage *image,
            GimpDrawable **drawables, GimpProcedureConfig *config, gpointer)
{
  switch (run_mode)
    {
    case GIMP_RUN_INTERACTIVE:
      {
        qm::Palette shared;
        if (read_shared_palette (&shared))
          palette_to_config (shared, config);
        init_gegl ();
        /* From Image reads the one drawable it was started on. */
        GimpDrawable *drawable = nullptr;
        if (drawables && gimp_core_object_array_get_length (
                           reinterpret_cast<GObject **> (drawables)) == 1)
          drawable = drawables[0];
        if (! palette_dialog (procedure, config, image, drawable))
          return status (procedure, GIMP_PDB_CANCEL);
      }
      [[fallthrough]];
    case GIMP_RUN_NONINTERACTIVE:
      /* A script sets the palette as the dialog does. */
      if (! store_shared_palette (palette_from_config (config)))
        return fail (procedure, qm::messages::no_memory);
      break;
    default:
      /* With last values the stored palette stays in force. */
      break;
    }
  return status (procedure, GIMP_PDB_SUCCESS);
}

GimpProcedure *
filter_procedure (GimpPlugIn *plug_in, const qm::FilterDescription &d)
{
  /* "Quillmoor-Grass": GIMP 3 takes only [-A-Za-z0-9] in names. */
  GimpProcedure *procedure = gimp_image_procedure_new (
    plug_in, d.program, GIMP_PDB_PROC_TYPE_PLUGIN, run_filter,
    const_cast<qm::FilterDescription *> (&d), nullptr);
  describe (procedure, "RGB*", d.menu_label, d.blurb, d.help);
  gimp_procedure_set_sensitivity_mask (procedure, GIMP_PROCEDURE_SENSITIVE_DRAWABLE);

  for (int i = 0; i < d.n_settings; ++i)
    {
      const qm::Setting &s = d.settings[i];
      if (s.type == qm::Type::real)
        gimp_procedure_add_double_argument (procedure, s.name, _(s.label),
                                            _(s.tooltip), s.accepted.lower,
                                            s.accepted.upper, s.default_value,
                                            G_PARAM_READWRITE);
      else
        gimp_procedure_add_int_argument (procedure, s.name, _(s.label),
                                         _(s.tooltip), (gint) s.accepted.lower,
                                         (gint) s.accepted.upper,
                                         (gint) s.default_value, G_PARAM_READWRITE);
    }
  add_channel_arguments (procedure);
  gimp_procedure_add_int_argument (
    procedure, "seed", _("Seed"),
    _("The same seed paints the same pattern; -1 paints a new pattern each run"),
    -1, G_MAXINT, -1, G_PARAM_READWRITE);
  gimp_procedure_add_boolean_argument (
    procedure, "tileable", _("_Tileable"),
    _("Paint a pattern that repeats without a seam when the region is laid "
      "side by side"),
    FALSE, G_PARAM_READWRITE);
  gimp_procedure_add_int_argument (
    procedure, "pixel", _("_Pixel size"),
    _("Lay the pattern out on squares of this many pixels a side from the "
      "region's top-left corner, each in one colour, for a digital look; 1 "
      "paints the plain pattern"),
    1, qm::Render::max_pixel, 1, G_PARAM_READWRITE);
  add_editable_argument (procedure);
  /* GIMP's own name and word for it (libgimpwidgets' seed widget). */
  gimp_procedure_add_boolean_aux_argument (
    procedure, randomize_property, _("R_andomize"),
    _("A new seed each time the dialog opens and each Repeat"), TRUE,
    G_PARAM_READWRITE);
  add_canvas_preview_argument (procedure);
  return procedure;
}

GimpProcedure *
colors_procedure_new (GimpPlugIn *plug_in)
{
  GimpProcedure *procedure = gimp_image_procedure_new (
    plug_in, colors_procedure, GIMP_PDB_PROC_TYPE_PLUGIN, run_colors,
    nullptr, nullptr);
  /* It only sets the palette: any image will do, grey included. */
  describe (procedure, "*", N_("Assign Colors"),
            N_("Chooses the background color and the three pattern colors "
               "that the Quillmoor camouflage filters paint with."),
            N_("Sets the background color and the three pattern colors that "
               "Grass, Sprawl and Blob paint with in their dialogs and with "
               "last values, kept across GIMP sessions.  The dialog shows a "
               "swatch and red, green and blue sliders for each color; a "
               "script sets the palette with the twelve color arguments."));
  gimp_procedure_set_sensitivity_mask (
    procedure, GIMP_PROCEDURE_SENSITIVE_DRAWABLE
                 | GIMP_PROCEDURE_SENSITIVE_DRAWABLES
                 | GIMP_PROCEDURE_SENSITIVE_NO_DRAWABLES
                 | GIMP_PROCEDURE_SENSITIVE_NO_IMAGE);
  add_channel_arguments (procedure);
  return procedure;
}

/* The plug-in type every executable registers. */
struct QmPlugIn
{
  // The parent structure has to come first, so that a pointer to this type is also a valid pointer
  // to its parent.
  GimpPlugIn parent_instance;
};
struct QmPlugInClass
{
  // First for the same reason as in the instance structure.
  GimpPlugInClass parent_class;
};

GType qm_plug_in_get_type ();
// Generates qm_plug_in_get_type and refers to qm_plug_in_class_init and qm_plug_in_init by name,
// so those names must follow the prefix given here.
G_DEFINE_TYPE (QmPlugIn, qm_plug_in, GIMP_TYPE_PLUG_IN)

const char *
procedure_name ()
{
  return served ? served->program : colors_procedure;
}

// The list and the string in it pass to the caller, hence the copy of the name.
GList *
query_procedures (GimpPlugIn *plug_in)
{
  /* The help pages sit beside the executable. */
  Block<gchar> dir (g_path_get_dirname (gimp_get_progname ()));
  Block<gchar> help (g_build_filename (dir.get (), "help", nullptr));
  Ref<GFile> uri (g_file_new_for_path (help.get ()));
  gimp_plug_in_set_help_domain (plug_in, procedure_name (), uri.get ());
  return g_list_append (nullptr, g_strdup (procedure_name ()));
}

GimpProcedure *
create_procedure (GimpPlugIn *plug_in, const gchar *name)
{
  if (std::strcmp (name, procedure_name ()) != 0)
    return nullptr;
  return served ? filter_procedure (plug_in, *served) : colors_procedure_new (plug_in);
}

// Both strings are handed over to the caller, so they are allocated copies. The relative directory
// is looked up beside the plug-in.
gboolean
set_i18n (GimpPlugIn *, const gchar *, gchar **domain, gchar **catalog_dir)
{
  *domain = g_strdup (GETTEXT_PACKAGE);
  *catalog_dir = g_strdup ("locale");
  // TRUE tells GIMP to use the domain and catalog set above.
  return TRUE;
}

void
qm_plug_in_class_init (QmPlugInClass *klass)
{
  GimpPlugInClass *plug_in_class = GIMP_PLUG_IN_CLASS (klass);
  plug_in_class->query_procedures = query_procedures;
  plug_in_class->create_procedure = create_procedure;
  plug_in_class->set_i18n = set_i18n;
}

// Empty, but G_DEFINE_TYPE needs it to exist.
void
qm_plug_in_init (QmPlugIn *)
{
}

} // namespace

// Needs i from 0 to QUILLMOOR_COLOR_CHANNELS - 1. Channel 4, for example, joins the name of group
// 4 / 3 = 1 with colours[4 % 3], "green".
const char *
channel_name (int i)
{
  static const char *const colours[3] = { "red", "green", "blue" };
  // Static, so the returned pointers stay valid after the call; each name is built on first use
  // and not changed afterwards.
  static std::string names[QUILLMOOR_COLOR_CHANNELS];
  if (names[i].empty ())
    names[i] = std::string (qm::color_groups[i / 3].name) + "-" + colours[i % 3];
  return names[i].c_str ();
}

int
channel_index (const char *name)
{
  for (int i = 0; i < qm::palette_channels; ++i)
    if (std::strcmp (name, channel_name (i)) == 0)
      return i;
  return -1;
}

qm::Palette
palette_from_config (GimpProcedureConfig *config)
{
  qm::Palette p {};
  for (int i = 0; i < qm::palette_channels; ++i)
    p.set_channel (i, static_cast<guint8> (config_int (config, channel_name (i))));
  return p;
}

void
palette_to_config (const qm::Palette &palette, GimpProcedureConfig *config)
{
  /* Whoever watches the channels sees the new palette whole, not a mix of
   * old and new channels. */
  g_object_freeze_notify (G_OBJECT (config));
  for (int i = 0; i < qm::palette_channels; ++i)
    if (config_int (config, channel_name (i)) != palette.channel (i))
      g_object_set (config, channel_name (i), (gint) palette.channel (i), nullptr);
  g_object_thaw_notify (G_OBJECT (config));
}

bool
read_shared_palette (qm::Palette *palette)
{
  /* libgimp 3.0 cannot hand a parasite back before its type exists. */
  g_type_ensure (GIMP_TYPE_PARASITE);
  GimpParasite *parasite = gimp_get_parasite (palette_parasite);
  if (! parasite)
    return false;
  guint32 size = 0;
  gconstpointer data = gimp_parasite_get_data (parasite, &size);
  const bool ok = qm::decode_palette_store (data, size, palette);
  gimp_parasite_free (parasite);
  return ok;
}

bool
store_shared_palette (const qm::Palette &palette)
{
  const std::vector<guint8> bytes = qm::encode_palette_store (palette);
  g_type_ensure (GIMP_TYPE_PARASITE);
  GimpParasite *parasite = gimp_parasite_new (palette_parasite,
                                              GIMP_PARASITE_PERSISTENT,
                                              (guint32) bytes.size (), bytes.data ());
  const bool ok = gimp_attach_parasite (parasite);
  gimp_parasite_free (parasite);
  return ok;
}

Job
job_from_config (const qm::FilterDescription &d, GimpProcedureConfig *config)
{
  Job job { qm::Settings (d) };
  for (int i = 0; i < d.n_settings; ++i)
    {
      const qm::Setting &s = d.settings[i];
      job.settings.set (s, s.type == qm::Type::real ? config_double (config, s.name)
                                                   : config_int (config, s.name));
    }
  job.settings.palette = palette_from_config (config);
  job.seed = config_int (config, "seed");
  gboolean tileable = FALSE;
  g_object_get (config, "tileable", &tileable, nullptr);
  job.tileable = tileable;
  job.pixel = config_int (config, "pixel");
  return job;
}

gint
new_seed ()
{
  return g_random_int_range (0, G_MAXINT);
}

void
prepare_render (qm::Render &render, const Job &job)
{
  if (job.tileable)
    render.paint_as_tile ();
  render.set_pixel (job.pixel);
  if (job.seed >= 0)
    render.set_seed (static_cast<guint> (job.seed));
  else
    render.use_clock_seed ();
}

GeglColor *
new_color (const Quillmoor_Color &rgb)
{
  const guint8 pixel[3] = { rgb.red, rgb.green, rgb.blue };
  GeglColor *color = gegl_color_new (nullptr);
  gegl_color_set_pixel (color, babl_format ("R'G'B' u8"), pixel);
  return color;
}

Quillmoor_Color
color_of (GeglColor *color)
{
  guint8 rgb[3];
  gegl_color_get_pixel (color, babl_format ("R'G'B' u8"), rgb);
  return { rgb[0], rgb[1], rgb[2] };
}

// May be called from several entry points; calls after the first return at once.
void
init_gegl ()
{
  static bool done = false;
  if (done)
    return;
  done = true;
  /* The plug-ins move pixels through buffers and run no GEGL operation:
   * an empty module path spares gegl_init loading every operation module. */
  g_setenv ("GEGL_PATH", "", TRUE);
  // Has to follow g_setenv, since the module path is read during initialization.
  gegl_init (nullptr, nullptr);
}

// The assignment must precede gimp_main, whose callbacks choose the procedure by it. The result is
// the exit status for main.
int
run_main (const qm::FilterDescription *filter, int argc, char **argv)
{
  served = filter;
  return gimp_main (qm_plug_in_get_type (), argc, argv);
}

} // namespace qm3
