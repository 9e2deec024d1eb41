/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The GIMP 3 plug-ins translate in the same text domain as the GIMP 2.10
 * ones, from catalogues in each plug-in folder's locale/. */
#ifndef QUILLMOOR_GIMP3_I18N_H
#define QUILLMOOR_GIMP3_I18N_H

#include <libintl.h>

#define GETTEXT_PACKAGE "gimp20-plugin-template"
#define _(String) dgettext (GETTEXT_PACKAGE, String)
#define N_(String) (String)

#endif
