/*
 * Turns each planned case into a summary row, on several threads at once. A case passes through
 * StartOne, which parses its inputs and prepares its folder, then a run, then FinishOne, which
 * copies the run's results into the row. RunOne chains these for a single case; with more than one
 * lane the same two ends are used around runs stepped together. Workers in RunCases share a case
 * counter, a halt flag and one lock, under which rows reach the caller and the first exception is
 * kept. CasesThread puts that whole sweep on a background thread.
 */
#include "study/CaseRunner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>
#include <variant>

#include "bed/BedFile.h"
#include "formats/FileOps.h"
#include "formats/Provenance.h"
#include "results/StepCheck.h"
#include "run/RunCase.h"
#include "run/RunHost.h"
#include "setup/PhysicsInputs.h"
#include "study/LaneRunner.h"

namespace dorv::study {

// The library returns 0 when it cannot tell the number of cores, so the count is raised to at
// least 1.
int Cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? static_cast<int>(n) : 1;
}

namespace {}  // namespace

// Walks the cases until one settles the question. A fault in a varied box says nothing about the
// others, so the walk goes on; a fault in any other box is the answer; the first case that parses
// leaves only the bed to be tried. If every case fails on its own values, the bed is never read
// and nothing is returned.
std::optional<std::string> BaseRefusal(const SweepPlan& plan, const std::vector<Case>& cases) {
  bool rheologyVaried = false;
  bool physicsVaried = false;
  for (const Vary& v : plan.vary) {
    rheologyVaried = rheologyVaried || v.IsRheology();
    physicsVaried = physicsVaried || !v.physics.empty();
  }
  // Options that no case varies are refused alike for every case (with the base's scheme).
  if (!physicsVaried && !rheologyVaried) {
    if (const std::optional<PhysicsRefusal> fault =
            PhysicsFault(plan.physics, plan.base.rheology, CaseScheme(plan, plan.base.rheology)))
      return "--set " + fault->message;
  }
  // A check of a box that is not varied fails alike for every case that gets to it; the cap on
  // the exponent also depends on the rheology.
  const auto ownValues = [&](Box box) {
    if (box == Box::txtHBExp && rheologyVaried) return true;
    for (const Vary& v : plan.vary) {
      if (v.box == box) return true;
    }
    return false;
  };
  for (const Case& c : cases) {
    const std::variant<RunInputs, ValidationFault> parsed = CaseInputs(plan, c.values);
    if (const ValidationFault* fault = std::get_if<ValidationFault>(&parsed)) {
      if (ownValues(fault->box)) continue;
      std::string why = std::string(BoxName(fault->box)) + ": " + fault->message;
      if (fault->box == Box::txtBedFile) {
        // Falls back to the base's own path, so the list has an entry and front() is valid. Two
        // places a and b read as "(looked for a and b)".
        const std::vector<std::string>& tried = plan.bedLookedFor.empty()
                                                    ? std::vector<std::string>{plan.base.BedFile}
                                                    : plan.bedLookedFor;
        why += " (looked for " + tried.front();
        for (std::size_t k = 1; k < tried.size(); ++k) why += " and " + tried[k];
        why += ")";
      }
      return why;
    }
    // The bed is the base case's whatever is varied: read once, it is every case's.
    const RunInputs& inputs = std::get<RunInputs>(parsed);
    // Scratch state for the reader to fill; only whether the read succeeded is used.
    ModelState ms;
    const BedReadResult bed = ReadBedFile(inputs.BedFile(), ms);
    if (!bed.ok) return inputs.BedFile() + ": " + bed.message;
    return std::nullopt;
  }
  return std::nullopt;
}

std::string CaseFolder(const std::string& sheetsDir, int number) {
  return JoinPath(sheetsDir, "case-" + std::to_string(number));
}

