/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The pattern a host keeps between renders: what its key tells apart, and
 * the hand-over of a pattern painted on a thread of its own. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "preview_cache.h"

namespace
{

qm::PatternKey
key_of (const qm::Settings &vals, gint64 seed = 5,
        bool tile = false, gint pixel = 1, gint width = 64, gint height = 48)
{
  return qm::pattern_key (vals, seed, tile, pixel, width, height);
}

/* Each setting that shapes the pattern, and each of seed, tiling, pixel
 * size and region size, asks for a new pattern; the shading's settings and
 * the colours do not. */
TEST (PatternKey, TellsPatternChangesFromShadingChanges)
{
  for (const qm::FilterDescription *filter : qm::filters)
    {
      qm::Settings vals (*filter);
      const qm::PatternKey base = key_of (vals);
      for (int i = 0; i < filter->n_settings; ++i)
        {
          const qm::Setting &s = filter->settings[i];
          qm::Settings changed = vals;
          changed.set (s, vals.get (s) + 2);
          const bool shading = s.feeds == qm::Feeds::bright_scale
                               || s.feeds == qm::Feeds::bright_offset;
          EXPECT_EQ (key_of (changed) == base, shading)
            << filter->name << " " << s.name;
        }
      qm::Settings recoloured = vals;
      recoloured.palette.colors[0].red ^= 0xff;
      EXPECT_EQ (key_of (recoloured), base) << filter->name;

      EXPECT_NE (key_of (vals, 6), base);
      EXPECT_NE (key_of (vals, -1), base);
      EXPECT_NE (key_of (vals, 5, true), base);
      EXPECT_NE (key_of (vals, 5, false, 2), base);
      EXPECT_NE (key_of (vals, 5, false, 1, 65), base);
      EXPECT_NE (key_of (vals, 5, false, 1, 64, 47), base);
    }
  const qm::Settings grass (qm::grass_filter), blob (qm::blob_filter);
  EXPECT_NE (key_of (grass), key_of (blob));
}

std::unique_ptr<qm::Render>
render_of (const qm::Settings &vals, guint seed)
{
  auto r = std::make_unique<qm::Render> (vals, 64, 48);
  r->set_seed (seed);
  return r;
}

/* A paint behind the host keeps exactly the pattern the host would paint
 * itself, on one thread or several, shading with the statistics handed in. */
TEST (Handover, KeepsThePatternAPlainPaintGives)
{
  for (const qm::FilterDescription *filter : qm::filters)
    for (gint processors : { 1, 3 })
      {
        qm::Settings vals (*filter);
        const qm::PatternKey key = key_of (vals, 9);
        auto plain = render_of (vals, 9);
        ASSERT_TRUE (plain->paint_pattern (nullptr));

        qm::KeptPattern kept;
        Quillmoor_ImageStats stats {};
        stats.mean = 77.5f;
        stats.count = 3;
        auto paint = qm::start_paint (render_of (vals, 9), key, processors);
        ASSERT_EQ (qm::hand_over (std::move (paint), key, kept, stats), qm::Handover::kept);
        ASSERT_TRUE (kept.holds (key));
        ASSERT_NE (kept.render, nullptr);
        EXPECT_EQ (std::memcmp (kept.render->pattern (), plain->pattern (), 64 * 48), 0)
          << filter->name << " on " << processors;
        EXPECT_EQ (kept.render->stats ().mean, 77.5f);
      }
}

/* A stopped paint keeps nothing; one the settings have left while they
 * went back to the kept pattern leaves that pattern in place; a paint that
 * fails is kept as a failure, so the host does not paint it again. */
TEST (Handover, StoppedSupersededAndFailed)
{
  qm::Settings vals (qm::sprawl_filter);
  const qm::PatternKey first = key_of (vals, 1);
  const qm::PatternKey second = key_of (vals, 2);
  const Quillmoor_ImageStats stats {};

  qm::KeptPattern kept;
  auto stopped = qm::start_paint (render_of (vals, 1), first, 1,
                                  std::chrono::milliseconds (60000));
  stopped->stop ();
  EXPECT_EQ (qm::hand_over (std::move (stopped), first, kept, stats),
             qm::Handover::stopped);
  EXPECT_FALSE (kept.has_key);

  ASSERT_EQ (qm::hand_over (qm::start_paint (render_of (vals, 1), first, 1),
                            first, kept, stats),
             qm::Handover::kept);
  const qm::Render *shown = kept.render.get ();
  EXPECT_EQ (qm::hand_over (qm::start_paint (render_of (vals, 2), second, 1),
                            first, kept, stats),
             qm::Handover::superseded);
  EXPECT_TRUE (kept.holds (first));
  EXPECT_EQ (kept.render.get (), shown);

  /* Asked for by now: the new pattern replaces the kept one. */
  EXPECT_EQ (qm::hand_over (qm::start_paint (render_of (vals, 2), second, 1),
                            second, kept, stats),
             qm::Handover::kept);
  EXPECT_TRUE (kept.holds (second));

  qm::Settings nothing (qm::blob_filter);
  nothing.set (*qm::find_setting (qm::blob_filter, "size"), 0);
  const qm::PatternKey failing = key_of (nothing);
  EXPECT_EQ (qm::hand_over (qm::start_paint (render_of (nothing, 5), failing, 1),
                            failing, kept, stats),
             qm::Handover::kept);
  EXPECT_TRUE (kept.holds (failing));
  EXPECT_EQ (kept.render, nullptr);
}

} // namespace
