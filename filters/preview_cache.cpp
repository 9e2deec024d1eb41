/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "preview_cache.h"

#include <thread>

namespace qm
{

// Paints a pattern on its own thread and passes the result to the cache. The host builds a key,
// start_paint runs the render under it, and hand_over waits for the end and decides whether the
// result replaces the kept one. Until finish returns the render is the thread's to use; stop
// reaches it through the atomic cancel flag.
PatternKey
pattern_key (const Settings &settings, gint64 seed, bool tileable, gint pixel, gint width,
             gint height)
{
  return { shapes_of (settings), seed, tileable, pixel, width, height };
}

bool
operator== (const PatternKey &a, const PatternKey &b)
{
  const Quillmoor_Shapes &x = a.shapes, &y = b.shapes;
  return x.pattern == y.pattern && x.density == y.density && x.size == y.size
         && x.length == y.length && x.thickness == y.thickness && a.seed == b.seed
         && a.tileable == b.tileable && a.pixel == b.pixel && a.width == b.width
         && a.height == b.height;
}

std::unique_ptr<Paint>
start_paint (std::unique_ptr<Render> render, const PatternKey &key, gint processors,
             std::chrono::milliseconds hold)
{
  auto paint = std::make_unique<Paint> ();
  paint->render = std::move (render);
  paint->render->set_processors (processors);
  paint->render->set_cancel (&paint->cancel);
  paint->key = key;
  // Moving the unique_ptr out does not move the Paint, so this pointer stays good for the thread.
  Paint *p = paint.get ();
  p->thread.start ([p, hold] (Quillmoor_Progress) {
    p->painted = p->render->paint_pattern (nullptr);
    const auto until = std::chrono::steady_clock::now () + hold;
    while (! p->stopped () && std::chrono::steady_clock::now () < until)
      std::this_thread::sleep_for (std::chrono::milliseconds (5));
  });
  return paint;
}

Handover
hand_over (std::unique_ptr<Paint> paint, const PatternKey &wanted, KeptPattern &kept,
           const Quillmoor_ImageStats &stats)
{
  paint->thread.finish ();
  if (paint->stopped ())
    return Handover::stopped;
  if (kept.holds (wanted) && paint->key != wanted)
    return Handover::superseded;
  // A failed paint keeps its key with a null render, so holds still answers true for it.
  kept.keep (paint->key, paint->painted ? std::move (paint->render) : nullptr);
  if (kept.render)
    kept.render->use_stats (stats);
  return Handover::kept;
}

} // namespace qm