// True means s holds inputs and options ready to run. False means s.row is already the case's
// result and must be handed on without a run. The scheme and version go into the row before
// parsing, so a refused case shows them too.
bool StartOne(const SweepPlan& plan, const Case& c, const RunSettings& settings, CaseStart& s) {
  s.start = std::chrono::steady_clock::now();
  Row& row = s.row;
  row.number = c.number;
  row.values = c.values;
  row.scheme = SchemeKey(CaseScheme(plan, CaseRheology(plan, c.values)));
  row.version = ProgramVersion();
  std::variant<RunInputs, ValidationFault> parsed = CaseInputs(plan, c.values);
  if (const ValidationFault* fault = std::get_if<ValidationFault>(&parsed)) {
    row.outcome = kRefused;
    row.message = std::string(BoxName(fault->box)) + ": " + fault->message;
    row.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
    return false;
  }
  s.inputs = std::get<RunInputs>(std::move(parsed));
  RunInputs& inputs = s.inputs;
  RunOptions& options = s.options;
  options.scheme = CaseScheme(plan, inputs.rheology);
  options.showGraph = false;
  options.writeSheets = !settings.sheetsDir.empty();
  options.paramFile = plan.paramFile;
  options.untilRest = plan.untilRest;
  if (options.writeSheets) {
    inputs.OutPath = CaseFolder(settings.sheetsDir, c.number);
    inputs.OutFile = "outfile.csv";
    inputs.FrontFile = "frntfile.csv";
    std::error_code ec;
    // With an error code the call reports a file system failure instead of throwing. The check
    // below then goes by whether the folder exists, so one left from an earlier sweep is accepted.
    std::filesystem::create_directories(inputs.OutPath, ec);
    // Not the case's fault: the sweep stops and the case runs again once the folder can be made.
    if (!IsDirectory(inputs.OutPath)) {
      row.outcome = kStopped;
      row.sheetFailed = true;
      row.sheetFile = {inputs.OutPath, ec.value()};
      row.message =
          "cannot make the folder " + inputs.OutPath + (ec ? ": " + ec.message() : std::string());
      return false;
    }
  }
  return true;
}

