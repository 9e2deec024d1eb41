/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The number of threads the test process runs, for tests that check a
 * render leaves none behind. */
#ifndef QUILLMOOR_TEST_THREADS_RUNNING_H
#define QUILLMOOR_TEST_THREADS_RUNNING_H

#include <glib.h>

#include <dirent.h>

#include <thread>

namespace qt
{

/* The threads of this process.  Under an emulator its own threads come and
 * go at any time, so there the count says nothing and is taken as 0. */
inline int
threads_running ()
{
  if (g_getenv ("QUILLMOOR_UNDER_EMULATOR"))
    return 0;
  /* A thread sanitizer starts a thread of its own with the first other. */
  static const bool warmed = [] {
    std::thread ([] {}).join ();
    return true;
  }();
  (void) warmed;
  int n = 0;
  if (DIR *d = opendir ("/proc/self/task"))
    {
      while (const dirent *e = readdir (d))
        n += e->d_name[0] != '.';
      closedir (d);
    }
  return n;
}

} // namespace qt

#endif
