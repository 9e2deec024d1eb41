/* The named palettes a user can pick instead of setting twelve channels:
 * plain data, for every host. */
#ifndef QUILLMOOR_PALETTES_H
#define QUILLMOOR_PALETTES_H

#include <glib.h>

#include "quillmoor_colors.h"

#ifndef N_
#define N_(String) (String)
#endif

namespace qm
{

struct PalettePreset
{
  const char *name;                           /* N_() */
  gint32 channels[QUILLMOOR_COLOR_CHANNELS];  /* background, colours 1 to 3 */
};

/* Woodland, the default palette, first. */
constexpr int n_palette_presets = 5;
extern const PalettePreset palette_presets[n_palette_presets];

/* The preset whose colours twelve channels paint (the low eight bits of
 * each, as the filters take them), or null. */
const PalettePreset *matching_preset (const gint32 *channels);

} // namespace qm

#endif
