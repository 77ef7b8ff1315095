#include "platform/threads.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace platform {
namespace {

thread_local StopState* threadStopState = nullptr;

// How often a wait without a condition of its own looks at its predicate.
constexpr std::chrono::milliseconds POLL_SLICE{10};

constexpr int LOWEST_NICE = 19;
// The idle-time class sits this many nice steps below the window (main) thread. Under CFS a
// thread's share of a core is its weight over the sum of the weights running there: nice 0 weighs
// 1024, nice 1 820, nice 2 655, nice 3 526, nice 19 only 15. With two busy programs at nice 0 on
// two cores the drawing shares a core with one of them and gets 655 / (655 + 1024) = 39% of it at
// nice 2 (2.6 times as long as alone), 34% at nice 3 and 1.4% at nice 19 (70 times as long: the
// map never came). The window thread, at 1024, still gets 61% of a core against a drawing and
// preempts it when it wakes.
constexpr int IDLE_TIME_NICE_STEPS = 2;
// A negative delta lowers a thread one nice step within its class: the position thread (regular,
// lowered by 5) lands at nice 1, between the window thread and the drawing.
constexpr int LOWERED_NICE_STEPS = 1;

void setPolicy(int policy) {
  sched_param param{};
  param.sched_priority = 0;
  pthread_setschedparam(pthread_self(), policy, &param);
}

// The nice value of a thread (a process id names its main thread), or nullopt when it cannot be
// read.
std::optional<int> niceOf(pid_t thread) {
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
  if (errno != 0) return std::nullopt;
  return nice;
}

// The calling thread's nice value raised to at least `nice` (at most 19), never lowered: an
// unprivileged thread cannot lower it, so a class is only a floor below the thread's creator.
void raiseNiceTo(int nice) {
  const pid_t tid = gettid();
  const std::optional<int> current = niceOf(tid);
  nice = std::min(nice, LOWEST_NICE);
  if (current && *current < nice) setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

// Unprivileged threads can only go down in priority and have no real-time classes, so every class
// lives in the normal one. The idle-time class runs the map drawing: it must stay below the window
// and position threads yet keep a fair share against other programs' busy work, so it is
// SCHED_BATCH (no wake-up preemption: throughput work) two nice steps below the window thread, not
// SCHED_IDLE or nice 19, which a busy desktop starves. The regular class is SCHED_OTHER at the
// creator's nice; the time-critical class cannot be had without privileges and is left as created.
void applyPriority(PriorityClass priority, int delta) {
  switch (priority) {
    case PriorityClass::IdleTime:
      setPolicy(SCHED_BATCH);
      // Placed from the window (main) thread's nice, so a program started with `nice` keeps its
      // threads in the same order.
      raiseNiceTo(niceOf(getpid()).value_or(0) + IDLE_TIME_NICE_STEPS);
      break;
    case PriorityClass::Regular: setPolicy(SCHED_OTHER); break;
    case PriorityClass::TimeCritical:
    case PriorityClass::NoChange: break;
  }
  if (delta < 0) {
    if (const std::optional<int> nice = niceOf(gettid())) raiseNiceTo(*nice + LOWERED_NICE_STEPS);
  }
}

}  // namespace

void StopState::request() {
  {
    std::lock_guard lock(mutex);
    stop.store(true);
  }
  wake.notify_all();
}

StopState* currentStopState() { return threadStopState; }

bool stopRequested() {
  const StopState* s = threadStopState;
  return s && s->stop.load();
}

bool sleepFor(int ms) {
  StopState* s = threadStopState;
  if (!s) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
  }
  std::unique_lock lock(s->mutex);
  return !s->wake.wait_for(lock, std::chrono::milliseconds(std::max(ms, 0)), [s] { return s->stop.load(); });
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  StopState* s = threadStopState;
  for (;;) {
    if (pred()) return true;
    if (s && s->stop.load()) return pred();
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return pred();
    const auto slice = std::min<std::chrono::steady_clock::duration>(POLL_SLICE, deadline - now);
    if (s) {
      std::unique_lock lock(s->mutex);
      s->wake.wait_for(lock, slice, [s] { return s->stop.load(); });
    } else {
      std::this_thread::sleep_for(slice);
    }
  }
}

unsigned pauseUntil(std::chrono::steady_clock::time_point deadline) {
  StopState* s = threadStopState;
  if (!s) {
    std::this_thread::sleep_until(deadline);
    return 0;
  }
  std::unique_lock lock(s->mutex);
  s->wake.wait_until(lock, deadline, [s] { return s->stop.load() || s->wakeReasons != 0; });
  if (s->stop.load()) return 0;
  return std::exchange(s->wakeReasons, 0u);
}

Worker::~Worker() { stopAndJoin(); }

void Worker::start(std::function<void()> body, PriorityClass priority, int delta) {
  // A racing start may slip in while the old thread is joined: join until none is left.
  for (;;) {
    std::thread old;
    std::shared_ptr<StopState> oldStop;
    {
      std::lock_guard lock(mutex_);
      if (!thread_.joinable()) {
        stop_ = std::make_shared<StopState>();
        running_ = std::make_shared<std::atomic<bool>>(true);
        thread_ = std::thread([stop = stop_, running = running_, body = std::move(body), priority, delta] {
          threadStopState = stop.get();
          applyPriority(priority, delta);
          struct Finished {
            std::atomic<bool>& running;
            ~Finished() {
              running.store(false);
              threadStopState = nullptr;
            }
          } finished{*running};
          body();
        });
        return;
      }
      old = std::move(thread_);
      oldStop = stop_;
    }
    if (oldStop) oldStop->request();
    if (old.get_id() == std::this_thread::get_id()) {
      old.detach();
    } else {
      old.join();
    }
  }
}

void Worker::requestStop() {
  std::shared_ptr<StopState> stop;
  {
    std::lock_guard lock(mutex_);
    stop = stop_;
  }
  if (stop) stop->request();
}

void Worker::wake(unsigned reasons) {
  std::shared_ptr<StopState> stop;
  {
    std::lock_guard lock(mutex_);
    stop = stop_;
  }
  if (!stop || reasons == 0) return;
  {
    std::lock_guard lock(stop->mutex);
    stop->wakeReasons |= reasons;
  }
  stop->wake.notify_all();
}

void Worker::join() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    thread = std::move(thread_);
  }
  if (!thread.joinable()) return;
  // A worker that joins itself would wait for ever; let it run out instead.
  if (thread.get_id() == std::this_thread::get_id()) {
    thread.detach();
  } else {
    thread.join();
  }
}

void Worker::stopAndJoin() {
  requestStop();
  join();
}

bool Worker::joinable() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable();
}

bool Worker::running() const {
  std::lock_guard lock(mutex_);
  return running_ && running_->load();
}

bool EventSemaphore::claim(int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (!posted_.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [this] { return !held_; })) {
    return false;
  }
  held_ = true;
  return true;
}

void EventSemaphore::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  posted_.notify_one();
}

}  // namespace platform
