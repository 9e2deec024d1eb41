/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The floor the GIMP 3 filters are measured against (bench/gimp3_bench.py):
 * a plug-in that only moves the selection's pixels the way the filters do,
 * band by band of tile rows from the drawable into one buffer and from it
 * into the shadow buffer, merged as one undo step.  Not installed. */
#include "framework.h"

namespace
{

GimpValueArray *
run_floor (GimpProcedure *procedure, GimpRunMode, GimpImage *,
           GimpDrawable **drawables, GimpProcedureConfig *, gpointer)
{
  qm3::init_gegl ();
  GimpDrawable *drawable = drawables[0];
  gint x, y, w, h;
  if (! gimp_drawable_mask_intersect (drawable, &x, &y, &w, &h))
    return gimp_procedure_new_return_values (procedure, GIMP_PDB_EXECUTION_ERROR, nullptr);
  const Babl *fmt = qm3::pixel_format (drawable);
  const gsize bpp = babl_format_get_bytes_per_pixel (fmt);
  /* Small pages, as the filters' buffer has. */
  qm3::Block<guchar> buffer (static_cast<guchar *> (g_malloc ((gsize) w * h * bpp)));
  const gint band = (gint) gimp_tile_height ();
  qm3::Ref<GeglBuffer> src (gimp_drawable_get_buffer (drawable));
  qm3::Ref<GeglBuffer> shadow (gimp_drawable_get_shadow_buffer (drawable));
  for (gint pass = 0; pass < 2; ++pass)
    for (gint row = 0; row < h; )
      {
        const gint next = MIN (((y + row) / band + 1) * band - y, h);
        const GeglRectangle r = { x, y + row, w, next - row };
        guchar *rows = buffer.get () + (gsize) row * w * bpp;
        if (pass == 0)
          gegl_buffer_get (src.get (), &r, 1.0, fmt, rows, GEGL_AUTO_ROWSTRIDE,
                           GEGL_ABYSS_NONE);
        else
          {
            /* As the filters do: the source's cached tiles go before the
             * shadow's fill the cache. */
            src.reset ();
            gegl_buffer_set (shadow.get (), &r, 0, fmt, rows, GEGL_AUTO_ROWSTRIDE);
          }
        row = next;
      }
  gegl_buffer_flush (shadow.get ());
  shadow.reset ();
  gimp_drawable_merge_shadow (drawable, TRUE);
  gimp_drawable_update (drawable, x, y, w, h);
  return gimp_procedure_new_return_values (procedure, GIMP_PDB_SUCCESS, nullptr);
}

struct FloorPlugIn
{
  GimpPlugIn parent_instance;
};
struct FloorPlugInClass
{
  GimpPlugInClass parent_class;
};

GType floor_plug_in_get_type ();
G_DEFINE_TYPE (FloorPlugIn, floor_plug_in, GIMP_TYPE_PLUG_IN)

GList *
query (GimpPlugIn *)
{
  return g_list_append (nullptr, g_strdup ("Quillmoor-Floor"));
}

GimpProcedure *
create (GimpPlugIn *plug_in, const gchar *)
{
  GimpProcedure *p = gimp_image_procedure_new (plug_in, "Quillmoor-Floor",
                                               GIMP_PDB_PROC_TYPE_PLUGIN, run_floor,
                                               nullptr, nullptr);
  gimp_procedure_set_image_types (p, "RGB*");
  return p;
}

void
floor_plug_in_class_init (FloorPlugInClass *klass)
{
  GIMP_PLUG_IN_CLASS (klass)->query_procedures = query;
  GIMP_PLUG_IN_CLASS (klass)->create_procedure = create;
  GIMP_PLUG_IN_CLASS (klass)->set_i18n = nullptr;
}

void
floor_plug_in_init (FloorPlugIn *)
{
}

} // namespace

int
main (int argc, char **argv)
{
  return gimp_main (floor_plug_in_get_type (), argc, argv);
}
