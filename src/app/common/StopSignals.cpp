/*
 * Installs one handler for the stop signals and keeps what it records in two process-wide atomics.
 * The constructor clears them and saves the earlier dispositions, the destructor puts those back,
 * and the static readers may be polled meanwhile.
 */
#include "app/common/StopSignals.h"

#include "app/common/ExitStatus.h"

namespace dorv::app {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only lock-free atomics may be touched from a handler.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
std::atomic<bool> gAsked{false};
std::atomic<int> gSignal{0};

extern "C" void OnStopSignal(int sig) {
  int none = 0;
  // Only the first signal replaces the 0, so SIGTERM after SIGINT leaves SIGINT recorded. The
  // number is stored before the flag, so whoever sees the flag set finds it.
  gSignal.compare_exchange_strong(none, sig);
  gAsked.store(true);
}

}  // namespace

void IgnoreFileSizeSignal() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGXFSZ, &sa, nullptr);
}

StopSignals::StopSignals() {
  IgnoreFileSizeSignal();
  static_assert(sizeof kStopSignals / sizeof kStopSignals[0] == kCount);
  // Cleared before the handlers go in, so a signal that arrives during installation is kept.
  gAsked = false;
  gSignal = 0;
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int k = 0; k < kCount; ++k) {
    installed_[k] = sigaction(kStopSignals[k], &sa, &previous_[k]) == 0;
  }
}

StopSignals::~StopSignals() {
  for (int k = 0; k < kCount; ++k) {
    if (installed_[k]) sigaction(kStopSignals[k], &previous_[k], nullptr);
  }
}

const std::atomic<bool>& StopSignals::Asked() { return gAsked; }

int StopSignals::Signal() { return gSignal.load(); }

int StopSignals::ExitStatus() {
  const int sig = gSignal.load();
  return kExitSignalBase + (sig > 0 ? sig : SIGINT);
}

}  // namespace dorv::app
