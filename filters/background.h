/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A job on a thread of its own whose progress reaches the host on the
 * host's thread: the recipe's threads and a dialog's background paint. */
#ifndef QUILLMOOR_BACKGROUND_H
#define QUILLMOOR_BACKGROUND_H

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "quillmoor/quillmoor_request.h"

namespace qm
{

/* A job run on a thread of its own while the caller goes on.  What the job
 * reports through the progress it is handed is queued, and the host's
 * progress is called with it, in the job's order, only by the caller's
 * thread (relay, wait): a host whose progress must not be called from
 * elsewhere sees the calls it would see without the thread.  Several may
 * run at once, each relaying its own job's reports.  The job reports from
 * its own thread alone.  Destroying it waits for the job. */
class Background
{
public:
  explicit Background (Quillmoor_Progress host);
  Background (const Background &) = delete;
  Background &operator= (const Background &) = delete;
  ~Background ();

  /* Starts job; it is handed the queueing progress, or null when the host
   * has none.  Where no thread can be started the job runs to its end
   * before start returns, with the same reports. */
  void start (std::function<void (Quillmoor_Progress)> job);
  /* From the job: one more of its steps is done. */
  void mark_done ();
  /* Passes on what the job has reported so far. */
  void relay ();
  /* Waits until the job has marked marks steps done (or ended), relaying
   * as reports arrive. */
  void wait_for_marks (gint marks);
  /* Waits for the job to end, relaying as reports arrive. */
  void finish ();
  /* Whether the job has ended, waiting up to timeout for it; relays
   * nothing, for a job started without progress. */
  bool ended_within (std::chrono::milliseconds timeout);

private:
  static gboolean queue (gdouble fraction);
  void            relay_locked (std::unique_lock<std::mutex> &held);

  Quillmoor_Progress      host_;
  std::thread             thread_;
  std::mutex              lock_;
  std::condition_variable changed_;
  std::vector<gdouble>    pending_;
  gint                    marks_ = 0;
  bool                    ended_ = false;
};

} // namespace qm

#endif
