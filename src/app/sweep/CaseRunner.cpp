/*
 * Runs a list of cases on a pool of threads and turns each result into a summary row. Workers take
 * the next index from a shared counter, run the case in their own model state, and hand the row to
 * the caller's callback one at a time. A silent host passes the stop request into the run and
 * gathers the figures that the final state no longer holds. Either the caller's stop flag or a
 * callback returning false ends the whole pool.
 */
#include "app/sweep/CaseRunner.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "formats/FileOps.h"
#include "run/RunCase.h"
#include "run/RunHost.h"

namespace dorv::sweep {

namespace {

// Shows nothing; stops when the sweep stops; keeps what the summary needs of the front rows.
class SweepHost final : public RunHost {
 public:
  explicit SweepHost(const std::function<bool()>& stopAsked) : stopAsked_(stopAsked) {}

  void ShowStatus(const std::string&) override {}
  bool ProcessPendingEvents() override { return stopAsked_(); }
  void SetupGraph(const ModelState&, const GraphAxes&) override {}
  void HideGraph() override {}
  void PlotProfile(const ModelState&) override {}
  void ShowReadouts(const ModelState& ms) override {
    const double velocity = ms.Uavg[ms.NMax];
    // The first readout gives the starting front and seeds the maximum. Seeding from it rather
    // than from 0 keeps a maximum below zero: velocities -0.2 then -0.1 give -0.1.
    if (!seen_) {
      seen_ = true;
      initialFront_ = ms.XNode[ms.NMax];
      maxVelocity_ = velocity;
    } else if (velocity > maxVelocity_) {
      maxVelocity_ = velocity;
    }
  }
  void ReportFault(FaultKind, const std::string&) override {}

  bool seen() const { return seen_; }
  double initialFront() const { return initialFront_; }
  double maxVelocity() const { return maxVelocity_; }

 private:
  // A reference, not a copy: the function must outlive the host.
  const std::function<bool()>& stopAsked_;
  bool seen_ = false;
  double initialFront_ = 0;
  double maxVelocity_ = 0;
};

}  // namespace

std::string CaseFolder(const std::string& sheetsDir, int number) {
  return JoinPath(sheetsDir, "case-" + std::to_string(number));
}

Row RunOne(const SweepPlan& plan, const Case& c, const RunSettings& settings,
           const std::function<bool()>& stopAsked, ModelState& ms) {
  const auto start = std::chrono::steady_clock::now();
  RunRequest request;
  request.inputs = CaseInputs(plan, c.values);
  request.scheme = CaseScheme(plan, request.inputs);
  request.showGraph = false;
  request.writeSheets = !settings.sheetsDir.empty();
  request.paramFile = plan.paramFile;
  if (request.writeSheets) {
    request.inputs.OutPath = CaseFolder(settings.sheetsDir, c.number);
    request.inputs.OutFile = "outfile.csv";
    request.inputs.FrontFile = "frntfile.csv";
    std::error_code ec;
    // The error code only adds detail to the message; whether the folder is there afterwards
    // decides, so one left by an earlier run will do.
    std::filesystem::create_directories(request.inputs.OutPath, ec);
    // Not the case's fault: the sweep stops and the case runs again once the folder can be made.
    if (!IsDirectory(request.inputs.OutPath)) {
      Row row;
      row.number = c.number;
      row.values = c.values;
      row.outcome = kStopped;
      row.sheetFailed = true;
      row.message = "cannot make the folder " + request.inputs.OutPath +
                    (ec ? ": " + ec.message() : std::string());
      return row;
    }
  }
  SweepHost host(stopAsked);
  const RunResult result = RunCase(request, host, ms);

  Row row;
  row.number = c.number;
  row.values = c.values;
  row.message = result.message;
  switch (result.outcome) {
    case RunOutcome::Refused:
      row.outcome = kRefused;
      if (result.refusal)
        row.message = std::string(BoxName(result.refusal->box)) + ": " + result.message;
      break;
    case RunOutcome::BedFileRefused:
      row.outcome = kBedRefused;
      row.message = request.inputs.BedFile + ": " + result.message;
      break;
    case RunOutcome::ResultFileFailed:
      // Not an outcome of the case: the sweep stops on it and the case runs again next time.
      row.outcome = kStopped;
      row.sheetFailed = true;
      break;
    case RunOutcome::Complete: row.outcome = kComplete; break;
    case RunOutcome::OutOfGas: row.outcome = kOutOfGas; break;
    case RunOutcome::Unsound: row.outcome = kUnsound; break;
  }
  // A stop outranks the outcome chosen above, so a case cut short is not recorded as finished. A
  // failed result file has already set kStopped.
  if (result.stopped && result.outcome != RunOutcome::ResultFileFailed) row.outcome = kStopped;
  // Without a readout the measures stay unset: `ms` is reused between cases and could still hold
  // the previous one's nodes.
  if (host.seen()) {
    row.measured = true;
    row.stopTime = result.stopTime;
    row.front = result.frontLocation;
    row.frontVelocity = result.frontVelocity;
    // Runout is the distance from the first front seen, not from the origin: a front going from 2
    // to 12.5 gives 10.5.
    row.runout = result.frontLocation - host.initialFront();
    row.maxFrontVelocity = host.maxVelocity();
    // Nodes count from 1 to NMax inclusive. This is the greatest depth in the final state, not
    // over the whole run.
    double depth = ms.DNode[1];
    for (int i = 2; i <= ms.NMax; ++i) {
      if (ms.DNode[i] > depth) depth = ms.DNode[i];
    }
    row.maxFinalDepth = depth;
  }
  row.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return row;
}

void RunCases(const SweepPlan& plan, const std::vector<Case>& cases, const RunSettings& settings,
              const std::atomic<bool>& stop, Progress& progress,
              const std::function<bool(const Row&)>& onRow) {
  // Each fetch_add hands an index to one worker only, so cases start in list order but their rows
  // may arrive in any order.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> halted{false};
  std::mutex rowLock;
  // Running cases poll this through their host, so a halt also interrupts those on other threads.
  // Relaxed loads are enough because the flags guard no other data.
  const std::function<bool()> stopAsked = [&] {
    return stop.load(std::memory_order_relaxed) || halted.load(std::memory_order_relaxed);
  };
  const auto work = [&] {
    ModelState ms;
    for (;;) {
      if (stop.load() || halted.load()) return;
      const std::size_t k = next.fetch_add(1);
      if (k >= cases.size()) return;
      progress.started.fetch_add(1);
      Row row = RunOne(plan, cases[k], settings, stopAsked, ms);
      {
        const std::lock_guard<std::mutex> lock(rowLock);
        // `halted` is checked again under the lock, so once the callback has returned false it is
        // not called again; rows that finish later are dropped, though still counted as done.
        if (!halted.load() && !onRow(row)) halted.store(true);
      }
      progress.done.fetch_add(1);
    }
  };
  // No more threads than cases, and at least one: 8 jobs for 3 cases give 3, and 0 jobs give 1.
  const int threads = std::max(1, std::min<int>(settings.jobs, static_cast<int>(cases.size())));
  std::vector<std::thread> pool;
  // Counting starts at 1 because the calling thread is itself a worker.
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // The workers hold references to this function's locals, so all must end before it returns.
  for (std::thread& t : pool) t.join();
}

}  // namespace dorv::sweep
