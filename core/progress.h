/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The one rule of how often the core reports progress. */
#ifndef QUILLMOOR_PROGRESS_H
#define QUILLMOOR_PROGRESS_H

#include "quillmoor/quillmoor.h"

namespace qm
{

/* How often a generator drawing number items, or a shading pass over
 * number pixels, reports progress: before every item (pixel) whose index
 * is a multiple of this. */
inline gint
progress_interval (gint number)
{
  return number > 80 ? number / 20 : 2;
}

/* A generator's progress: the C API's plain callback, or a request's with
 * its user data; empty for none. */
class Progress
{
public:
  Progress () = default;
  /* Implicit: the C entry points hand theirs on as they are. */
  Progress (Quillmoor_Progress plain) : plain_ (plain) {}
  Progress (void (*report) (gdouble, gpointer), gpointer data)
    : report_ (report), data_ (data)
  {
  }

  explicit operator bool () const { return plain_ != NULL || report_ != NULL; }

  void
  operator() (gdouble fraction) const
  {
    if (report_ != NULL)
      report_ (fraction, data_);
    else if (plain_ != NULL)
      plain_ (fraction);
  }

private:
  Quillmoor_Progress plain_ = NULL;
  void (*report_) (gdouble, gpointer) = NULL;
  gpointer data_ = NULL;
};

} /* namespace qm */

#endif /* QUILLMOOR_PROGRESS_H */
