/* SPDX-License-Identifier: GPL-3.0-or-later */
/* The shape generators' pool of threads and the jump of the draws. */
#include "workers.h"
#include "quillmoor/quillmoor_request.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace qm
{

Workers::Workers (gint threads)
  : own_ ((std::size_t) std::max (threads, 1))
{
  for (gint k = 1; k < threads; k++)
    try
      {
        threads_.emplace_back ([this, k] { serve (k); });
      }
    catch (const std::system_error &)
      {
        break;   /* the threads started so far do the work */
      }
    catch (const std::bad_alloc &)
      {
        break;
      }
}

Workers::~Workers ()
{
  {
    std::unique_lock<std::mutex> held (lock_);
    while (!tasks_.empty ())
      run_one (held, 0);
    closing_ = true;
    /* What was meant for threads that never started, or still waits for
     * one, runs here. */
    for (auto &queue : own_)
      while (!queue.empty ())
        {
          tasks_.push_back (std::move (queue.front ()));
          queue.pop_front ();
          run_one (held, 0);
        }
  }
  queued_.notify_all ();
  for (std::thread &t : threads_)
    t.join ();
}

void
Workers::post (Batch &batch, std::function<void (gint)> task)
{
  {
    std::lock_guard<std::mutex> held (lock_);
    tasks_.push_back ({ std::move (task), &batch, true });
    batch.pending++;
    batch.shared++;
  }
  queued_.notify_one ();
}

void
Workers::post_to (gint number, Batch &batch, std::function<void (gint)> task)
{
  /* A thread that could not be started: the caller's. */
  if (number < 0 || number >= size ())
    number = 0;
  {
    std::lock_guard<std::mutex> held (lock_);
    own_[(std::size_t) number].push_back ({ std::move (task), &batch, false });
    batch.pending++;
  }
  queued_.notify_all ();
}

bool
Workers::has_task (gint number) const
{
  return !own_[(std::size_t) number].empty () || !tasks_.empty ();
}

void
Workers::run_one (std::unique_lock<std::mutex> &held, gint number)
{
  std::deque<Task> &queue = own_[(std::size_t) number].empty ()
                              ? tasks_ : own_[(std::size_t) number];
  Task task = std::move (queue.front ());
  queue.pop_front ();
  if (task.shared)
    task.batch->shared--;
  held.unlock ();
  task.run (number);
  task.run = nullptr;   /* what it holds goes before the batch is done */
  held.lock ();
  if (--task.batch->pending == 0)
    ended_.notify_all ();
}

void
Workers::wait (Batch &batch, bool any)
{
  std::unique_lock<std::mutex> held (lock_);
  while (batch.pending > 0)
    {
      /* Unless any, only while the batch has tasks still queued: the one
       * in front is then one of them or comes before them, where a task of
       * a later batch could hold the caller long after this one is done. */
      if (!own_[0].empty () || (!tasks_.empty () && (any || batch.shared > 0)))
        run_one (held, 0);
      else
        ended_.wait (held);
    }
}

void
Workers::serve (gint number)
{
  std::unique_lock<std::mutex> held (lock_);
  for (;;)
    {
      queued_.wait (held, [this, number] {
        return closing_ || has_task (number);
      });
      if (!has_task (number))
        return;   /* closing */
      run_one (held, number);
    }
}

namespace
{

constexpr int degree = Draws::degree;
constexpr int separation = Draws::separation;

/* Polynomials in x modulo x^31 - x^28 - 1, the generator's rule w[n] =
 * w[n - 3] + w[n - 31] read backwards: x^n stands for word n, so x^n
 * modulo the rule gives word n as a sum of multiples of words 0 to 30. */
using Poly = std::uint32_t[degree];

/* Highest terms folded down: x^k = x^(k - 3) + x^(k - 31) for k >= 31. */
void
fold (std::uint32_t *wide, int top, Poly out)
{
  for (int k = top; k >= degree; k--)
    {
      wide[k - separation] += wide[k];
      wide[k - degree] += wide[k];
    }
  for (int k = 0; k < degree; k++)
    out[k] = wide[k];
}

void
times (const Poly a, const Poly b, Poly out)
{
  std::uint32_t wide[2 * degree - 1] = {};
  for (int i = 0; i < degree; i++)
    for (int j = 0; j < degree; j++)
      wide[i + j] += a[i] * b[j];
  fold (wide, 2 * degree - 2, out);
}

void
times_x (const Poly a, Poly out)
{
  std::uint32_t wide[degree + 1] = {};
  for (int i = 0; i < degree; i++)
    wide[i + 1] = a[i];
  fold (wide, degree, out);
}

} /* namespace */

DrawsJump::DrawsJump (std::uint64_t n)
{
  /* x^n by squaring. */
  Poly power = { 1 }, square = { 0, 1 }, t;
  for (std::uint64_t left = n; left != 0; left >>= 1)
    {
      if (left & 1)
        {
          times (power, square, t);
          std::copy (t, t + degree, power);
        }
      times (square, square, t);
      std::copy (t, t + degree, square);
    }
  /* Row j: word n + j. */
  for (int j = 0; j < degree; j++)
    {
      std::copy (power, power + degree, times_[j]);
      times_x (power, t);
      std::copy (t, t + degree, power);
    }
}

Draws
DrawsJump::after (const Draws &from) const
{
  /* The words in drawing order: the front one is the oldest. */
  std::uint32_t w[degree];
  for (int k = 0; k < degree; k++)
    w[k] = from.word[(from.front + k) % degree];
  Draws to;
  for (int j = 0; j < degree; j++)
    {
      std::uint32_t sum = 0;
      for (int k = 0; k < degree; k++)
        sum += times_[j][k] * w[k];
      to.word[j] = sum;
    }
  to.front = 0;
  to.rear = degree - separation;
  return to;
}

DrawsTape::DrawsTape (const Draws &from)
{
  word_.resize (degree);
  for (int k = 0; k < degree; k++)
    word_[k] = from.word[(from.front + k) % degree];
  made_ = degree;
}

void
DrawsTape::make (std::size_t end)
{
  /* One word past the end: the last step of three writes it. */
  if (word_.size () < end + 1)
    word_.resize (end + 1);
  std::uint32_t *w = word_.data ();
  std::size_t i = made_;
#if defined(QUILLMOOR_SSE2)
  /* Three words at a time, each the sum of the word three before and the
   * one 31 before: the three before are the last step's, kept in a
   * register.  The fourth lane is made again by the next step. */
  __m128i last = _mm_loadu_si128 (
    reinterpret_cast<const __m128i *> (w + i - separation));
  for (; i + 3 <= end; i += 3)
    {
      last = _mm_add_epi32 (
        _mm_loadu_si128 (reinterpret_cast<const __m128i *> (w + i - degree)),
        last);
      _mm_storeu_si128 (reinterpret_cast<__m128i *> (w + i), last);
    }
#endif
  for (; i < end; i++)
    w[i] = w[i - degree] + w[i - separation];
  made_ = end;
}

const std::uint32_t *
DrawsTape::refill (std::uint64_t p, std::size_t n)
{
  const std::size_t from = (std::size_t) (p - first_);
  if (from + degree > made_)
    make (from + degree);
  /* What lies before p's 31 words is not read again: the rest goes to the
   * front, and the room after it is filled. */
  std::memmove (word_.data (), word_.data () + from,
                (made_ - from) * sizeof word_[0]);
  made_ -= from;
  first_ = p;
  make (std::max<std::size_t> (degree + n, room));
  return word_.data () + degree;
}

Draws
DrawsTape::at (std::uint64_t p) const
{
  Draws d;
  const std::uint32_t *w = word_.data () + (p - first_);
  for (int k = 0; k < degree; k++)
    d.word[k] = w[k];
  d.front = 0;
  d.rear = degree - separation;
  return d;
}

gint
processors_here ()
{
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity (0, sizeof set, &set) == 0 && CPU_COUNT (&set) > 0)
    return CPU_COUNT (&set);
#elif defined(_WIN32)
  /* Held to fewer processors (start /affinity, a job object), the pools
   * count those.  Machines of more than 64 have processor groups; the
   * mask tells of this group's only, so those fall back to the count. */
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask (GetCurrentProcess (), &process, &system)
      && process != 0 && process != system)
    {
      gint n = 0;
      for (; process != 0; process &= process - 1)
        n++;
      return n;
    }
#endif
  return (gint) std::max (1u, g_get_num_processors ());
}

gint
processors_up_to (gint wanted)
{
  return std::max (1, std::min (wanted, processors_here ()));
}

} /* namespace qm */

extern "C" {

gint
quillmoor_processors (void)
{
  return qm::processors_here ();
}

gint
quillmoor_processors_up_to (gint wanted)
{
  return qm::processors_up_to (wanted);
}

} /* extern "C" */
