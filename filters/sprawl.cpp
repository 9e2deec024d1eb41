/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Sprawl: ragged, elongated patches in three colours. */
#include "quillmoor_filters.h"

namespace qm
{

namespace
{

// Describes the Sprawl filter as constant data: a table of four settings and the description that
// points to it. Render works from such a description; look_of walks the settings and picks the
// brightness scale and offset by their feeds value, so a setting's place in the table does not
// matter to it. The dialog ranges of density and size are narrower than the accepted ones: a size
// of 300 is accepted, though the dialog's range ends at 100.
constexpr Setting settings[] = {
  { .type = Type::integer,
    .arg_name = "Density", .arg_blurb = "Density of Sprawls",
    .name = "density",
    .summary = "Density factor of the shape count",
    .default_value = 40,
    .dialog = { .row = 0, .range = { 20, 500 }, .step = 1, .page = 10, .digits = 0 },
    .accepted = { 0, 1000 },
    .label = N_("Density:"), .tooltip = N_("Density of Sprawls"),
    .feeds = Feeds::density },
  { .type = Type::integer,
    .arg_name = "Size", .arg_blurb = "Size of Sprawl",
    .name = "size",
    .summary = "Side of a shape's square stamp in pixels",
    .default_value = 50,
    .dialog = { .row = 1, .range = { 5, 100 }, .step = 1, .page = 10, .digits = 0 },
    .accepted = { 1, 1000 },
    .label = N_("Size:"), .tooltip = N_("Size of each Sprawl"),
    .feeds = Feeds::size },
  bright_scale_setting (
    { .default_value = 0.5, .row = 2, .range = { 0, 1 } }),
  bright_offset_setting (
    { .default_value = 0.0, .row = 3, .range = { 0, 1 } }),
};

// Evaluated while compiling, so a table that settings_sound rejects stops the build; this needs
// the array to stay constexpr.
static_assert (settings_sound (settings), "the Sprawl settings are sound");

} // namespace

// Designated initializers must keep the order in which the struct declares its members. N_ only
// marks a string for the catalogue; it is translated where it is used. n_settings follows the
// array's length, so an added setting is counted without an edit here.
const FilterDescription sprawl_filter = {
  .name = "sprawl",
  .procedure = "Quillmoor_Sprawl",
  .program = "Quillmoor-Sprawl",
  .help_domain = "quillmoor-sprawl-help",
  /* TRANSLATORS: in GIMP's menus (catalogue Quillmoor-Sprawl) */
  .menu_label = N_("Sprawl"),
  /* TRANSLATORS: in GIMP's menus (catalogue Quillmoor-Sprawl) */
  .blurb = N_("Paints a camouflage of ragged, elongated patches over the "
              "selection, with the picture's light and shadow showing "
              "through."),
  .help = N_("Draws sprawls, ragged elongated patches in the three pattern "
             "colors, over the background color, then shades each pixel by "
             "the brightness of the picture beneath it, relative to the "
             "selection's mean brightness.  Density: how many sprawls cover "
             "the same area.  Size: side of each sprawl's square stamp in "
             "pixels; stamps are drawn at least 40 pixels wide, and smaller "
             "sizes ask for more sprawls."),
  .settings_key = "quillmoor_sprawl",
  .ui_key = "quillmoor_sprawl_ui",
  .progress_text = N_("Quillmoor: Sprawl..."),
  .dialog_title = N_("Quillmoor: Sprawl Camouflage Filter"),
  .frame_title = N_("Sprawl Parameters"),
  .table_rows = 3,
  .pattern = QUILLMOOR_SPRAWL,
  .settings = settings,
  .n_settings = G_N_ELEMENTS (settings),
};

} // namespace qm
