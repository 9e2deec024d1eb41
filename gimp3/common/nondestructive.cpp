/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The non-destructive driver: one Quillmoor GEGL filter on the drawable,
 * with the job's settings, a fixed seed and the region the pattern is laid
 * over, so GIMP shows, saves and merges what render_drawable paints. */
#include "nondestructive.h"

#include <ctime>

#include "framework.h"

#include "i18n3.h"

namespace qm3
{

bool
apply_filter (const Job &job, GimpDrawable *drawable, const Region &region,
              GError **error)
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
      return false;
    }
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
  gimp_drawable_filter_update (filter);
  gimp_drawable_append_filter (drawable, filter);
  gimp_drawable_update (drawable, region.x, region.y, region.width, region.height);
  return true;
}

} // namespace qm3
