/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A test-only GIMP plug-in: calls any PDB procedure with exactly the
 * arguments it is given, in number and type, and reports the status and the
 * error string the callee returned.  Script-Fu checks the argument count of
 * every call itself, so calls with too few or too many arguments can only
 * reach a plug-in through another plug-in like this one.
 *
 * Procedure "quillmoor-test-call":
 *   run-mode, procedure name, types (one letter per argument:
 *   i INT32, f FLOAT, s STRING, I IMAGE, L LAYER, D DRAWABLE, C CHANNEL),
 *   n-ints, ints, n-floats, floats, n-strings, strings.
 * Integer-like arguments take the next entry of ints, floats the next entry
 * of floats, strings the next entry of strings.
 * Returns: status (GimpPDBStatusType), n-return-vals, message ("" if none).
 *
 * Procedure "quillmoor-test-pixels": run-mode, drawable, write, path.
 * Copies all pixels of the drawable, rows packed from the top, bpp bytes
 * each, to the file at path (write 0) or from it (write 1; the file must
 * hold exactly width x height x bpp bytes).  Returns bpp, width, height.
 * Reading through a pixel region is exact and much faster than exporting a
 * file through a file plug-in.
 */
/* Pixel regions are the plug-in interface under test; libgimp 2.10 marks
 * them deprecated. */
#define GIMP_DISABLE_DEPRECATION_WARNINGS
#include <libgimp/gimp.h>
#include <stdio.h>
#include <string.h>

static void query (void);
static void run (const gchar *name, gint n_params, const GimpParam *param,
                 gint *nreturn_vals, GimpParam **return_vals);

const GimpPlugInInfo PLUG_IN_INFO = { NULL, NULL, query, run };

MAIN ()

static void
query (void)
{
  static const GimpParamDef args[] = {
    { GIMP_PDB_INT32, "run-mode", "Run mode" },
    { GIMP_PDB_STRING, "procedure", "Procedure to call" },
    { GIMP_PDB_STRING, "types", "One letter per argument: i f s I L D C" },
    { GIMP_PDB_INT32, "n-ints", "Number of integer values" },
    { GIMP_PDB_INT32ARRAY, "ints", "Values of i, I, L, D, C arguments" },
    { GIMP_PDB_INT32, "n-floats", "Number of float values" },
    { GIMP_PDB_FLOATARRAY, "floats", "Values of f arguments" },
    { GIMP_PDB_INT32, "n-strings", "Number of string values" },
    { GIMP_PDB_STRINGARRAY, "strings", "Values of s arguments" },
  };
  static const GimpParamDef rets[] = {
    { GIMP_PDB_INT32, "status", "Status the callee returned" },
    { GIMP_PDB_INT32, "n-return-vals", "Number of values the callee returned" },
    { GIMP_PDB_STRING, "message", "Error string the callee returned, or empty" },
  };

  static const GimpParamDef pixel_args[] = {
    { GIMP_PDB_INT32, "run-mode", "Run mode" },
    { GIMP_PDB_DRAWABLE, "drawable", "Drawable" },
    { GIMP_PDB_INT32, "write", "0: drawable to file, 1: file to drawable" },
    { GIMP_PDB_STRING, "path", "File of raw pixel bytes" },
  };
  static const GimpParamDef pixel_rets[] = {
    { GIMP_PDB_INT32, "bpp", "Bytes per pixel" },
    { GIMP_PDB_INT32, "width", "Width" },
    { GIMP_PDB_INT32, "height", "Height" },
  };

  gimp_install_procedure ("quillmoor-test-pixels",
                          "Raw pixel access (tests only)",
                          "Copies a drawable's pixels to or from a file.",
                          "Quillmoor tests", "Quillmoor tests", "2026",
                          NULL, NULL, GIMP_PLUGIN,
                          G_N_ELEMENTS (pixel_args), G_N_ELEMENTS (pixel_rets),
                          pixel_args, pixel_rets);
  gimp_install_procedure ("quillmoor-test-call",
                          "Call a procedure with raw arguments (tests only)",
                          "Calls a procedure with exactly the given arguments.",
                          "Quillmoor tests", "Quillmoor tests", "2026",
                          NULL, NULL, GIMP_PLUGIN,
                          G_N_ELEMENTS (args), G_N_ELEMENTS (rets), args, rets);
}

