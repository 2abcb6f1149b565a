#include "run/RunCase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <variant>

#include "bed/BedFile.h"
#include "numerics/Deposit.h"
#include "numerics/ImplicitHBScheme.h"
#include "numerics/ImplicitPhysics.h"
#include "numerics/LaneStepping.h"
#include "numerics/Rheology.h"
#include "numerics/RunParams.h"
#include "numerics/Scheme.h"
#include "numerics/Stepping.h"
#include "results/GraphScale.h"
#include "results/ResultSheets.h"
#include "results/SheetFormat.h"
#include "setup/PhysicsInputs.h"

namespace dorv {

namespace {

// One run of a handed-over model state: the writers, the stepping, the end.
class Driver {
 public:
  Driver(ModelState& ms, RunHost& host, Rheology rheology, const RunOptions& options,
         std::vector<ResultWriter*> writers)
      : ms_(ms),
        host_(host),
        rheology_(rheology),
        options_(options),
        writers_(std::move(writers)) {}

  // Everything before the first step. False: the run ended before it, with `early`.
  bool Begin(const RunInputs& inputs, RunResult& early);
  // The scheme that steps the run; nullptr when a file failed before the first step.
  Scheme* scheme() { return scheme_.get(); }
  ModelState& state() { return ms_; }
  // The time steps, with the outputs, the user and the out-of-gas status between them.
  void Step(Scheme& scheme);
  // One pause of the stepping other than the budget handled: true while the run goes on.
  bool Paused(StepPause pause);
  // The host asked whether the user wants a stop: true when so; the run then ends.
  bool PollStop() {
    if (host_.ProcessPendingEvents()) stopped_ = true;
    return stopped_;
  }
  // The last rows, the notes and the writers finished, whether or not the run stepped.
  RunResult End() {
    RunResult result = Finish(scheme_.get());
    ms_.EndTime = endTime_;
    return result;
  }

 private:
  void SetStatus(const std::string& text) {
    host_.ShowStatus(text);
    status_ = text;
  }
  // The first fault of any writer, once it has one; a fault stops the run.
  bool WriteFailed() {
    if (writeFault_.empty()) {
      for (ResultWriter* w : writers_) {
        if (!w->Fault().empty()) {
          writeFault_ = w->Fault();
          writeFile_ = w->FaultFile();
          break;
        }
      }
    }
    return !writeFault_.empty();
  }
  void FrontRow() {
    for (ResultWriter* w : writers_) w->FrontRow(ms_);
  }
  void Profile() {
    for (ResultWriter* w : writers_) w->Profile(ms_);
  }
  void Plot() {
    if (options_.showGraph) host_.PlotProfile(ms_);
  }
  // The readouts, and what the measures need of them: the start, the greatest front velocity,
  // the front's first time beyond the bed.
  void Readouts() {
    host_.ShowReadouts(ms_);
    const double front = ms_.XNode[ms_.NMax];
    const double velocity = ms_.Uavg[ms_.NMax];
    if (!started_) {
      started_ = true;
      initialFront_ = front;
      initialFrontElevation_ = BedElevationAt(ms_, front);
      initialCentre_ = DepositMassCentre(ms_);
      maxFrontVelocity_ = velocity;
    } else if (velocity > maxFrontVelocity_) {
      maxFrontVelocity_ = velocity;
    }
    if (!beyondBed_ && front > ms_.BedLoc[ms_.NB]) {
      beyondBed_ = true;
      beyondBedTime_ = ms_.TotalTime;
    }
  }
  void Measure(RunResult& result, const Scheme* scheme) const;
  bool OpenWriters();
  RunResult Finish(const Scheme* scheme);
  // The result as it stands: outcome, status and message from the faults so far.
  RunResult Settled(const Scheme* scheme) const;

