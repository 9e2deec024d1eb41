/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "messages.h"

namespace qm
{

namespace messages
{

// Holds the texts shown when a filter refuses or fails, as constant pointers to string literals.
// N_ leaves each string as it is, so a host has to look it up with gettext when showing it. The
// header's extern declarations give these const pointers external linkage; without them each would
// be private to this source.
const char *const no_memory =
  N_("Error: A problem has been encountered within this plugin.  "
     "The problem was probably due to an error in memory allocation.");
const char *const unsupported_layer =
  N_("Quillmoor filters paint on RGB and RGBA layers only.");
const char *const one_layer =
  N_("Quillmoor filters paint on one layer at a time.");
const char *const layer_group =
  N_("Quillmoor filters cannot paint on a layer group; choose one of its "
     "layers.");
const char *const locked_pixels =
  N_("Quillmoor filters cannot paint on locked pixels: unlock the layer, or "
     "the group it is in.");
const char *const off_layer =
  N_("The selection does not touch the layer.");
// Serves as a printf format, so a translation must keep its single %s.
const char *const refused_pixels =
  /* TRANSLATORS: %s is GIMP's own reason. */
  N_("GIMP did not accept the painted pixels: %s");
const char *const no_browser =
  N_("No web browser is installed to show the help pages.");
const char *const no_browser_hint =
  N_("GIMP opens its help pages in the desktop's web browser. Install one, "
     "for example with \"sudo apt-get install firefox-esr\", then press Help "
     "again.");
const char *const help_title = N_("Quillmoor Help");

} // namespace messages

} // namespace qm
