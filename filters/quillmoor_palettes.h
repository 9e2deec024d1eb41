/* The named palettes a user can pick instead of setting twelve channels:
 * plain data, for every host. */
#ifndef QUILLMOOR_PALETTES_H
#define QUILLMOOR_PALETTES_H

#include <glib.h>

#include <vector>

#include "quillmoor/quillmoor_colors.h"
#include "quillmoor/quillmoor_palette.h"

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

/* The "From Image" button's texts, the same in every host's palette
 * dialog (N_()). */
extern const char *const from_image_label;
extern const char *const from_image_tooltip;

/* The pixels "From Image" takes a palette from: a region read row by row
 * on a grid of about a million of them, so that a photo-sized layer costs
 * little memory and time. */
class PaletteSample
{
public:
  PaletteSample (gint width, gint height);
  /* Only every step-th row is read, from the first. */
  gint step () const { return step_; }
  /* One row of the region: width pixels of bpp bytes (3 or 4) and the
   * selection's value of each (null: all selected); unselected pixels
   * count as transparent. */
  void add_row (const guchar *row, guint bpp, const guchar *mask);
  /* quillmoor_palette_from_pixels over the rows read. */
  bool palette (Quillmoor_Color palette[4]) const;

private:
  gint width_;
  gint step_ = 1;
  gint rows_ = 0;
  std::vector<guchar> grid_;
};

} // namespace qm

#endif
