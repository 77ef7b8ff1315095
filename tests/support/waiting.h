#pragma once
// Waiting in a test for something another thread or process does, instead of sleeping a fixed
// time and hoping it has happened: on a loaded machine a fixed sleep is too short, on an idle one
// it is time lost.
#include <sys/types.h>

#include <chrono>
#include <thread>

namespace test_support {

// Polls pred every millisecond until it holds (true) or limit passes (false).
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits until the thread tid of this process is blocked: asleep in a wait, a sleep or a lock, as
// the kernel reports it (state S or D in /proc/self/task/TID/stat). Record the tid with gettid()
// on the thread just before the call that should block. False when limit passes first.
bool eventuallyBlocked(pid_t tid, std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace test_support
