/* SPDX-License-Identifier: GPL-3.0-or-later */
/* A small pool of threads for the shape generators, and the jump of the
 * draws over a known number of them. */
#ifndef QUILLMOOR_WORKERS_H
#define QUILLMOOR_WORKERS_H

#include "draws.h"
#include "quillmoor/quillmoor.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm
{

/* threads - 1 threads beside the caller's, or as many of them as can be
 * started.  Tasks run in the order posted; a task is handed the number of
 * the thread it runs on, 0 for the caller's (which runs tasks while it
 * waits) up to size () - 1.  Tasks must not throw.  Destroying the pool
 * runs what is still queued and joins every thread. */
class Workers
{
public:
  /* Tasks posted as one lot, to be waited for together. */
  struct Batch
  {
    std::size_t pending = 0;
    std::size_t shared = 0;   /* of them in the queue for all, not begun */
  };

  explicit Workers (gint threads);
  Workers (const Workers &) = delete;
  Workers &operator= (const Workers &) = delete;
  ~Workers ();

  gint size () const { return (gint) threads_.size () + 1; }
  /* Throws std::bad_alloc when the task cannot be queued. */
  void post (Batch &batch, std::function<void (gint)> task);
  /* The same for a task that only thread number runs, before any task
   * posted to all: work whose memory is best kept on one thread. */
  void post_to (gint number, Batch &batch, std::function<void (gint)> task);
  /* Until every task of batch has ended, running here the caller's own
   * tasks, and those for all while batch has some among them (they come
   * first); with any, any task. */
  void wait (Batch &batch, bool any = false);

private:
  struct Task
  {
    std::function<void (gint)> run;
    Batch *batch;
    bool shared;   /* posted for all */
  };

  void serve (gint number);
  bool has_task (gint number) const;
  void run_one (std::unique_lock<std::mutex> &held, gint number);

  std::vector<std::thread> threads_;
  std::mutex               lock_;
  std::condition_variable  queued_, ended_;
  std::deque<Task>         tasks_;
  std::vector<std::deque<Task>> own_;   /* each thread's, by number */
  bool                     closing_ = false;
};

/* The draws n draws on from a state: the additive generator is linear, so
 * each word after n draws is a fixed sum of multiples of the 31 words now.
 * Worked out once for n, then applied to any state. */
class DrawsJump
{
public:
  explicit DrawsJump (std::uint64_t n);
  Draws after (const Draws &from) const;

private:
  std::uint32_t times_[Draws::degree][Draws::degree];
};

/* The draws from a state on as a run of words, word p the p-th draw's
 * before its low bit is dropped, made as far ahead as asked: a walk over
 * the draws that reads them at known offsets, without a generator state
 * to step. */
class DrawsTape
{
public:
  explicit DrawsTape (const Draws &from);

  /* Words p to p + n - 1 made; a pointer to word p, good until the next
   * call. */
  const std::uint32_t *
  words (std::uint64_t p, std::size_t n)
  {
    const std::size_t from = (std::size_t) (p - first_);
    if (from + Draws::degree + n > made_)
      return refill (p, n);
    return word_.data () + from + Draws::degree;
  }
  /* The state whose next draw is word p, for p at or after the last
   * words () call's p. */
  Draws at (std::uint64_t p) const;

  /* The 15-bit draw of a word. */
  static int draw (std::uint32_t word) { return (int) ((word >> 1) & 0x7FFF); }

private:
  /* The words made at a time, at least. */
  static constexpr std::size_t room = 4096;

  /* Words made up to word_[end - 1]. */
  void make (std::size_t end);
  /* words () when they are not all made. */
  const std::uint32_t *refill (std::uint64_t p, std::size_t n);

  /* word_[k] is word first_ + k - 31: the 31 before first_ come first;
   * made_ of them are made. */
  std::vector<std::uint32_t> word_;
  std::size_t made_ = 0;
  std::uint64_t first_ = 0;
};

/* How a walk of the draws is split among threads: the shapes of a
 * segment (0: as many as the walk sees fit), and how many shapes past a
 * segment's end its walk may go to meet the next one's, counted on that
 * one.  Tuning only: the bytes are the same for any. */
struct WalkSplit
{
  std::int64_t segment_shapes = 0;
  std::int64_t bound = 1 << 16;
};

/* The processors this process may run on: fewer than the machine's under
 * taskset or a container's cpuset, where more threads only queue. */
gint processors_here ();
/* A host's own thread preference, never more than processors_here (). */
gint processors_up_to (gint wanted);

} /* namespace qm */

#endif /* QUILLMOOR_WORKERS_H */
