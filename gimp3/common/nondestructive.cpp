/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The non-destructive driver: one Quillmoor GEGL filter on the drawable,
 * with the job's settings, a fixed seed and the region the pattern is laid
 * over, so GIMP shows, saves and merges what render_drawable paints. */
#include "nondestructive.h"

#include <ctime>

#include "framework.h"

#include "i18n3.h"
#include "test_hooks.h"

namespace qm3
{

GimpDrawableFilter *
new_filter (const Job &job, GimpDrawable *drawable, GError **error)
{
  const qm::FilterDescription &d = job.settings.filter ();
  Block<gchar> op (g_strconcat ("quillmoor:", d.name, nullptr));
  GimpDrawableFilter *filter = gimp_drawable_filter_new (drawable, op.get (),
                                                         _(d.menu_label));
  if (! filter)
    {
      /* TRANSLATORS: %s is the GEGL operation's name. */
      static const char *const missing = N_("GIMP has no GEGL operation %s: the "
                                            "Quillmoor GEGL module is not installed");
      g_set_error (error, GIMP_PLUG_IN_ERROR, 0, _(missing), op.get ());
    }
  return filter;
}

void
configure_filter (GimpDrawableFilter *filter, const Job &job, const Region &region)
{
  const qm::FilterDescription &d = job.settings.filter ();
  GimpDrawableFilterConfig *config = gimp_drawable_filter_get_config (filter);
  for (int i = 0; i < d.n_settings; ++i)
    {
      const qm::Setting &s = d.settings[i];
      const double v = job.settings.get (s);
      if (s.type == qm::Type::real)
        g_object_set (config, s.name, v, nullptr);
      else
        g_object_set (config, s.name, (gint) v, nullptr);
    }
  /* A filter that stays editable keeps its pattern: the clock's seed is
   * fixed now, as the core would have taken it. */
  const guint seed = job.seed >= 0 ? static_cast<guint> (job.seed)
                                   : static_cast<guint> (std::time (nullptr));
  g_object_set (config, "seed", seed, "tileable", (gboolean) job.tileable,
                "pixel", job.pixel,
                /* GIMP lays a filter's coordinates out from the corner of
                 * the area it applies to, the selection's bounds now. */
                "region-x", 0, "region-y", 0,
                "region-width", region.width, "region-height", region.height,
                nullptr);
  for (int i = 0; i < qm::palette_groups; ++i)
    {
      Ref<GeglColor> c (new_color (job.settings.palette.colors[i]));
      g_object_set (config, qm::color_groups[i].property, c.get (), nullptr);
    }
}

bool
apply_filter (const Job &job, GimpDrawable *drawable, const Region &region,
              GError **error)
{
  GimpDrawableFilter *filter = new_filter (job, drawable, error);
  if (! filter)
    return false;
  configure_filter (filter, job, region);
  gimp_drawable_filter_update (filter);
  gimp_drawable_append_filter (drawable, filter);
  gimp_drawable_update (drawable, region.x, region.y, region.width, region.height);
  return true;
}

bool
merge_filter (const Job &job, GimpDrawable *drawable, const Region &region)
{
  /* A missing module is no error here: the caller paints. */
  GimpPlugIn *plug_in = gimp_get_plug_in ();
  const GimpPDBErrorHandler handler = gimp_plug_in_get_pdb_error_handler (plug_in);
  gimp_plug_in_set_pdb_error_handler (plug_in, GIMP_PDB_ERROR_HANDLER_PLUGIN);
  GimpDrawableFilter *filter = new_filter (job, drawable, nullptr);
  bool merged = false;
  if (filter)
    {
      configure_filter (filter, job, region);
      gimp_drawable_filter_update (filter);
      gimp_drawable_merge_filter (drawable, filter);
      merged = gimp_pdb_get_last_status (gimp_get_pdb ()) == GIMP_PDB_SUCCESS;
    }
  gimp_plug_in_set_pdb_error_handler (plug_in, handler);
  if (merged)
    {
      gimp_drawable_update (drawable, region.x, region.y, region.width, region.height);
      log_step ("merged by GIMP");
    }
  return merged;
}

} // namespace qm3
