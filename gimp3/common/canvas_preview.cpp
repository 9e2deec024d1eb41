/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "canvas_preview.h"

#include <algorithm>
#include <cstring>

#include "i18n3.h"
#include "nondestructive.h"
#include "quillmoor_filters.h"
#include "test_hooks.h"

namespace qm3
{

const char *const canvas_preview_property = "canvas-preview";

namespace
{

/* A change is shown once the settings have rested this long, and at most
 * once a spacing while a slider is dragged: a new pattern of a large
 * selection keeps GIMP busy for a few tenths of a second. */
constexpr std::chrono::milliseconds quiet (60);
constexpr std::chrono::milliseconds spacing (300);

/* Whether a and b paint the same bytes. */
bool
same_job (const Job &a, const Job &b)
{
  return a.settings == b.settings && a.seed == b.seed && a.tileable == b.tileable
         && a.pixel == b.pixel;
}

} // namespace

/* On at first, as GIMP's own filters show their result on the canvas;
 * where the GEGL module is missing, the box cannot be ticked. */
void
add_canvas_preview_argument (GimpProcedure *procedure)
{
  gimp_procedure_add_boolean_aux_argument (
    procedure, canvas_preview_property, _("Pre_view on canvas"),
    _("Show what OK paints over the whole selection on the image while the "
      "dialog is open"),
    TRUE, G_PARAM_READWRITE);
}

CanvasPreview::CanvasPreview (const qm::FilterDescription &d, GimpProcedureConfig *config,
                              GimpDrawable *drawable, const Region &region)
  : filter_ (d), config_ (config), drawable_ (drawable),
    image_ (gimp_item_get_image (GIMP_ITEM (drawable))), region_ (region)
{
}

CanvasPreview::~CanvasPreview ()
{
  remove ();
}

void
CanvasPreview::attach (GtkWidget *check_box)
{
  check_box_ = check_box;
  if (wanted ())
    show ();
}

bool
CanvasPreview::wanted () const
{
  gboolean on = FALSE;
  g_object_get (config_, canvas_preview_property, &on, nullptr);
  return on;
}

void
CanvasPreview::changed (const char *property)
{
  if (std::strcmp (property, canvas_preview_property) == 0)
    {
      if (wanted ())
        show ();
      else
        remove ();
      return;
    }
  if (! shown_ || timer_)
    return;
  const auto now = std::chrono::steady_clock::now ();
  const auto wait = std::max<std::chrono::steady_clock::duration> (
    quiet, pushed_ + spacing - now);
  timer_ = g_timeout_add (
    (guint) std::chrono::duration_cast<std::chrono::milliseconds> (wait).count (), on_timer,
    this);
}

gboolean
CanvasPreview::on_timer (gpointer self)
{
  auto *p = static_cast<CanvasPreview *> (self);
  p->timer_ = 0;
  p->push ();
  return G_SOURCE_REMOVE;
}

void
CanvasPreview::show ()
{
  if (shown_ || missing_)
    return;
  const Job job = job_from_config (filter_, config_);
  /* The filter comes and goes with the dialog: the undo history is frozen
   * meanwhile, so neither its adding nor its removal is a step of it.  A
   * plug-in that ends with it frozen has it thawed by GIMP. */
  was_clean_ = ! gimp_image_is_dirty (image_);
  gimp_image_undo_freeze (image_);
  /* A missing module only leaves the box off: no message from GIMP. */
  GimpPlugIn *plug_in = gimp_get_plug_in ();
  const GimpPDBErrorHandler handler = gimp_plug_in_get_pdb_error_handler (plug_in);
  gimp_plug_in_set_pdb_error_handler (plug_in, GIMP_PDB_ERROR_HANDLER_PLUGIN);
  GError *error = nullptr;
  shown_ = new_filter (job, drawable_, &error);
  gimp_plug_in_set_pdb_error_handler (plug_in, handler);
  if (! shown_)
    {
      gimp_image_undo_thaw (image_);
      missing_ = true;
      log_step (error->message);
      if (check_box_)
        {
          gtk_widget_set_sensitive (check_box_, FALSE);
          /* Neither ticked nor not: the setting is kept for where it works. */
          if (GTK_IS_TOGGLE_BUTTON (check_box_))
            gtk_toggle_button_set_inconsistent (GTK_TOGGLE_BUTTON (check_box_), TRUE);
          gtk_widget_set_tooltip_text (check_box_, error->message);
        }
      g_error_free (error);
      return;
    }
  last_.reset ();
  push ();
  gimp_drawable_append_filter (drawable_, shown_);
  gimp_drawable_update (drawable_, region_.x, region_.y, region_.width, region_.height);
  gimp_displays_flush ();
  log_step ("canvas preview on");
  log_canvas (image_);
}

/* The settings of the moment onto the filter, when they paint other bytes
 * than it shows; settings that paint nothing (a Blob of size 0) show the
 * layer as it is. */
void
CanvasPreview::push ()
{
  const Job job = job_from_config (filter_, config_);
  if (last_ && same_job (job, *last_))
    return;
  const bool appended = last_.has_value ();
  last_ = job;
  pushed_ = std::chrono::steady_clock::now ();
  const bool paints = qm::why_nothing_paints (job.settings) == nullptr;
  if (paints)
    {
      configure_filter (shown_, job, region_);
      gimp_drawable_filter_update (shown_);
    }
  if ((bool) gimp_drawable_filter_get_visible (shown_) != paints)
    gimp_drawable_filter_set_visible (shown_, paints);
  if (appended)
    {
      gimp_displays_flush ();
      log_step ("canvas preview updated");
      log_canvas (image_);
    }
}

void
CanvasPreview::remove ()
{
  if (timer_)
    g_source_remove (timer_);
  timer_ = 0;
  if (! shown_)
    return;
  gimp_drawable_filter_delete (shown_);
  shown_ = nullptr;
  last_.reset ();
  gimp_image_undo_thaw (image_);
  /* Frozen, the history still counted the filter's steps as changes. */
  if (was_clean_)
    gimp_image_clean_all (image_);
  gimp_drawable_update (drawable_, region_.x, region_.y, region_.width, region_.height);
  gimp_displays_flush ();
  log_step ("canvas preview off");
}

} // namespace qm3
