/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The words both GIMP fronts use when they refuse or fail, written once and
 * marked for translation; each host passes them through its own gettext. */
#ifndef QUILLMOOR_MESSAGES_H
#define QUILLMOOR_MESSAGES_H

#ifndef N_
#define N_(String) (String)
#endif

namespace qm
{

namespace messages
{

/* A render that could not get its memory (or had nothing to render). */
extern const char *const no_memory;
extern const char *const unsupported_layer;
extern const char *const one_layer;
extern const char *const layer_group;
extern const char *const locked_pixels;
extern const char *const off_layer;
/* printf format: %s is GIMP's own reason. */
extern const char *const refused_pixels;
extern const char *const no_browser;
extern const char *const no_browser_hint;
extern const char *const help_title;

} // namespace messages

} // namespace qm

#endif