  ModelState& ms_;
  RunHost& host_;
  Rheology rheology_;
  const RunOptions& options_;
  std::vector<ResultWriter*> writers_;
  std::string status_ = kStatusSettingUp;  // the window has shown it already
  std::string unsound_;
  std::string writeFault_;
  FileFault writeFile_;
  bool stopped_ = false;
  bool outOfGasShown_ = false;
  bool started_ = false;
  double initialFront_ = 0;
  double initialFrontElevation_ = 0;
  MassCentre initialCentre_;
  double maxFrontVelocity_ = 0;
  bool beyondBed_ = false;
  double beyondBedTime_ = 0;
  double endTime_ = 0;  // min, the input's: the model's is the ceiling while a run goes on to rest
  std::unique_ptr<Scheme> scheme_;
};

// Creates every writer's files, in order; a writer that cannot leaves the ones before it closed.
bool Driver::OpenWriters() {
  for (std::size_t k = 0; k < writers_.size(); ++k) {
    const std::string fault = writers_[k]->Open(ms_, rheology_);
    if (!fault.empty()) {
      writeFault_ = fault;
      writeFile_ = writers_[k]->FaultFile();
      const RunResult failed = Settled(nullptr);
      for (std::size_t j = 0; j < k; ++j) writers_[j]->Finish(failed);
      return false;
    }
  }
  return true;
}

// The time steps, with the outputs, the user and the out-of-gas status between them. Between
// front rows the steps go in chunks of about kChunk of wall time, and the host is asked for a stop
// whenever kPoll has passed, so that a stop is served quickly whatever the node count and the
// output intervals. The chunks change nothing of the arithmetic.
void Driver::Step(Scheme& scheme) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kChunk = std::chrono::milliseconds(20);
  constexpr auto kPoll = std::chrono::milliseconds(50);
  // About a million node-steps, a few tens of milliseconds; then measured and kept near kChunk.
  std::int64_t chunk = std::max<std::int64_t>(1, 1000000 / std::max(1, ms_.NMax));
  Clock::time_point lastPoll = Clock::now();
  for (;;) {
    const Clock::time_point start = Clock::now();
    const StepPause pause = scheme.Step(ms_, chunk);
    const Clock::time_point now = Clock::now();
    if (pause == StepPause::Budget) {
      const auto took = now - start;
      if (took < kChunk / 2 && chunk < std::numeric_limits<std::int64_t>::max() / 2) {
        chunk *= 2;
      } else if (took > kChunk * 2 && chunk > 1) {
        chunk /= 2;
      }
      if (now - lastPoll >= kPoll) {
        lastPoll = now;
        if (PollStop()) return;
      }
      continue;
    }
    lastPoll = now;
    if (!Paused(pause)) return;
  }
}

bool Driver::Paused(StepPause pause) {
  if (ms_.OutOfGas && !outOfGasShown_) {
    SetStatus(kStatusOutOfGas);
    outOfGasShown_ = true;
  }
  if (pause == StepPause::Unsound) {
    unsound_ = UnsoundNote(ms_.TotalTime);
    return false;
  }
  if (pause != StepPause::RowDue) return false;
  if (host_.ProcessPendingEvents()) stopped_ = true;
  if (stopped_ || ms_.OutOfGas) return false;
  Plot();
  Readouts();
  FrontRow();
  ms_.fwt = ms_.fwf + ms_.fwt;
  if (!((ms_.owt - ms_.TotalTime) / ms_.dt > 1)) {
    Profile();
    ms_.owt = ms_.owf + ms_.owt;
  }
  return !WriteFailed() && !(ms_.TotalTime >= ms_.EndTime);
}

bool Driver::Begin(const RunInputs& inputs, RunResult& early) {
  endTime_ = ms_.EndTime;
  SetRunParams(ms_);
  const std::string* bedFile = std::get_if<std::string>(&inputs.bed);
  const BedReadResult bed =
      bedFile ? ReadBedFile(*bedFile, ms_) : ReadBedPoints(std::get<BedPoints>(inputs.bed), ms_);
  if (!bed.ok) {
    host_.ReportFault(FaultKind::BedFile, bed.message);
    RunResult result;
    result.scheme = options_.scheme;
    result.outcome = RunOutcome::BedFileRefused;
    result.status = status_;
    result.message = bed.message;
    early = std::move(result);
    return false;
  }
  SetInitialDeposit(ms_);

  if (options_.showGraph) {
    host_.SetupGraph(ms_, ScaleGraph(ms_));
  } else {
    host_.HideGraph();
  }
  if (!OpenWriters()) {
    SetStatus(writeFault_);
    host_.ReportFault(FaultKind::ResultFile, writeFault_);
    early = Settled(nullptr);
    early.status = status_;
    return false;
  }
  ms_.fwt = ms_.fwf;
  ms_.owt = ms_.owf;
  ms_.TotalTime = 0;
  ms_.dt = ms_.delt / 60;
  FrontRow();
  Profile();
  Plot();
  Readouts();
  if (!WriteFailed()) {
    for (ResultWriter* w : writers_) w->Commit();
  }

  if (!WriteFailed()) {
    const RheologyInfo& rh = RheologyOf(rheology_);
    scheme_ =
        options_.scheme == SchemeVariant::Implicit ? rh.prepareImplicit(ms_) : rh.prepare(ms_);
    scheme_->checkSoundness = options_.checkSoundness;
    if (options_.untilRest.on && options_.untilRest.tolerance) {
      const RestTolerance& t = *options_.untilRest.tolerance;
      if (t.percent) {
        scheme_->restShare = t.value / 100;
      } else {
        scheme_->restMetres = t.value;
      }
    }
    SetStatus(rh.runningStatus);
    // The headers have the input's end time; the stepping and its host see the ceiling.
    if (options_.untilRest.on) ms_.EndTime = LastStepTime(endTime_, options_.untilRest);
  }
  return true;
}

RunResult Driver::Settled(const Scheme* scheme) const {
  RunResult result;
  result.scheme = options_.scheme;
  result.stopped = stopped_;
  result.status = status_;
  result.untilRest = options_.untilRest.on;
  if (result.untilRest) {
    result.restCeiling = LastStepTime(endTime_, options_.untilRest);
    result.restTolerance = options_.untilRest.tolerance;
  }
  if (!writeFault_.empty()) {
    result.outcome = RunOutcome::ResultFileFailed;
    result.message = writeFault_;
    result.file = writeFile_;
    // The unsound message keeps the status line; the lost results are reported all the same.
    result.status = unsound_.empty() ? writeFault_ : unsound_;
  } else if (!unsound_.empty()) {
    result.outcome = RunOutcome::Unsound;
    result.message = unsound_;
    result.status = unsound_;
  } else if (status_ == kStatusOutOfGas) {
    result.outcome = RunOutcome::OutOfGas;
  } else {
    result.outcome = RunOutcome::Complete;
    result.status = kStatusComplete;
  }

  if (!unsound_.empty()) {
    result.stopReason = StopReason::Unsound;
  } else if (stopped_) {
    result.stopReason = StopReason::Stopped;
  } else if (ms_.OutOfGas && scheme) {
    result.stopReason = scheme->OutOfGasReason();
  } else if (!writeFault_.empty()) {
    result.stopReason = StopReason::ResultFile;
  } else if (scheme) {
    result.stopReason = StopReason::EndTime;
  }

  result.started = started_;
  if (started_) Measure(result, scheme);
  return result;
}

void Driver::Measure(RunResult& result, const Scheme* scheme) const {
  const int n = ms_.NMax;
  result.stopTime = ms_.TotalTime;
  result.frontLocation = ms_.XNode[n];
  result.frontVelocity = ms_.Uavg[n];
  result.tailLocation = ms_.XNode[1];
  result.initialFront = initialFront_;
  result.runout = ms_.XNode[n] - initialFront_;
  result.maxFrontVelocity = maxFrontVelocity_;
  double depth = ms_.DNode[1];
  for (int i = 2; i <= n; ++i) {
    if (ms_.DNode[i] > depth) depth = ms_.DNode[i];
  }
  result.maxFinalDepth = depth;
  result.depositLength = ms_.XNode[n] - ms_.XNode[1];

  const bool implicit = options_.scheme == SchemeVariant::Implicit;
  // Settled is at rest within the tolerance the run was given for it.
  const StopReason reason = scheme && ms_.OutOfGas ? scheme->OutOfGasReason() : StopReason::NotRun;
  bool still = implicit && (reason == StopReason::AtRest || reason == StopReason::Settled);
  if (!still) {
    still = true;
    for (int i = 1; i <= n && still; ++i) {
      const double u = std::fabs(ms_.Uavg[i]);
      still = implicit ? u == 0 : u < ms_.lateminvel;
    }
    // Still for a moment is not rest where the yield stress cannot hold the deposit.
    if (still && implicit) {
      if (ms_.physics.Any()) {
        ImplicitPhysics physics(ms_);
        still = YieldHoldsEveryNode(ms_, &physics);
      } else {
        still = YieldHoldsEveryNode(ms_);
      }
    }
  }
  result.atRest = still;

  const MassCentre centre = DepositMassCentre(ms_);
  result.massTravel = centre.x - initialCentre_.x;
  result.massDrop = initialCentre_.z - centre.z;
  const double travel = ms_.XNode[n] - initialFront_;
  result.frontDropOverTravel =
      travel > 0 ? (initialFrontElevation_ - BedElevationAt(ms_, ms_.XNode[n])) / travel
                 : std::numeric_limits<double>::quiet_NaN();
  result.beyondBed = beyondBed_;
  result.beyondBedTime = beyondBedTime_;
  result.lastBedPoint = ms_.BedLoc[ms_.NB];
  result.hydroplaning = ms_.hydroplaning;
  if (result.restTolerance) {
    const RestTolerance& t = *result.restTolerance;
    result.restToleranceMetres = t.percent ? t.value / 100 * std::fabs(result.runout) : t.value;
    result.remainingTravel = RemainingTravel(ms_);
  }
}

// The last rows at the time the run ended, the note of an unsound run, the writers finished.
RunResult Driver::Finish(const Scheme* scheme) {
  Plot();
  Readouts();
  FrontRow();
  Profile();
  if (const char* note = SchemeNote(options_.scheme)) {
    for (ResultWriter* w : writers_) w->Note(note);
  }
  // A run at rest by its end time has the sheets it had without the option.
  if (options_.untilRest.on && ms_.TotalTime > endTime_) {
    const std::string note = UntilRestNote(LastStepTime(endTime_, options_.untilRest));
    for (ResultWriter* w : writers_) w->Note(note);
  }
  if (beyondBed_) {
    const std::string note = BeyondBedNote(ms_.BedLoc[ms_.NB], beyondBedTime_);
    for (ResultWriter* w : writers_) w->Note(note);
  }
  if (!unsound_.empty()) {
    for (ResultWriter* w : writers_) w->Note(unsound_);
  }
  // A sheet that can still be written says that its results end early, and why.
  if (WriteFailed() && ms_.TotalTime > 0) {
    const std::string note = CutShortNote(ms_.TotalTime, writeFault_);
    for (ResultWriter* w : writers_) w->Note(note);
  }
  // Each writer learns how the run ended so far, the failures of the writers before it included.
  for (ResultWriter* w : writers_) {
    w->Finish(Settled(scheme));
    WriteFailed();
  }

  RunResult result = Settled(scheme);
  if (!unsound_.empty()) {
    SetStatus(unsound_);
    host_.ReportFault(FaultKind::Unsound, unsound_);
  }
  if (!writeFault_.empty()) {
    if (unsound_.empty()) SetStatus(writeFault_);
    host_.ReportFault(FaultKind::ResultFile, writeFault_);
  }
  if (unsound_.empty() && writeFault_.empty() && status_ != kStatusOutOfGas) {
    SetStatus(kStatusComplete);
  }
  return result;
}

}  // namespace

