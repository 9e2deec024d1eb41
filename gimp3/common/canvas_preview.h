/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The filter dialog's preview on the canvas: while the dialog is open, a
 * Quillmoor GEGL filter on the drawable shows what OK paints over the
 * whole selection, and goes with the dialog, leaving the drawable and
 * the image's undo history as they were. */
#ifndef QUILLMOOR_GIMP3_CANVAS_PREVIEW_H
#define QUILLMOOR_GIMP3_CANVAS_PREVIEW_H

#include <chrono>
#include <optional>

#include <libgimp/gimpui.h>

#include "framework.h"

namespace qm3
{

/* The filters' aux argument that switches it, remembered with the settings. */
extern const char *const canvas_preview_property;
void add_canvas_preview_argument (GimpProcedure *procedure);

class CanvasPreview
{
public:
  CanvasPreview (const qm::FilterDescription &d, GimpProcedureConfig *config,
                 GimpDrawable *drawable, const Region &region);
  /* Takes away what is still shown. */
  ~CanvasPreview ();
  CanvasPreview (const CanvasPreview &) = delete;
  CanvasPreview &operator= (const CanvasPreview &) = delete;

  /* The dialog's check box: insensitive, and nothing shown, where GIMP has
   * no Quillmoor operation. */
  void attach (GtkWidget *check_box);
  /* A setting of config changed: shown once the changes let up. */
  void changed (const char *property);
  /* Takes the filter away, as before the dialog. */
  void remove ();

private:
  bool wanted () const;
  void show ();
  void push ();
  static gboolean on_timer (gpointer self);

  const qm::FilterDescription &filter_;
  GimpProcedureConfig         *config_;
  GimpDrawable                *drawable_;
  GimpImage                   *image_;
  Region                       region_;
  GimpDrawableFilter          *shown_ = nullptr;
  bool                         was_clean_ = false;
  bool                         missing_ = false;
  std::optional<Job>           last_;
  guint                        timer_ = 0;
  std::chrono::steady_clock::time_point pushed_ {};
  GtkWidget                   *check_box_ = nullptr;
};

} // namespace qm3

#endif
