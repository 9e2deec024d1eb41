/* SPDX-License-Identifier: GPL-3.0-or-later */
/* What the hosts read from a description: each setting reaches the pattern
 * parameter or shading value it names, and Settings hold each setting as
 * its description's type says. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quillmoor_render.h"

namespace
{

// Stores known values in qm::Settings and checks what comes back through its getters and through
// shapes_of and look_of, which turn the settings into the pattern parameters and the shading
// values. Several tests walk qm::filters, so a filter added to that table is checked by them too.
// The tests build their own Settings and share nothing, so their order doesn't matter. The last
// one compares a freshly set up Quillmoor_Request with the shapes that the Grass defaults give.
TEST (Descriptions, EachSettingFeedsWhatItSays)
{
  for (const qm::FilterDescription *filter : qm::filters)
    {
      SCOPED_TRACE (filter->name);
      qm::Settings settings (*filter);
      /* A distinct value in every setting: 11, 12, ... */
      for (gint i = 0; i < filter->n_settings; ++i)
        settings.set (filter->settings[i], 11 + i);
      const Quillmoor_Shapes shapes = qm::shapes_of (settings);
      const qm::Look look = qm::look_of (settings);
      EXPECT_EQ (shapes.pattern, filter->pattern);
      for (gint i = 0; i < filter->n_settings; ++i)
        {
          const qm::Setting &s = filter->settings[i];
          SCOPED_TRACE (s.name);
          // The third setting, for example, must come out as 13. Because the values differ, two
          // settings wired to each other's fields show up, and integers this small are exact in
          // single precision, so plain equality holds.
          const double want = 11 + i;
          // A new kind of feed needs a case here, as a value without one is compared with nothing.
          switch (s.feeds)
            {
            case qm::Feeds::density:       EXPECT_EQ (shapes.density, want);   break;
            case qm::Feeds::length:        EXPECT_EQ (shapes.length, want);    break;
            case qm::Feeds::thickness:     EXPECT_EQ (shapes.thickness, want); break;
            case qm::Feeds::size:          EXPECT_EQ (shapes.size, want);      break;
            case qm::Feeds::bright_scale:  EXPECT_EQ (look.scale, want);       break;
            case qm::Feeds::bright_offset: EXPECT_EQ (look.offset, want);      break;
            }
        }
    }
}

TEST (Descriptions, SettingsStartFromTheDefaultsAndTheDefaultPalette)
{
  for (const qm::FilterDescription *filter : qm::filters)
    {
      SCOPED_TRACE (filter->name);
      qm::Settings settings (*filter);
      for (gint i = 0; i < filter->n_settings; ++i)
        {
          const qm::Setting &s = filter->settings[i];
          // A real setting is kept as a gfloat, so its default has to be narrowed the same way
          // first: 0.1 would read back as about 0.10000000149.
          EXPECT_EQ (settings.get (s), s.type == qm::Type::real
                                         ? (double) (gfloat) s.default_value
                                         : s.default_value) << s.name;
        }
      for (int i = 0; i < qm::palette_channels; ++i)
        EXPECT_EQ (settings.palette.channel (i), qm::palette[i].default_value);
      // Channels run red, green, blue within each colour, so channel 4 is colour 4 / 3 = 1 and
      // component 4 % 3 = 1, its green. The four picks touch each colour once.
      settings.palette.set_channel (0, 1);
      settings.palette.set_channel (4, 2);
      settings.palette.set_channel (8, 3);
      settings.palette.set_channel (9, 4);
      const qm::Look look = qm::look_of (settings);
      EXPECT_EQ (look.palette[0].red, 1);
      EXPECT_EQ (look.palette[1].green, 2);
      EXPECT_EQ (look.palette[2].blue, 3);
      EXPECT_EQ (look.palette[3].red, 4);
    }
}

TEST (Descriptions, SettingsHoldTheirDescriptionsTypes)
{
  /* Floats in single precision, integers truncated toward zero and held
   * within gint32, as the plug-ins' records hold them. */
  const qm::Setting &density = *qm::find_setting (qm::blob_filter, "density");
  const qm::Setting &offset = *qm::find_setting (qm::blob_filter, "bright-offset");
  const struct
  {
    const qm::Setting *setting;
    double             value;
    // What get must return after value was set. Doubles beyond the float range become infinity,
    // integers beyond gint32 stop at its nearer end, and NaN, which has no integer value, becomes
    // 0.
    double             held;
  } cases[] = {
    { &offset, 0.1, (double) 0.1f },
    { &offset, 1e300, std::numeric_limits<double>::infinity () },
    { &density, -7.9, -7 },
    { &density, 7.9, 7 },
    { &density, 1e12, G_MAXINT32 },
    { &density, -1e12, G_MININT32 },
    { &density, std::nan (""), 0 },
  };
  for (const auto &c : cases)
    {
      qm::Settings settings (qm::blob_filter);
      settings.set (*c.setting, c.value);
      EXPECT_EQ (settings.get (*c.setting), c.held) << c.setting->name << " " << c.value;
    }
}

TEST (Descriptions, FoundByName)
{
  EXPECT_EQ (qm::find_filter ("sprawl"), &qm::sprawl_filter);
  // Names are matched with their case.
  EXPECT_EQ (qm::find_filter ("Sprawl"), nullptr);
  EXPECT_EQ (qm::find_setting (qm::grass_filter, "size"), nullptr);
  EXPECT_EQ (qm::find_setting (qm::grass_filter, "width"), &qm::grass_filter.settings[1]);

  qm::Settings settings (qm::grass_filter);
  double v = -1;
  EXPECT_TRUE (settings.set ("width", 9.5));
  EXPECT_TRUE (settings.get ("width", &v));
  // The width is an integer setting, so 9.5 was cut to 9.
  EXPECT_EQ (v, 9);
  EXPECT_FALSE (settings.set ("size", 4));
  EXPECT_FALSE (settings.get ("size", &v));
  // A failed get leaves the caller's variable alone.
  EXPECT_EQ (v, 9);
  EXPECT_EQ (qm::shapes_of (settings).size, 0);
}

TEST (Descriptions, OnlyABlobWithoutAStampPaintsNothing)
{
  for (const qm::FilterDescription *filter : qm::filters)
    {
      qm::Settings settings (*filter);
      EXPECT_EQ (qm::why_nothing_paints (settings), nullptr) << filter->name;
      settings.set ("size", 0);
      // Setting by name does nothing but return false where a filter has no such setting, so the
      // loop needs no special case.
      EXPECT_EQ (qm::why_nothing_paints (settings) != nullptr, filter == &qm::blob_filter)
        << filter->name;
    }
}

} // namespace

/* A request set up with its defaults paints what the Grass filter does
 * with its own: the defaults are said once, in the filter's description. */
TEST (Descriptions, RequestDefaultsAreGrasssDefaults)
{
  // Left uninitialised on purpose: the values compared below can only come from
  // quillmoor_request_init.
  Quillmoor_Request request;
  quillmoor_request_init (&request);
  const Quillmoor_Shapes want = qm::shapes_of (qm::Settings (qm::grass_filter));
  EXPECT_EQ (request.shapes.pattern, want.pattern);
  EXPECT_EQ (request.shapes.density, want.density);
  EXPECT_EQ (request.shapes.length, want.length);
  EXPECT_EQ (request.shapes.thickness, want.thickness);
}
