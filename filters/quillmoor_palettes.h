/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The named palettes a user can pick instead of setting twelve channels:
 * plain data, for every host. */
#ifndef QUILLMOOR_PALETTES_H
#define QUILLMOOR_PALETTES_H

#include <glib.h>

#include <vector>

#include "quillmoor/quillmoor_colors.h"
#include "quillmoor/quillmoor_palette.h"
#include "quillmoor_filters.h"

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
/* The preset whose colours colors are, or null. */
const PalettePreset *matching_preset (const Palette &colors);
/* A preset's colours. */
Palette palette_of (const PalettePreset &preset);

/* The "From Image" button's texts, the same in every host's palette
 * dialog (N_()). */
extern const char *const from_image_label;
extern const char *const from_image_tooltip;

/* The one rule by which every host takes a palette from a picture (From
 * Image, quillmoor-render --palette-from): the camouflage is to blend into
 * what lies around the area it paints.  So with an area (the selection,
 * --region), the pixels outside it count, those nearer it more: in full
 * next to it, less and less out to half its longer side (at least
 * reach_floor pixels), not at all beyond.  Only when nothing lies around it
 * (it covers the picture) do its own pixels count.  Without an area, the
 * whole picture counts alike.  Transparent pixels never count. */
struct PaletteArea
{
  gint x, y, width, height;
};

class PaletteSample
{
public:
  static constexpr gint reach_floor = 32;
  /* A picture of width x height, read on a grid of about a million
   * pixels; area, in its coordinates, may be null. */
  PaletteSample (gint width, gint height, const PaletteArea *area);
  /* Only every step-th row is read, from the first. */
  gint step () const { return step_; }
  /* The next row read (0, step, 2 step...): width pixels of bpp bytes (3
   * or 4), and the selection's value of each (null: the area is the
   * selection). */
  void add_row (const guchar *row, guint bpp, const guchar *mask);
  /* The palette of the rows read, by the rule above. */
  bool palette (Quillmoor_Color palette[4]) const;

private:
  gint width_;
  gint step_ = 1;
  gint rows_ = 0;
  bool has_area_;
  PaletteArea area_ {};
  double reach_ = 0;
  std::vector<guchar> around_;  /* alpha: how much each pixel counts */
  std::vector<guchar> inside_;
};

} // namespace qm

#endif