bool RestCeilingUsable(double minutes) { return std::isfinite(minutes) && minutes > 0; }

double LastStepTime(double endTime, const UntilRest& untilRest) {
  if (!untilRest.on) return endTime;
  const double ceiling = untilRest.ceiling ? *untilRest.ceiling : kRestCeilingFactor * endTime;
  return ceiling > endTime ? ceiling : endTime;
}

// What a case keeps between its calls: its options and writers, and the driver of its run.
struct CaseRun::Parts {
  explicit Parts(const RunOptions& o) : options(o) {}
  RunOptions options;
  std::optional<ResultSheets> sheets;
  std::optional<Driver> driver;
  std::optional<RunResult> early;  // the result of a run that ended before its first step
  std::unique_ptr<LaneRun> lane;
  bool over = false;
};

namespace {

RunResult RefusedWith(const RunOptions& options, std::string message) {
  RunResult result;
  result.scheme = options.scheme;
  result.outcome = RunOutcome::Refused;
  result.message = std::move(message);
  return result;
}

}  // namespace

CaseRun::CaseRun(const RunInputs& in, const RunOptions& options, RunHost& host, ModelState& ms)
    : parts_(std::make_unique<Parts>(options)) {
  Parts& p = *parts_;
  if (std::optional<ValidationFault> fault = CheckInputs(in, options.writeSheets)) {
    p.early = RefusedWith(options, fault->message);
    p.early->refusal = std::move(fault);
    return;
  }
  if (options.scheme == SchemeVariant::Implicit && !RheologyOf(in.rheology).prepareImplicit) {
    p.early = RefusedWith(options, kImplicitNeedsHB);
    return;
  }
  if (options.untilRest.on && options.untilRest.ceiling &&
      !RestCeilingUsable(*options.untilRest.ceiling)) {
    p.early = RefusedWith(options, kRestCeilingRefused);
    return;
  }
  if (options.untilRest.tolerance &&
      (!options.untilRest.on || !RestToleranceUsable(*options.untilRest.tolerance))) {
    p.early = RefusedWith(options, kRestToleranceRefused);
    return;
  }
  std::optional<PhysicsRefusal> fault = PhysicsFault(in.physics, in.rheology, options.scheme);
  if (!fault) fault = RemouldFault(in.physics, in.TauY);
  if (fault) {
    p.early = RefusedWith(options, fault->message);
    p.early->refusedOption = fault->name;
    return;
  }
  HandOver(in, ms);
  p.sheets.emplace(in.OutPath, in.OutFile, in.FrontFile,
                   std::vector<KeptFile>{{in.BedFile(), "bed elevation data file"},
                                         {options.paramFile, "parameter file"}});
  std::vector<ResultWriter*> writers;
  if (options.writeSheets) writers.push_back(&*p.sheets);
  writers.insert(writers.end(), options.writers.begin(), options.writers.end());
  p.driver.emplace(ms, host, in.rheology, p.options, std::move(writers));
  RunResult early;
  if (!p.driver->Begin(in, early)) {
    p.early = std::move(early);
    return;
  }
  p.over = p.driver->scheme() == nullptr;
  if (!p.over) {
    p.lane = PrepareLaneRun(ms, LaneKindOf(in.rheology, options.scheme, ms.HBExp));
    if (p.lane) p.lane->checkSoundness = options.checkSoundness;
  }
}

