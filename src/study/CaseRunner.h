#pragma once
// Runs a sweep's cases in this process, one thread per case at a time, each thread with a model
// state of its own that it reuses from case to case.

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "numerics/ModelState.h"
#include "study/Finished.h"
#include "study/Summary.h"
#include "study/SweepPlan.h"

namespace dorv::study {

// Cases run at once at most: more threads than this only share the same cores, each with a model
// state and a stack of its own.
inline constexpr int kMostJobs = 1024;

// The cores a sweep runs on by default: one case on each.
int Cores();

struct RunSettings {
  int jobs = 1;  // 1..kMostJobs
  // Cases each thread steps together, 1..kMostLanes (numerics/LaneStepping.h); 0: as many as
  // step fastest together, BestLanes of their kind. 1 runs each case alone, through the run
  // call. Cases of the implicit scheme always run alone.
  int lanes = 0;
  std::string sheetsDir;  // with a folder: each case writes its two sheets into sheetsDir/case-N
};

// What the runner tells the one who waits: cases finished, and how far the running ones are.
struct Progress {
  std::atomic<int> done{0};
  std::atomic<int> started{0};
};

// One case through the run call, into its summary row. Once `stopAsked` turns true the case ends
// as Return ends a run.
Row RunOne(const SweepPlan& plan, const Case& c, const RunSettings& settings,
           const std::function<bool()>& stopAsked, ModelState& ms);

// Why no case can run whatever its varied values: a fault of the base case that no varied input
// takes part in (its bed file missing or refused by the bed reader, an input not varied that fails
// its check), as a case's row would give it. Nothing when a case of `cases` can run, or when each
// refusal is of the case's own values. Reads the bed file once and runs nothing.
std::optional<std::string> BaseRefusal(const SweepPlan& plan, const std::vector<Case>& cases);

// Folder of a case's sheets under `sheetsDir`.
std::string CaseFolder(const std::string& sheetsDir, int number);

// Runs every case on settings.jobs threads; `onRow` is called for each finished case, one call
// at a time, in the order they finish. Once `stop` is set no further case starts; the running
// ones end with their rows marked stopped. A row that `onRow` refuses (returns false) stops the
// sweep the same way. Threads the system will not start leave their cases to those it did; an
// exception on any thread (a model state that does not fit in memory, say) stops the sweep the
// same way and is thrown again here once every thread has ended.
void RunCases(const SweepPlan& plan, const std::vector<Case>& cases, const RunSettings& settings,
              const std::atomic<bool>& stop, Progress& progress,
              const std::function<bool(const Row&)>& onRow);

// RunCases on a thread of its own, beside a caller that waits for it (drawing progress, looking
// for signals); the exception that ends the cases is kept for the caller. When the system starts
// no thread, the cases run at once on the caller's thread, through `inPlace` when given (a
// caller holding a lock releases it around them). Every argument but onRow must outlive the
// thread, which Join ends, or else the destructor.
class CasesThread {
 public:
  using InPlace = std::function<void(const std::function<void()>& run)>;
  CasesThread(const SweepPlan& plan, const std::vector<Case>& cases, const RunSettings& settings,
              const std::atomic<bool>& stop, Progress& progress,
              const std::function<bool(const Row&)>& onRow, const InPlace& inPlace = nullptr);
  CasesThread(const CasesThread&) = delete;
  CasesThread& operator=(const CasesThread&) = delete;
  ~CasesThread();

  // Whether the cases have ended, waiting at most `wait` for them.
  bool WaitFor(std::chrono::milliseconds wait) { return finished_.WaitFor(wait); }
  // Waits for the cases to end; the exception that ended them, or none.
  std::exception_ptr Join();

 private:
  Finished finished_;
  std::exception_ptr fault_;
  std::function<bool(const Row&)> onRow_;  // a copy: the caller's may be a temporary
  std::thread thread_;
};

}  // namespace dorv::study
