/*
 * Holds the three filters as constant tables and turns a filter's setting values into the shapes
 * to paint. Each Description points at its own array of Setting rows, and a row's index is what
 * links a setting to its value. shapes_of walks the rows and lets each role choose the field its
 * value fills, so argument names play no part in it.
 */
#include "description.h"

#include "i18n3.h"

namespace qm3
{

namespace
{

/* Accepted values are the command line's; the sliders keep the ranges of
 * the GIMP 2.10 dialogs, the extents reaching further on large images. */
constexpr double max_density = 1000, max_extent = 1000, max_brightness = 100;

// The two shading rows that end each table, differing only in their defaults. Values from -100 to
// 100 are accepted, while the sliders cover 0 to 5 and -1 to 1.
#define QM3_BRIGHTNESS(scale, offset)                                         \
  { "bright-scale", N_("Brightness Scale Factor"), N_("Brightness Scale Factor"), \
    Role::bright_scale, true, -max_brightness, max_brightness, scale,         \
    0, 5, 0.01, 0.1, 2, false },                                              \
  { "bright-offset", N_("Brightness Offset"), N_("Brightness Offset"),        \
    Role::bright_offset, true, -max_brightness, max_brightness, offset,       \
    -1, 1, 0.01, 0.1, 2, false }

// Initialisers follow the member order of Setting: length accepts 1 to 1000, defaults to 30 and
// has a slider from 2 to 200, with step 1, page 10 and no decimals.
const Setting grass_settings[] = {
  { "density", N_("Density:"), N_("Density of the Grass"), Role::density,
    false, 0, max_density, 20, 1, 100, 1, 10, 0, false },
  { "length", N_("Length:"), N_("Length of the Grass (pixels)"), Role::length,
    false, 1, max_extent, 30, 2, 200, 1, 10, 0, true },
  { "width", N_("Width:"), N_("Width of the Grass (pixels)"), Role::thickness,
    false, 1, max_extent, 3, 1, 100, 1, 10, 0, true },
  QM3_BRIGHTNESS (1.0, 0.0),
};

const Setting sprawl_settings[] = {
  { "density", N_("Density:"), N_("Density of Sprawls"), Role::density,
    false, 0, max_density, 40, 1, 100, 1, 10, 0, false },
  { "size", N_("Size:"), N_("Size of each Sprawl"), Role::size,
    false, 1, max_extent, 50, 1, 100, 1, 10, 0, true },
  QM3_BRIGHTNESS (0.5, 0.0),
};

const Setting blob_settings[] = {
  { "density", N_("Density:"), N_("Density of Blobs"), Role::density,
    false, 0, max_density, 40, 1, 100, 1, 10, 0, false },
  { "size", N_("Size:"), N_("Size of each Blob"), Role::size,
    false, 1, max_extent, 40, 1, 100, 1, 10, 0, true },
  QM3_BRIGHTNESS (0.5, 0.1),
};

} // namespace

// A const object is local to its file by default; the extern declaration in the header makes these
// three visible elsewhere.
const Description grass = {
  "Quillmoor-Grass", "quillmoor-grass", N_("Grass"),
  N_("Paints grass camouflage over the selection"),
  N_("Paints narrow V-shaped blades in three colours over a background "
     "colour, shaded by the light and shadow of the picture underneath."),
  N_("Quillmoor: Grass Camouflage Filter"), N_("Grass Parameters"),
  N_("Quillmoor: Grass..."), QUILLMOOR_GRASS,
  grass_settings, G_N_ELEMENTS (grass_settings),
};

const Description sprawl = {
  "Quillmoor-Sprawl", "quillmoor-sprawl", N_("Sprawl"),
  N_("Paints sprawl camouflage over the selection"),
  N_("Paints elongated patches with ragged edges in three colours over a "
     "background colour, shaded by the light and shadow of the picture "
     "underneath."),
  N_("Quillmoor: Sprawl Camouflage Filter"), N_("Sprawl Parameters"),
  N_("Quillmoor: Sprawl..."), QUILLMOOR_SPRAWL,
  sprawl_settings, G_N_ELEMENTS (sprawl_settings),
};

const Description blob = {
  "Quillmoor-Blob", "quillmoor-blob", N_("Blob"),
  N_("Paints blob camouflage over the selection"),
  N_("Paints rounded irregular patches in three colours over a background "
     "colour, shaded by the light and shadow of the picture underneath."),
  N_("Quillmoor: Blob Camouflage Filter"), N_("Blob Parameters"),
  N_("Quillmoor: Blobs..."), QUILLMOOR_BLOB,
  blob_settings, G_N_ELEMENTS (blob_settings),
};

// Needs at least n_settings values. Grass with 20, 30, 3, 1.0 and 0.0 gives density 20, length 30,
// thickness 3 and size 0, as no row sets a size.
Quillmoor_Shapes
shapes_of (const Description &d, const double *values)
{
  Quillmoor_Shapes s = { d.pattern, 0, 0, 0, 0 };
  for (std::size_t i = 0; i < d.n_settings; ++i)
    {
      // Truncates towards zero, so 19.9 becomes 19. Shading values are converted too before being
      // dropped, so each value must be a number within gint.
      const gint v = static_cast<gint> (values[i]);
      switch (d.settings[i].role)
        {
        case Role::density:   s.density = v; break;
        case Role::size:      s.size = v; break;
        case Role::length:    s.length = v; break;
        case Role::thickness: s.thickness = v; break;
        default: break;
        }
    }
  return s;
}

} // namespace qm3
