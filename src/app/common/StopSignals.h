#pragma once
// The signals that stop a command's work as Return stops a run.

#include <signal.h>

#include <atomic>

namespace dorv::app {

// Catches SIGINT (Ctrl-C), SIGTERM and SIGHUP (a scheduler, a closed terminal) for its lifetime
// and asks the work to stop. Each handler resets itself, so that a second signal of the same kind
// ends the program the ordinary way; a write that a signal interrupts is resumed. One at a time.
// It also ignores SIGXFSZ, as IgnoreFileSizeSignal does.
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

// A file-size limit (a quota, a scheduler's limit) would end the program with SIGXFSZ, silently and
// with its files half-written; ignored, the write that meets the limit fails with EFBIG instead and
// is reported as a full disk is. For the rest of the process: writing goes on after the work that
// a StopSignals guards (a sweep's last summary).
void IgnoreFileSizeSignal();

}  // namespace dorv::app