// Needs the s that StartOne filled and the ms in which this very run ended, since the profile fit
// reads the final nodes from it. The half-step run is not given ms, so it cannot disturb that
// profile.
Row FinishOne(const SweepPlan& plan, CaseStart& s, const RunResult& result, RunHost& host,
              const ModelState& ms) {
  Row& row = s.row;
  const RunInputs& inputs = s.inputs;
  const RunOptions& options = s.options;
  const int number = row.number;
  std::optional<RunResult> half;  // the same case at half its step, for a step check
  // Only a sound run has measures to compare.
  if (StepChecked(plan, number) && result.started && !result.stopped &&
      result.outcome != RunOutcome::Unsound)
    half = RunAtHalfStep(inputs, options, host);

  row.message = result.message;
  switch (result.outcome) {
    case RunOutcome::Refused:
      row.outcome = kRefused;
      // A refusal that names a box gets the box's name in front, in the same form StartOne uses;
      // otherwise the run's message stands alone.
      if (result.refusal)
        row.message = std::string(BoxName(result.refusal->box)) + ": " + result.message;
      break;
    case RunOutcome::BedFileRefused:
      row.outcome = kBedRefused;
      row.message = inputs.BedFile() + ": " + result.message;
      break;
    case RunOutcome::ResultFileFailed:
      // Not an outcome of the case: the sweep stops on it and the case runs again next time.
      row.outcome = kStopped;
      row.sheetFailed = true;
      row.sheetFile = result.file;
      break;
    case RunOutcome::Complete: row.outcome = kComplete; break;
    case RunOutcome::OutOfGas: row.outcome = kOutOfGas; break;
    case RunOutcome::Unsound: row.outcome = kUnsound; break;
  }
  // Overrides what the switch chose: a run that was stopped is recorded as stopped even if its
  // outcome reads complete.
  if (result.stopped && result.outcome != RunOutcome::ResultFileFailed) row.outcome = kStopped;
  // A check cut short is run again with its case.
  if (half && half->stopped && row.outcome != kStopped) row.outcome = kStopped;
  row.scheme = SchemeKey(result.scheme);
  row.stopReason = StopReasonKey(result.stopReason);
  if (result.started) {
    // Set for an unsound run as well: its stop time is kept while the measures below are left out.
    row.measured = true;
    row.stopTime = result.stopTime;
  }
  // An unsound run's numbers are not a deposit's.
  if (result.started && result.outcome != RunOutcome::Unsound) {
    row.front = result.frontLocation;
    row.frontVelocity = result.frontVelocity;
    row.runout = result.runout;
    row.maxFrontVelocity = result.maxFrontVelocity;
    row.maxFinalDepth = result.maxFinalDepth;
    row.atRest = result.atRest;
    row.tail = result.tailLocation;
    row.depositLength = result.depositLength;
    row.massTravel = result.massTravel;
    row.massDrop = result.massDrop;
    row.frontDropOverTravel = result.frontDropOverTravel;
    row.beyondBed = result.beyondBed;
    if (result.restTolerance) {
      row.restToleranceMetres = result.restToleranceMetres;
      row.remainingTravel = result.remainingTravel;
    }
    if (inputs.physics.hydroplaneFroude != 0) {
      row.hydroplaningTime = result.hydroplaning.time;
      row.hydroplaningLength = result.hydroplaning.maxLength;
    }
    if (plan.targets.observed) {
      // NMax counts nodes, and cells lie between neighbouring nodes: with NMax 5 there are 5
      // positions and 5 depths, but 4 cell volumes, hence n - 1 below.
      const std::size_t n = static_cast<std::size_t>(ms.NMax);
      row.profileRms =
          plan.targets.profileThickness == Targets::Thickness::Nodes
              ? ProfileRms(*plan.targets.observed, {ms.XNode.data(), n}, {ms.DNode.data(), n})
              : ProfileRmsOfCells(*plan.targets.observed, {ms.XNode.data(), n},
                                  {ms.VolCell.data(), n - 1});
      if (plan.targets.profileErrors()) {
        row.profileZ =
            plan.targets.profileThickness == Targets::Thickness::Nodes
                ? ProfileZ(*plan.targets.observed, {ms.XNode.data(), n}, {ms.DNode.data(), n})
                : ProfileZOfCells(*plan.targets.observed, {ms.XNode.data(), n},
                                  {ms.VolCell.data(), n - 1});
      }
    }
  }
  if (half) {
    // Each compared measure is matched by its text to a table entry, whose member pointers say
    // which three row fields receive it. A measure without an entry is passed over.
    for (const MeasureCheck& check : CompareSteps(result, *half)) {
      for (const StepCheckMeasure& c : kStepCheckMeasures) {
        if (std::string_view(check.name) != c.measure) continue;
        row.*c.difference = check.difference;
        row.*c.extrapolated = check.extrapolated;
        row.*c.error = check.error;
      }
    }
  }
  // Counted from the start of StartOne, so it includes any half-step run and, in lanes, the time
  // spent stepping the other cases alongside.
  row.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
  return row;
}

Row RunOne(const SweepPlan& plan, const Case& c, const RunSettings& settings,
           const std::function<bool()>& stopAsked, ModelState& ms) {
  CaseStart s;
  if (!StartOne(plan, c, settings, s)) return s.row;
  SweepHost host(stopAsked);
  const RunResult result = RunCase(s.inputs, s.options, host, ms);
  return FinishOne(plan, s, result, host, ms);
}

