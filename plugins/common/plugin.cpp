/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "plugin.h"

#include <cstring>

#include "i18n.h"

namespace qm
{

static GimpParam values[2];

Reply::Reply (gint *nreturn_vals, GimpParam **return_vals) : n_ (nreturn_vals)
{
  *nreturn_vals = 1;
  *return_vals = values;
  values[0].type = GIMP_PDB_STATUS;
  values[0].data.d_status = GIMP_PDB_SUCCESS;
}

void
Reply::status (GimpPDBStatusType status)
{
  values[0].data.d_status = status;
}

void
Reply::error (GimpPDBStatusType status, const gchar *message)
{
  /* GIMP reads the values after run has returned: keep the text. */
  static GPtr<gchar> text;
  text.reset (g_strdup (message));
  values[0].data.d_status = status;
  values[1].type = GIMP_PDB_STRING;
  values[1].data.d_string = text.get ();
  *n_ = 2;
}

void
bind_text_domain ()
{
  bindtextdomain (GETTEXT_PACKAGE, QUILLMOOR_LOCALEDIR);
  bind_textdomain_codeset (GETTEXT_PACKAGE, "UTF-8");
  textdomain (GETTEXT_PACKAGE);
}

void
register_domains (const gchar *program, const gchar *help_domain,
                  const gchar *datadir)
{
  gimp_plugin_domain_register (program, QUILLMOOR_LOCALEDIR);

  GPtr<gchar> help_path (g_build_filename (datadir, "help", nullptr));
  GPtr<gchar> help_uri (g_filename_to_uri (help_path.get (), nullptr, nullptr));
  if (help_uri)
    gimp_plugin_help_register (help_domain, help_uri.get ());
}

DrawablePtr
open_drawable (gint32 drawable_id)
{
  if (! gimp_item_is_valid (drawable_id) || ! gimp_item_is_drawable (drawable_id))
    return nullptr;
  return DrawablePtr (gimp_drawable_get (drawable_id));
}

bool
read_record (const gchar *key, void *record, gsize size)
{
  /* An absent key is the ordinary first-use case: keep the host from
   * reporting the failed lookup as an error of its own. */
  gimp_plugin_set_pdb_error_handler (GIMP_PDB_ERROR_HANDLER_PLUGIN);

  /* One call brings the stored size with the bytes, so the size that is
   * checked is the size of the bytes copied; libgimp's own reader copies
   * whatever is stored into the caller's record. */
  gint n_values = 0;
  GimpParam *got = gimp_run_procedure ("gimp-procedural-db-get-data",
                                       &n_values,
                                       GIMP_PDB_STRING, key,
                                       GIMP_PDB_END);
  bool ok = (n_values >= 3
             && got[0].data.d_status == GIMP_PDB_SUCCESS
             && got[1].data.d_int32 == (gint32) size
             && got[2].data.d_int8array != nullptr);
  if (ok)
    std::memcpy (record, got[2].data.d_int8array, size);
  gimp_destroy_params (got, n_values);

  gimp_plugin_set_pdb_error_handler (GIMP_PDB_ERROR_HANDLER_INTERNAL);
  return ok;
}

void
store_record (const gchar *key, const void *record, gsize size)
{
  gimp_procedural_db_set_data (key, record, size);
}

void
write_shadow (GimpDrawable *drawable, const guchar *buffer, gint x, gint y,
              gint width, gint height)
{
  const gint tw = (gint) gimp_tile_width (), th = (gint) gimp_tile_height ();
  const gsize bpp = drawable->bpp;
  const gint x_end = x + width, y_end = y + height;
  for (gint row = y / th; row * th < y_end; row++)
    for (gint col = x / tw; col * tw < x_end; col++)
      {
        GimpTile *tile = gimp_drawable_get_tile (drawable, TRUE, row, col);
        const gint tx = col * tw, ty = row * th;
        const gint x0 = MAX (tx, x), y0 = MAX (ty, y);
        const gint x1 = MIN (tx + (gint) tile->ewidth, x_end);
        const gint y1 = MIN (ty + (gint) tile->eheight, y_end);
        /* A tile partly outside keeps what it holds there. */
        if (x0 == tx && y0 == ty && x1 == tx + (gint) tile->ewidth
            && y1 == ty + (gint) tile->eheight)
          gimp_tile_ref_zero (tile);
        else
          gimp_tile_ref (tile);
        for (gint r = y0; r < y1; r++)
          std::memcpy (tile->data + ((gsize) (r - ty) * tile->ewidth
                                     + (gsize) (x0 - tx)) * bpp,
                       buffer + ((gsize) (r - y) * (gsize) width
                                 + (gsize) (x0 - x)) * bpp,
                       (gsize) (x1 - x0) * bpp);
        gimp_tile_unref (tile, TRUE);
      }
}

} // namespace qm