static void
pixels (gint n_params, const GimpParam *param, gint *nreturn_vals,
        GimpParam **return_vals)
{
  static GimpParam values[4];
  GimpDrawable *drawable;
  GimpPixelRgn rgn;
  guchar *buf;
  gsize size;
  gboolean ok = FALSE;
  FILE *f;

  *nreturn_vals = 1;
  *return_vals = values;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
  if (n_params != 4 || ! param[3].data.d_string)
    return;
  drawable = gimp_drawable_get (param[1].data.d_drawable);
  if (! drawable)
    return;
  values[0].data.d_status = GIMP_PDB_EXECUTION_ERROR;
  size = (gsize) drawable->width * drawable->height * drawable->bpp;
  buf = g_malloc (size ? size : 1);
  if (param[2].data.d_int32 == 0)
    {
      gimp_pixel_rgn_init (&rgn, drawable, 0, 0, drawable->width,
                           drawable->height, FALSE, FALSE);
      gimp_pixel_rgn_get_rect (&rgn, buf, 0, 0, drawable->width, drawable->height);
      f = fopen (param[3].data.d_string, "wb");
      if (f)
        {
          ok = fwrite (buf, 1, size, f) == size;
          ok = (fclose (f) == 0) && ok;
        }
    }
  else
    {
      f = fopen (param[3].data.d_string, "rb");
      if (f)
        {
          ok = fread (buf, 1, size, f) == size && fgetc (f) == EOF;
          fclose (f);
        }
      if (ok)
        {
          gimp_pixel_rgn_init (&rgn, drawable, 0, 0, drawable->width,
                               drawable->height, TRUE, FALSE);
          gimp_pixel_rgn_set_rect (&rgn, buf, 0, 0, drawable->width, drawable->height);
          gimp_drawable_flush (drawable);
          gimp_drawable_update (drawable->drawable_id, 0, 0,
                                drawable->width, drawable->height);
        }
    }
  g_free (buf);
  if (ok)
    {
      *nreturn_vals = 4;
      values[0].data.d_status = GIMP_PDB_SUCCESS;
      values[1].type = GIMP_PDB_INT32;
      values[1].data.d_int32 = (gint32) drawable->bpp;
      values[2].type = GIMP_PDB_INT32;
      values[2].data.d_int32 = (gint32) drawable->width;
      values[3].type = GIMP_PDB_INT32;
      values[3].data.d_int32 = (gint32) drawable->height;
    }
  gimp_drawable_detach (drawable);
}

static void
run (const gchar *name, gint n_params, const GimpParam *param,
     gint *nreturn_vals, GimpParam **return_vals)
{
  static GimpParam values[4];
  static gchar *message = NULL;
  GimpParam *call_params;
  GimpParam *ret;
  const gchar *types;
  gint n_types, n_ret = 0, i;
  gint next_int = 0, next_float = 0, next_string = 0;

  if (strcmp (name, "quillmoor-test-pixels") == 0)
    {
      pixels (n_params, param, nreturn_vals, return_vals);
      return;
    }
  *nreturn_vals = 1;
  *return_vals = values;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_CALLING_ERROR;
  if (n_params != 9)
    return;

  types = param[2].data.d_string ? param[2].data.d_string : "";
  n_types = (gint) strlen (types);
  call_params = g_new0 (GimpParam, n_types > 0 ? n_types : 1);

  for (i = 0; i < n_types; i++)
    {
      gchar t = types[i];
      if (t == 'f')
        {
          if (next_float >= param[5].data.d_int32)
            goto bad;
          call_params[i].type = GIMP_PDB_FLOAT;
          call_params[i].data.d_float = param[6].data.d_floatarray[next_float++];
        }
      else if (t == 's')
        {
          if (next_string >= param[7].data.d_int32)
            goto bad;
          call_params[i].type = GIMP_PDB_STRING;
          call_params[i].data.d_string = param[8].data.d_stringarray[next_string++];
        }
      else
        {
          gint32 v;
          if (next_int >= param[3].data.d_int32)
            goto bad;
          v = param[4].data.d_int32array[next_int++];
          switch (t)
            {
            case 'i': call_params[i].type = GIMP_PDB_INT32; call_params[i].data.d_int32 = v; break;
            case 'I': call_params[i].type = GIMP_PDB_IMAGE; call_params[i].data.d_image = v; break;
            case 'L': call_params[i].type = GIMP_PDB_LAYER; call_params[i].data.d_layer = v; break;
            case 'D': call_params[i].type = GIMP_PDB_DRAWABLE; call_params[i].data.d_drawable = v; break;
            case 'C': call_params[i].type = GIMP_PDB_CHANNEL; call_params[i].data.d_channel = v; break;
            default: goto bad;
            }
        }
    }

  ret = gimp_run_procedure2 (param[1].data.d_string, &n_ret, n_types, call_params);

  g_free (message);
  message = g_strdup ((n_ret > 1 && ret[1].type == GIMP_PDB_STRING && ret[1].data.d_string)
                      ? ret[1].data.d_string : "");
  *nreturn_vals = 4;
  values[0].data.d_status = GIMP_PDB_SUCCESS;
  values[1].type = GIMP_PDB_INT32;
  values[1].data.d_int32 = n_ret > 0 ? (gint32) ret[0].data.d_status : -1;
  values[2].type = GIMP_PDB_INT32;
  values[2].data.d_int32 = n_ret;
  values[3].type = GIMP_PDB_STRING;
  values[3].data.d_string = message;
  gimp_destroy_params (ret, n_ret);
  g_free (call_params);
  return;

bad:
  g_free (call_params);
}