void RunCases(const SweepPlan& plan, const std::vector<Case>& cases, const RunSettings& settings,
              const std::atomic<bool>& stop, Progress& progress,
              const std::function<bool(const Row&)>& onRow) {
  // Index of the next case to hand out; the atomic increment gives each index to one worker. It
  // may run past the end: 3 cases and 2 workers leave it at 5, as each worker draws once more to
  // learn that nothing is left.
  std::atomic<std::size_t> next{0};
  std::atomic<bool> halted{false};
  std::mutex rowLock;
  // Relaxed loads are enough, because the flags only ask for an end and no other data is read on
  // the strength of them.
  const std::function<bool()> stopAsked = [&] {
    return stop.load(std::memory_order_relaxed) || halted.load(std::memory_order_relaxed);
  };
  const auto take = [&]() -> const Case* {
    if (stop.load() || halted.load()) return nullptr;
    const std::size_t k = next.fetch_add(1);
    if (k >= cases.size()) return nullptr;
    progress.started.fetch_add(1);
    return &cases[k];
  };
  // Once halted, later rows are counted as done but not passed to onRow.
  const auto handOn = [&](const Row& row) {
    {
      const std::lock_guard<std::mutex> lock(rowLock);
      if (!halted.load()) {
        // Halted before the lock is let go, so that no other worker hands on a row after
        // the one that failed.
        try {
          if (!onRow(row)) halted.store(true);
        } catch (...) {
          // Set while the lock is still held, as above. Unwinding then releases rowLock before
          // guarded takes it again to keep the exception; the mutex is not recursive.
          halted.store(true);
          throw;
        }
      }
    }
    progress.done.fetch_add(1);
  };
  const auto work = [&] {
    if (settings.lanes != 1) {
      RunInLanes(plan, settings, settings.lanes, stopAsked, take, handOn);
      return;
    }
    ModelState ms;
    while (const Case* c = take()) handOn(RunOne(plan, *c, settings, stopAsked, ms));
  };
  std::exception_ptr fault;
  // An exception leaving a thread's function would end the program, so it is caught here. The
  // first one is kept, and halting makes the other workers wind down.
  const auto guarded = [&]() noexcept {
    try {
      work();
    } catch (...) {
      const std::lock_guard<std::mutex> lock(rowLock);
      if (!fault) fault = std::current_exception();
      halted.store(true);
    }
  };
  // No more threads than cases, and at least one: 8 jobs for 3 cases give 3 threads, and no cases
  // give 1. The comparison is in long long so that a large case count is not cut down to int
  // first.
  const long long wanted = std::min<long long>(settings.jobs, static_cast<long long>(cases.size()));
  const int threads = static_cast<int>(std::clamp<long long>(wanted, 1, kMostJobs));
  std::vector<std::thread> pool;
  try {
    // The caller is one of the workers, so the pool holds one fewer. Reserving first means no
    // reallocation can fail after threads have started.
    pool.reserve(static_cast<std::size_t>(threads - 1));
    for (int t = 1; t < threads; ++t) pool.emplace_back(guarded);
  } catch (const std::exception&) {
    // Out of threads or of memory for their stacks: the ones started share the cases.
  }
  guarded();
  // The workers use this function's locals by reference, so all must end before it returns. After
  // the joins, fault can be read without the lock.
  for (std::thread& t : pool) t.join();
  if (fault) std::rethrow_exception(fault);
}

// The thread keeps a pointer to this object, which is why it cannot be copied. A std::thread that
// fails to start has run nothing, so the fallback does not run the cases twice.
CasesThread::CasesThread(const SweepPlan& plan, const std::vector<Case>& cases,
                         const RunSettings& settings, const std::atomic<bool>& stop,
                         Progress& progress, const std::function<bool(const Row&)>& onRow,
                         const InPlace& inPlace)
    : onRow_(onRow) {
  const auto run = [this, &plan, &cases, &settings, &stop, &progress]() noexcept {
    try {
      RunCases(plan, cases, settings, stop, progress, onRow_);
    } catch (...) {
      fault_ = std::current_exception();
    }
    // Told after an exception too, and after fault_ is stored; otherwise WaitFor would go on
    // reporting unfinished work.
    finished_.Tell();
  };
  try {
    thread_ = std::thread(run);
  } catch (const std::exception&) {
    // No thread to wait beside: the cases run all the same, without the waiting.
    if (inPlace) {
      inPlace(run);
    } else {
      run();
    }
  }
}

// Waits for the cases but does not ask them to stop: a caller that wants a quick end sets its stop
// flag first. An exception not collected through Join is dropped.
CasesThread::~CasesThread() {
  if (thread_.joinable()) thread_.join();
}

// fault_ is read only after the join, so it needs no lock. A second call, or one after the cases
// ran in place, returns at once with the same answer.
std::exception_ptr CasesThread::Join() {
  if (thread_.joinable()) thread_.join();
  return fault_;
}

}  // namespace dorv::study
