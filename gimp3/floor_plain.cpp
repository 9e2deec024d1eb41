/* The plain floor of bench/gimp3_bench.py: the least a plug-in can hold
 * to change the selection's pixels through GEGL, one gegl_buffer_get of
 * the whole bounds, a trivial change, one gegl_buffer_set into the shadow
 * buffer, merged as one undo step.  GEGL is started as a plug-in that
 * knows nothing better starts it.  Not installed. */
#include <gegl.h>
#include <libgimp/gimp.h>

#include <cstddef>

namespace
{

GimpValueArray *
run_floor (GimpProcedure *procedure, GimpRunMode, GimpImage *,
           GimpDrawable **drawables, GimpProcedureConfig *, gpointer)
{
  gegl_init (nullptr, nullptr);
  GimpDrawable *drawable = drawables[0];
  gint x, y, w, h;
  if (! gimp_drawable_mask_intersect (drawable, &x, &y, &w, &h))
    return gimp_procedure_new_return_values (procedure, GIMP_PDB_EXECUTION_ERROR, nullptr);
  const Babl *fmt = babl_format (gimp_drawable_has_alpha (drawable) ? "R'G'B'A u8"
                                                                    : "R'G'B' u8");
  const gsize bpp = babl_format_get_bytes_per_pixel (fmt);
  const gsize size = (gsize) w * h * bpp;
  guchar *pixels = static_cast<guchar *> (g_malloc (size));
  const GeglRectangle r = { x, y, w, h };
  GeglBuffer *src = gimp_drawable_get_buffer (drawable);
  gegl_buffer_get (src, &r, 1.0, fmt, pixels, GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
  g_object_unref (src);
  for (gsize i = 0; i < size; i += bpp)
    pixels[i] = (guchar) ~pixels[i];
  GeglBuffer *shadow = gimp_drawable_get_shadow_buffer (drawable);
  gegl_buffer_set (shadow, &r, 0, fmt, pixels, GEGL_AUTO_ROWSTRIDE);
  g_free (pixels);
  gegl_buffer_flush (shadow);
  g_object_unref (shadow);
  gimp_drawable_merge_shadow (drawable, TRUE);
  gimp_drawable_update (drawable, x, y, w, h);
  return gimp_procedure_new_return_values (procedure, GIMP_PDB_SUCCESS, nullptr);
}

struct PlainPlugIn
{
  GimpPlugIn parent_instance;
};
struct PlainPlugInClass
{
  GimpPlugInClass parent_class;
};

GType plain_plug_in_get_type ();
G_DEFINE_TYPE (PlainPlugIn, plain_plug_in, GIMP_TYPE_PLUG_IN)

GList *
query (GimpPlugIn *)
{
  return g_list_append (nullptr, g_strdup ("Quillmoor-Floor-Plain"));
}

GimpProcedure *
create (GimpPlugIn *plug_in, const gchar *)
{
  GimpProcedure *p = gimp_image_procedure_new (plug_in, "Quillmoor-Floor-Plain",
                                               GIMP_PDB_PROC_TYPE_PLUGIN, run_floor,
                                               nullptr, nullptr);
  gimp_procedure_set_image_types (p, "RGB*");
  return p;
}

void
plain_plug_in_class_init (PlainPlugInClass *klass)
{
  GIMP_PLUG_IN_CLASS (klass)->query_procedures = query;
  GIMP_PLUG_IN_CLASS (klass)->create_procedure = create;
  GIMP_PLUG_IN_CLASS (klass)->set_i18n = nullptr;
}

void
plain_plug_in_init (PlainPlugIn *)
{
}

} // namespace

int
main (int argc, char **argv)
{
  return gimp_main (plain_plug_in_get_type (), argc, argv);
}
