/* SPDX-License-Identifier: GPL-3.0-or-later */
#include "background.h"

#include <system_error>

namespace qm
{

namespace
{

/* The job whose thread this is: a host's progress carries no user data,
 * and each job reports from its own thread. */
thread_local Background *reporting = nullptr;

} // namespace

Background::Background (Quillmoor_Progress host) : host_ (host) {}

Background::~Background ()
{
  if (thread_.joinable ())
    thread_.join ();
}

gboolean
Background::queue (gdouble fraction)
{
  Background *self = reporting;
  {
    std::lock_guard<std::mutex> hold (self->lock_);
    self->pending_.push_back (fraction);
  }
  self->changed_.notify_one ();
  return TRUE;
}

void
Background::start (std::function<void (Quillmoor_Progress)> job)
{
  const Quillmoor_Progress report = host_ ? queue : nullptr;
  auto run = [this, report] (const std::function<void (Quillmoor_Progress)> &j) {
    Background *const outer = reporting;
    reporting = this;
    j (report);
    reporting = outer;
    {
      std::lock_guard<std::mutex> hold (lock_);
      ended_ = true;
    }
    changed_.notify_one ();
  };
  try
    {
      thread_ = std::thread ([run, job] { run (job); });
    }
  catch (const std::system_error &)
    {
      /* No thread to be had: the job runs here and now, and its reports
       * wait for the caller's relay as they would have. */
      run (job);
    }
}

void
Background::mark_done ()
{
  {
    std::lock_guard<std::mutex> hold (lock_);
    ++marks_;
  }
  changed_.notify_one ();
}

void
Background::relay_locked (std::unique_lock<std::mutex> &held)
{
  while (! pending_.empty ())
    {
      std::vector<gdouble> now;
      now.swap (pending_);
      /* Not held while the host runs: the job goes on meanwhile. */
      held.unlock ();
      for (gdouble fraction : now)
        host_ (fraction);
      held.lock ();
    }
}

void
Background::relay ()
{
  std::unique_lock<std::mutex> held (lock_);
  relay_locked (held);
}

void
Background::wait_for_marks (gint marks)
{
  std::unique_lock<std::mutex> held (lock_);
  for (;;)
    {
      relay_locked (held);
      if (marks_ >= marks || ended_)
        return;
      changed_.wait (held);
    }
}

void
Background::finish ()
{
  {
    std::unique_lock<std::mutex> held (lock_);
    for (;;)
      {
        relay_locked (held);
        if (ended_)
          break;
        changed_.wait (held);
      }
  }
  if (thread_.joinable ())
    thread_.join ();
}

bool
Background::ended_within (std::chrono::milliseconds timeout)
{
  std::unique_lock<std::mutex> held (lock_);
  return changed_.wait_for (held, timeout, [this] { return ended_; });
}

} // namespace qm
