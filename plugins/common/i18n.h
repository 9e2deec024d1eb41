/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Every visible text is translated in one text domain, made current by run. */
#ifndef QUILLMOOR_I18N_H
#define QUILLMOOR_I18N_H

#include <libintl.h>

#define GETTEXT_PACKAGE "gimp20-plugin-template"
#define _(String) gettext (String)
#define N_(String) (String)

#endif
