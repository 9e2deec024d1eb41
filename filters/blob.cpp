/* SPDX-License-Identifier: GPL-3.0-or-later */
/* Blob: rounded, irregular patches in three colours. */
#include "quillmoor_filters.h"

namespace qm
{

namespace
{

constexpr Setting settings[] = {
  { .type = Type::integer,
    .arg_name = "Density", .arg_blurb = "Density of Blobs",
    .name = "density",
    .summary = "Density factor of the shape count",
    .default_value = 40,
    .dialog = { .row = 0, .range = { 0, 100 }, .step = 1, .page = 10, .digits = 0 },
    .accepted = { 0, 1000 },
    .label = N_("Density:"), .tooltip = N_("Density of Blobs"),
    .feeds = Feeds::density },
  /* The dialog offers 0, which stored records and scripts may hold; no
   * stamp has no pixels, so nothing else accepts it. */
  { .type = Type::integer,
    .arg_name = "Size", .arg_blurb = "Size of Blob",
    .name = "size",
    .summary = "Side of a shape's square stamp in pixels",
    .default_value = 40,
    .dialog = { .row = 1, .range = { 0, 100 }, .step = 1, .page = 10, .digits = 0 },
    .accepted = { 1, 1000 },
    .label = N_("Size:"), .tooltip = N_("Size of each Blob"),
    .feeds = Feeds::size },
  bright_scale_setting (
    { .default_value = 0.5, .row = 2, .range = { 0, 1 } }),
  bright_offset_setting (
    { .default_value = 0.1, .row = 3, .range = { 0, 1 } }),
};

static_assert (settings_sound (settings), "the Blob settings are sound");

} // namespace

const FilterDescription blob_filter = {
  .name = "blob",
  .procedure = "Quillmoor_Blob",
  .program = "Quillmoor-Blob",
  .help_domain = "quillmoor-blob-help",
  /* TRANSLATORS: in GIMP's menus (catalogue Quillmoor-Blob) */
  .menu_label = N_("Blob"),
  /* TRANSLATORS: in GIMP's menus (catalogue Quillmoor-Blob) */
  .blurb = N_("Paints a camouflage of rounded, irregular blobs over the "
              "selection, with the picture's light and shadow showing "
              "through."),
  .help = N_("Draws blobs, rounded irregular patches in the three pattern "
             "colors, over the background color, then shades each pixel by "
             "the brightness of the picture beneath it, relative to the "
             "selection's mean brightness.  Density: how many blobs cover "
             "the same area.  Size: side of each blob's square stamp in "
             "pixels, at least 1."),
  .settings_key = "quillmoor_blob",
  .ui_key = "quillmoor_bolb_ui",  /* spelled as stored since the first release */
  .progress_text = N_("Quillmoor: Blobs..."),
  .dialog_title = N_("Quillmoor: Blob Camouflage Filter"),
  .frame_title = N_("Blob Parameters"),
  .table_rows = 3,
  .pattern = QUILLMOOR_BLOB,
  .settings = settings,
  .n_settings = G_N_ELEMENTS (settings),
};

} // namespace qm
