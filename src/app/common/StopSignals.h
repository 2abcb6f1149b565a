#pragma once
// The signals that stop a command's work as Return stops a run.

#include <signal.h>

#include <atomic>

namespace dorv::app {

// Catches SIGINT (Ctrl-C), SIGTERM and SIGHUP (a scheduler, a closed terminal) for its lifetime
// and asks the work to stop. Each handler resets itself, so that a second signal of the same kind
// ends the program the ordinary way; a write that a signal interrupts is resumed. One at a time.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Set once a signal came; any thread may watch it.
  static const std::atomic<bool>& Asked();
  // The first signal that came, 0 while none did.
  static int Signal();
  // The exit status of work that a signal stopped: 128 + the first signal (130 when none came).
  static int ExitStatus();

 private:
  static constexpr int kCount = 3;
  struct sigaction previous_[kCount] {};
  bool installed_[kCount] = {};
};

}  // namespace dorv::app
