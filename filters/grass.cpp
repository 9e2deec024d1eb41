/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Grass: narrow V-shaped blades of thick strokes in three colours. */
#include "quillmoor_filters.h"

namespace qm
{

namespace
{

// Declares the grass filter as constant data: a table of five settings and a description that
// carries the table with the filter's names, texts and pattern. Each of the three integer settings
// says through feeds which value of the shapes it supplies, while the two brightness settings come
// from shared helpers that take only a default, a row and a range. The dialog's range is narrower
// than the accepted one: a length of 500 is valid, though the dialog's range ends at 200.
constexpr Setting settings[] = {
  { .type = Type::integer,
    .arg_name = "Length", .arg_blurb = "grass_length",
    .name = "length",
    .summary = "Length of each stroke of a blade in pixels",
    .default_value = 30,
    .dialog = { .row = 1, .range = { 2, 200 }, .step = 1, .page = 10, .digits = 0 },
    .accepted = { 1, 1000 },
    .label = N_("Length:"), .tooltip = N_("Length of the Grass (pixels)"),
    .feeds = Feeds::length },
  { .type = Type::integer,
    .arg_name = "Width", .arg_blurb = "grass_thickness",
    .name = "width",
    .summary = "Thickness of the strokes in pixels",
    .default_value = 3,
    .dialog = { .row = 2, .range = { 1, 100 }, .step = 1, .page = 10, .digits = 0 },
    .accepted = { 1, 1000 },
    .label = N_("Width:"), .tooltip = N_("Width of the Grass (pixels)"),
    .feeds = Feeds::thickness },
  { .type = Type::integer,
    .arg_name = "Density", .arg_blurb = "grass_density",
    .name = "density",
    .summary = "Density factor of the shape count",
    .default_value = 20,
    /* Density first: the rows do not follow the arguments' order. */
    .dialog = { .row = 0, .range = { 1, 100 }, .step = 1, .page = 10, .digits = 0 },
    .accepted = { 0, 1000 },
    .label = N_("Density:"), .tooltip = N_("Density of the Grass"),
    .feeds = Feeds::density },
  bright_scale_setting (
    { .default_value = 1.0, .row = 3, .range = { 0, 5 } }),
  bright_offset_setting (
    { .default_value = 0.0, .row = 4, .range = { -1, 1 } }),
};

// Evaluated while compiling, so a table that settings_sound turns down stops the build rather than
// showing up when the filter runs.
static_assert (settings_sound (settings), "the Grass settings are sound");

} // namespace

// The count is taken from the array itself, so a setting added to the table needs no second edit
// here. Texts in N_ are only marked for translation and stay English in this record. The
// initialisers must keep the order in which the members are declared, or the build fails.
const FilterDescription grass_filter = {
  .name = "grass",
  .procedure = "Quillmoor_Grass",
  .program = "Quillmoor-Grass",
  .help_domain = "quillmoor-grass-help",
  /* TRANSLATORS: in GIMP's menus (catalogue Quillmoor-Grass) */
  .menu_label = N_("Grass"),
  /* TRANSLATORS: in GIMP's menus (catalogue Quillmoor-Grass) */
  .blurb = N_("Paints a camouflage of grass blades over the selection, "
              "with the picture's light and shadow showing through."),
  .help = N_("Draws grass blades, V-shaped pairs of thick strokes in the "
             "three pattern colors, over the background color, then shades "
             "each pixel by the brightness of the picture beneath it, "
             "relative to the selection's mean brightness.  Length: length "
             "of each stroke in pixels.  Width: thickness of the strokes in "
             "pixels.  Density: how many blades cover the same area."),
  .settings_key = "quillmoor_grass",
  .ui_key = "quillmoor_grass_ui",
  .progress_text = N_("Quillmoor: Grass..."),
  .dialog_title = N_("Quillmoor: Grass Camouflage Filter"),
  .frame_title = N_("Grass Parameters"),
  .table_rows = 4,
  .pattern = QUILLMOOR_GRASS,
  .settings = settings,
  .n_settings = G_N_ELEMENTS (settings),
};

} // namespace qm
