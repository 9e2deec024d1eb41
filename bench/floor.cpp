/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The floor of the benchmarks: a plug-in that moves the selection through
 * the plug-in protocol exactly as the filters' final render does (one
 * rectangle read, one rectangle write into the shadow buffer, merge as one
 * undo step, update) and does nothing else.  No filter that moves its pixels
 * this way can be faster. */
#include <libgimp/gimp.h>

namespace
{

const gchar procedure[] = "Quillmoor_Floor";

void
query ()
{
  static const GimpParamDef args[] = {
    { GIMP_PDB_INT32, (gchar *) "run_mode", (gchar *) "Interactive, non-interactive" },
    { GIMP_PDB_IMAGE, (gchar *) "image", (gchar *) "Input image" },
    { GIMP_PDB_DRAWABLE, (gchar *) "drawable", (gchar *) "Input drawable" },
  };
  gimp_install_procedure (procedure, "Read and write the selection",
                          "Benchmark floor: pixel transfer only",
                          "Quillmoor", "Quillmoor", "2024", NULL, "RGB*",
                          GIMP_PLUGIN, G_N_ELEMENTS (args), 0, args, NULL);
}

/* Returns FALSE when there is nothing to move or no memory for it. */
gboolean
transfer (GimpDrawable *drawable)
{
  gint x1, y1, width, height;
  if (!gimp_drawable_mask_intersect (drawable->drawable_id, &x1, &y1, &width,
                                     &height)
      || width <= 0 || height <= 0)
    return FALSE;

  const gsize bytes = (gsize) width * (gsize) height * drawable->bpp;
  guchar *buffer = static_cast<guchar *> (g_try_malloc (bytes));
  if (buffer == NULL)
    return FALSE;

  GimpPixelRgn src_rgn, dest_rgn;
  gimp_pixel_rgn_init (&src_rgn, drawable, x1, y1, width, height, FALSE, FALSE);
  gimp_pixel_rgn_get_rect (&src_rgn, buffer, x1, y1, width, height);
  gimp_pixel_rgn_init (&dest_rgn, drawable, x1, y1, width, height, TRUE, TRUE);
  gimp_pixel_rgn_set_rect (&dest_rgn, buffer, x1, y1, width, height);
  g_free (buffer);

  gimp_drawable_flush (drawable);
  gimp_drawable_merge_shadow (drawable->drawable_id, TRUE);
  gimp_drawable_update (drawable->drawable_id, 0, 0, drawable->width,
                        drawable->height);
  gimp_displays_flush ();
  return TRUE;
}

void
run (const gchar *name, gint n_params, const GimpParam *param,
     gint *nreturn_vals, GimpParam **return_vals)
{
  static GimpParam values[1];
  *nreturn_vals = 1;
  *return_vals = values;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_CALLING_ERROR;

  if (g_strcmp0 (name, procedure) != 0 || n_params < 3)
    return;

  GimpDrawable *drawable = gimp_drawable_get (param[2].data.d_drawable);
  if (drawable == NULL)
    return;
  values[0].data.d_status = transfer (drawable) ? GIMP_PDB_SUCCESS
                                                : GIMP_PDB_EXECUTION_ERROR;
  gimp_drawable_detach (drawable);
}

const GimpPlugInInfo PLUG_IN_INFO = { NULL, NULL, query, run };

} /* namespace */

MAIN ()
