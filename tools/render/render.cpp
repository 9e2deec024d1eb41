/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "render.h"

#include <algorithm>
#include <memory>

#include "quillmoor_render.h"
#include "quillmoor/quillmoor_request.h"

namespace qmr
{

Settings
default_settings (const qm::FilterDescription &filter)
{
  return Settings { qm::Settings (filter) };
}

namespace
{

/* What a plug-in whose clock reads seed paints over width x height. */
std::unique_ptr<qm::Render>
render_of (const Settings &settings, guint seed, bool tile, gint width,
           gint height)
{
  auto render = std::make_unique<qm::Render> (settings.values, width, height);
  render->set_seed (seed);
  if (tile)
    render->paint_as_tile ();
  render->set_pixel (settings.pixel);
  return render;
}

} // namespace

bool
render_pattern (const Settings &settings, guint seed, bool tile,
                guchar *pixels, guint bpp, gint width, gint height,
                Quillmoor_Progress progress, const RowReader &read,
                const gint *stop)
{
  if (bpp < 3 || width <= 0 || height <= 0)
    return false;

  const auto render = render_of (settings, seed, tile, width, height);
  if (stop)
    render->set_cancel (stop);
  /* Read in bands of about a megabyte; pixels all here already are one
   * band, with nothing to read.  Nothing is written: the pixels stay.  On
   * every processor: the pattern painted beside the reading and the
   * statistics, and sprawls and blobs built on several threads. */
  const gint band = read ? static_cast<gint> (std::max<gsize> (
                           1, (gsize (1) << 20) / (gsize (width) * bpp)))
                         : height;
  auto from = [&] (gint first, gint count, guchar *rows) {
    if (read)
      read (first, count, rows);
  };
  return qm::render_region (*render, pixels, bpp, qm::Bands { 0, band }, from,
                            qm::no_rows, progress,
                            quillmoor_processors ());
}

bool
paint_indices (const Settings &settings, guint seed, bool tile, gint width,
               gint height, Quillmoor_Progress progress,
               std::vector<guint8> *indices, Quillmoor_Color palette[4])
try
{
  if (width <= 0 || height <= 0)
    return false;
  const auto render = render_of (settings, seed, tile, width, height);
  render->set_processors (quillmoor_processors ());
  if (! render->paint_pattern (progress))
    return false;
  indices->assign (render->pattern (),
                   render->pattern () + static_cast<gsize> (width) * height);
  std::copy (render->look ().palette, render->look ().palette + 4, palette);
  return true;
}
catch (const std::bad_alloc &)
{
  return false;
}

} // namespace qmr