CaseRun::~CaseRun() = default;

bool CaseRun::Stepping() const { return !parts_->early && !parts_->over; }

LaneRun* CaseRun::Lane() { return Stepping() ? parts_->lane.get() : nullptr; }

void CaseRun::StepAlone() {
  if (!Stepping()) return;
  parts_->driver->Step(*parts_->driver->scheme());
  parts_->over = true;
}

StepPause CaseRun::StepOwn(std::int64_t budget) {
  if (!Stepping()) return StepPause::EndTime;
  return parts_->driver->scheme()->Step(parts_->driver->state(), budget);
}

bool CaseRun::Paused(StepPause pause) {
  if (!Stepping()) return false;
  if (pause == StepPause::Budget || parts_->driver->Paused(pause)) return true;
  parts_->over = true;
  return false;
}

bool CaseRun::PollStop() {
  if (!Stepping()) return true;
  if (!parts_->driver->PollStop()) return false;
  parts_->over = true;
  return true;
}

RunResult CaseRun::Finish() {
  Parts& p = *parts_;
  if (p.early) return *p.early;
  p.over = true;
  p.early = p.driver->End();
  return *p.early;
}

RunResult RunCase(const RunInputs& in, const RunOptions& options, RunHost& host, ModelState& ms) {
  CaseRun run(in, options, host, ms);
  run.StepAlone();
  return run.Finish();
}

RunResult RunCase(const RunInputs& inputs, const RunOptions& options, RunHost& host) {
  ModelState ms;
  return RunCase(inputs, options, host, ms);
}

RunResult RunAtHalfStep(const RunInputs& inputs, const RunOptions& options, RunHost& host) {
  RunInputs half = inputs;
  half.DeltaT = inputs.DeltaT / 2;
  RunOptions quiet = options;
  quiet.showGraph = false;
  quiet.writeSheets = false;
  quiet.writers.clear();
  return RunCase(half, quiet, host);
}

}  // namespace dorv
