/* What each camouflage filter is, as data: its settings with their argument
 * names, ranges, defaults and dialog rows, and how they make its shapes. */
#ifndef QUILLMOOR_GIMP3_DESCRIPTION_H
#define QUILLMOOR_GIMP3_DESCRIPTION_H

#include <cstddef>

#include "quillmoor.h"

namespace qm3
{

/* What a setting is for: a change of a shape setting paints a new pattern,
 * one of a shading setting only shades the pattern again. */
enum class Role { density, size, length, thickness, bright_scale, bright_offset };

struct Setting
{
  const char *name;          /* the argument's canonical name */
  const char *label;         /* dialog row label, untranslated */
  const char *tooltip;
  Role        role;
  bool        is_float;
  double      lower, upper;  /* accepted values */
  double      value;         /* default */
  double      slider_lower, slider_upper;  /* the slider's own range */
  double      step, page;
  int         digits;
  bool        follows_image; /* slider reaches further on larger images */
};

struct Description
{
  const char       *procedure;     /* "Quillmoor-Grass" */
  const char       *executable;    /* "quillmoor-grass" */
  const char       *menu_label;
  const char       *blurb;
  const char       *help;
  const char       *title;         /* dialog */
  const char       *frame_title;
  const char       *progress_text;
  Quillmoor_Pattern pattern;
  const Setting    *settings;
  std::size_t       n_settings;
};

extern const Description grass, sprawl, blob;

/* The shapes a filter paints for the given setting values (one per
 * setting, in table order). */
Quillmoor_Shapes shapes_of (const Description &d, const double *values);

} // namespace qm3

#endif
