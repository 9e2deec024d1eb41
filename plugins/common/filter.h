/* The one framework behind the three camouflage filters.  A filter declares
 * what is its own as data (its settings record, argument table, slider
 * table, count rule and generator); everything else lives here once. */
#ifndef QUILLMOOR_FILTER_H
#define QUILLMOOR_FILTER_H

#include <cstddef>

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "quillmoor.h"
#include "plugin.h"

namespace qm
{

/* Every settings record is a run of 32-bit slots in argument order: the
 * arguments after run mode, image and drawable fill slot 0 onwards, and the
 * twelve palette channels are always the last slots. */
constexpr gint standard_args = 3;

struct Filter
{
  const gchar *procedure;      /* "Quillmoor_Grass" */
  const gchar *program;        /* "Quillmoor-Grass": menu domain, role, data dir */
  const gchar *help_domain;
  const gchar *datadir;        /* fixed at build time */
  const gchar *menu_label;
  const gchar *settings_key;
  const gchar *ui_key;
  const gchar *progress_text;  /* untranslated; translated where shown */

  void       *vals;            /* the filter's working PlugInVals */
  const void *default_vals;
  gsize       vals_size;
  std::size_t bright_scale_offset;
  std::size_t bright_offset_offset;

  const GimpParamDef *args;
  gint                n_args;

  /* The pattern and the record's shape fields, for the core's painter. */
  Quillmoor_Shapes (*shapes) (const void *vals);
  /* The filter's dialog, bound to its own records. */
  gboolean (*dialog) (gint32 image_ID, GimpDrawable *drawable);
};

/* One slider of a filter's dialog, bound to one field of its record. */
struct Slider
{
  const gchar *label;
  const gchar *tooltip;
  std::size_t  offset;
  bool         is_float;
  gdouble      lower, upper, step, page;
  guint        digits;
};

struct FilterDialog
{
  const gchar  *program;
  const gchar  *title;         /* untranslated */
  const gchar  *frame_title;   /* untranslated */
  gint          table_rows;    /* as created; extra rows grow the table */
  const Slider *sliders;
  gint          n_sliders;
  void (*update_preview) (GimpPreview *preview);
};

/* The companion records, one per process, reset by every run. */
extern PlugInImageVals    image_vals;
extern PlugInDrawableVals drawable_vals;
extern PlugInUIVals       ui_vals;

/* Binds a filter's dialog to its working record and the companion records,
 * for Filter::dialog. */
template <typename Vals,
          gboolean (*Dialog) (gint32, GimpDrawable *, Vals *,
                              PlugInImageVals *, PlugInDrawableVals *,
                              PlugInUIVals *),
          Vals *vals>
gboolean
bound_dialog (gint32 image_ID, GimpDrawable *drawable)
{
  return Dialog (image_ID, drawable, vals, &image_vals, &drawable_vals,
                 &ui_vals);
}

void filter_query (const Filter &filter);
void filter_run (const Filter &filter, const gchar *name, gint n_params,
                 const GimpParam *param, gint *nreturn_vals,
                 GimpParam **return_vals);

/* The render driver: renders the selection into the layer, or the part the
 * preview shows into the preview.  1 on success, 0 on failure; on failure
 * nothing has been written. */
gint filter_render (const Filter &filter, GimpDrawable *drawable,
                    GimpPreview *preview);

gboolean filter_dialog (const FilterDialog &ui, GimpDrawable *drawable,
                        void *vals);
/* The preview handler's body: renders through the filter's driver. */
void filter_update_preview (GimpPreview *preview,
                            gint (*render) (GimpDrawable *, GimpPreview *));

} // namespace qm

#endif
