/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "quillmoor_palettes.h"

#include "quillmoor_filters.h"

#include <algorithm>
#include <cmath>

namespace qm
{

/* A background and three pattern colours of each terrain, the darkest
 * third as in the default. */
const char *const from_image_label = N_("From _Image");
const char *const from_image_tooltip =
  N_("Set all four colors from the image: from what lies around the "
     "selection, nearer pixels counting more (the whole image without a "
     "selection, the selection itself when it covers everything).  The "
     "background becomes the most common color, the pattern colors go from "
     "the lightest to the darkest, and no two of the four are too alike to "
     "tell apart.");

// The first preset reads its numbers from the default palette, so the two cannot drift apart. Each
// row lists red, green and blue for the background and then the three pattern colours, all within
// 0 to 255, so palette_of can narrow them without loss.
const PalettePreset palette_presets[n_palette_presets] = {
  { N_("Woodland"),
    { palette[0].default_value, palette[1].default_value,
      palette[2].default_value, palette[3].default_value,
      palette[4].default_value, palette[5].default_value,
      palette[6].default_value, palette[7].default_value,
      palette[8].default_value, palette[9].default_value,
      palette[10].default_value, palette[11].default_value } },
  /* sand, pale dune, dry earth, shadowed rock */
  { N_("Desert"), { 200, 175, 130, 225, 205, 160, 160, 120, 80, 100, 75, 50 } },
  /* snow in shade, grey-blue ice, rock, dark conifer */
  { N_("Snow"), { 220, 222, 228, 165, 170, 178, 110, 116, 122, 48, 52, 58 } },
  /* concrete, pale stone, asphalt, soot */
  { N_("Urban"), { 125, 125, 120, 180, 180, 175, 85, 85, 88, 35, 35, 38 } },
  /* night sky over land, moonlit grey-blue, dusk blue, black-blue */
  { N_("Night"), { 30, 35, 50, 52, 60, 80, 70, 78, 95, 15, 18, 28 } },
};

const PalettePreset *
matching_preset (const gint32 *channels)
{
  for (const PalettePreset &p : palette_presets)
    {
      int c = 0;
      // The bound is tested first, so the scan never reads past the last channel. Only the low
      // byte counts: 358 & 0xff is 102 and matches a preset's 102.
      while (c < QUILLMOOR_COLOR_CHANNELS && (channels[c] & 0xff) == p.channels[c])
        ++c;
      if (c == QUILLMOOR_COLOR_CHANNELS)
        return &p;
    }
  return nullptr;
}

const PalettePreset *
matching_preset (const Palette &colors)
{
  gint32 channels[palette_channels];
  for (int i = 0; i < palette_channels; ++i)
    channels[i] = colors.channel (i);
  return matching_preset (channels);
}

Palette
palette_of (const PalettePreset &preset)
{
  Palette p {};
  for (int i = 0; i < palette_channels; ++i)
    p.set_channel (i, static_cast<guint8> (preset.channels[i]));
  return p;
}

PaletteSample::PaletteSample (gint width, gint height, const PaletteArea *area)
  : width_ (width), has_area_ (area != nullptr)
{
  // The step grows until the grid has at most 1048576 points. A 4000 x 3000 picture gives 3000000
  // points at step 2, 1333000 at step 3 and 750000 at step 4, where it stops. The 64-bit product
  // keeps large pictures from overflowing.
  while ((gint64) (width / step_) * (height / step_) > (1 << 20))
    ++step_;
  if (area)
    {
      area_ = *area;
      // A 200 x 100 area reaches 100 pixels out; a 20 x 10 one would reach 10 and is raised to
      // reach_floor.
      reach_ = std::max ((double) reach_floor, std::max (area->width, area->height) / 2.0);
    }
}

void
PaletteSample::add_row (const guchar *row, guint bpp, const guchar *mask)
{
  // The row's position comes from the count of rows added so far, so callers must add every
  // step-th row in order and skip none.
  const gint y = rows_ * step_;
  /* The distance from the area's rows. */
  const gint dy = ! has_area_ ? 0
                  : y < area_.y ? area_.y - y
                  : y >= area_.y + area_.height ? y - (area_.y + area_.height - 1)
                                                : 0;
  for (gint c = 0; c < width_; c += step_)
    {
      const guchar *p = row + (gsize) c * bpp;
      const guchar alpha = bpp == 4 ? p[3] : 255;
      if (! has_area_)
        {
          inside_.insert (inside_.end (), { p[0], p[1], p[2], alpha });
          continue;
        }
      // Zero inside the area's columns, else the distance to the nearest one: with x 10 and width
      // 5, columns 9 and 15 are both at distance 1.
      const gint dx = c < area_.x ? area_.x - c
                      : c >= area_.x + area_.width ? c - (area_.x + area_.width - 1)
                                                   : 0;
      // With a mask, an unselected pixel inside the area's rectangle has distance 0 and so counts
      // in full as surroundings.
      const bool selected = mask ? mask[c] != 0 : dx == 0 && dy == 0;
      double nearness = 0;
      if (! selected)
        nearness = std::max (0.0, 1.0 - std::hypot ((double) dx, (double) dy) / reach_);
      // With a reach of 100, a pixel 30 across and 40 down is 50 away, so an opaque one weighs
      // 128. Both vectors get an entry for each sampled pixel, a zero alpha standing for one left
      // out, so both keep the full grid's shape.
      const guchar around = (guchar) std::lround (alpha * nearness);
      around_.insert (around_.end (), { p[0], p[1], p[2], around });
      inside_.insert (inside_.end (), { p[0], p[1], p[2], selected ? alpha : guchar (0) });
    }
  ++rows_;
}

bool
PaletteSample::palette (Quillmoor_Color palette[4]) const
{
  // Rounded up to match add_row's loop: width 10 at step 4 samples columns 0, 4 and 8, which is 3.
  const gint grid_width = (width_ + step_ - 1) / step_;
  // The surroundings are tried first; the area's own pixels are used only when those yield no
  // palette.
  if (has_area_
      && quillmoor_palette_from_pixels (around_.data (), 4, grid_width, rows_, palette))
    return true;
  return quillmoor_palette_from_pixels (inside_.data (), 4, grid_width, rows_, palette) != 0;
}

} // namespace qm
