#pragma once
// Work running on a thread of its own tells the thread that waits for it that it has ended: the
// waiter wakes at once then, and otherwise when its own time comes (a progress bar, a signal).

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace dorv::study {

class Finished {
 public:
  void Tell() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
  }
  // Whether the work ended within `wait`.
  bool WaitFor(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, wait, [&] { return done_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

}  // namespace dorv::study
