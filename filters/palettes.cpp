#include "quillmoor_palettes.h"

#include "quillmoor_filters.h"

namespace qm
{

/* A background and three pattern colours of each terrain, the darkest
 * third as in the default. */
const char *const from_image_label = N_("From _Image");
const char *const from_image_tooltip =
  N_("Set all four colors from the image: the background to its most common "
     "color, the pattern colors from the lightest to the darkest.  Only the "
     "selection counts when there is one.");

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
      while (c < QUILLMOOR_COLOR_CHANNELS && (channels[c] & 0xff) == p.channels[c])
        ++c;
      if (c == QUILLMOOR_COLOR_CHANNELS)
        return &p;
    }
  return nullptr;
}

PaletteSample::PaletteSample (gint width, gint height) : width_ (width)
{
  while ((gint64) (width / step_) * (height / step_) > (1 << 20))
    ++step_;
}

void
PaletteSample::add_row (const guchar *row, guint bpp, const guchar *mask)
{
  for (gint c = 0; c < width_; c += step_)
    {
      const guchar *p = row + (gsize) c * bpp;
      const guchar alpha = mask && mask[c] == 0 ? 0 : bpp == 4 ? p[3] : 255;
      grid_.insert (grid_.end (), { p[0], p[1], p[2], alpha });
    }
  ++rows_;
}

bool
PaletteSample::palette (Quillmoor_Color palette[4]) const
{
  return quillmoor_palette_from_pixels (grid_.data (), 4, (width_ + step_ - 1) / step_,
                                        rows_, palette);
}

} // namespace qm
