#include "run/RunCase.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>

#include "bed/BedFile.h"
#include "numerics/Deposit.h"
#include "numerics/Rheology.h"
#include "numerics/RunParams.h"
#include "numerics/Scheme.h"
#include "numerics/Stepping.h"
#include "results/GraphScale.h"
#include "results/ResultSheets.h"
#include "results/SheetFormat.h"

namespace dorv {

namespace {

// One run of a handed-over model state: the writers, the stepping, the end.
class Driver {
 public:
  Driver(ModelState& ms, RunHost& host, Rheology rheology, SchemeVariant variant,
         std::vector<ResultWriter*> writers)
      : ms_(ms), host_(host), rheology_(rheology), variant_(variant), writers_(std::move(writers)) {}

  RunResult Run(const std::string& bedFile, bool showGraph);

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
  bool OpenWriters();
  void Step(Scheme& scheme);
  RunResult Finish();

  ModelState& ms_;
  RunHost& host_;
  Rheology rheology_;
  SchemeVariant variant_;
  std::vector<ResultWriter*> writers_;
  std::string status_ = kStatusSettingUp;  // the window has shown it already
  std::string unsound_;
  std::string writeFault_;
  bool stopped_ = false;
};

// Creates every writer's files, in order; a writer that cannot leaves the ones before it closed.
bool Driver::OpenWriters() {
  for (std::size_t k = 0; k < writers_.size(); ++k) {
    const std::string fault = writers_[k]->Open(ms_, rheology_);
    if (!fault.empty()) {
      for (std::size_t j = 0; j < k; ++j) writers_[j]->Close();
      writeFault_ = fault;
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
  bool outOfGasShown = false;
  for (;;) {
    const Clock::time_point start = Clock::now();
    const StepPause pause = scheme.Step(ms_, chunk);
    const Clock::time_point now = Clock::now();
    if (ms_.OutOfGas && !outOfGasShown) {
      SetStatus(kStatusOutOfGas);
      outOfGasShown = true;
    }
    if (pause == StepPause::Unsound) {
      unsound_ = UnsoundNote(ms_.TotalTime);
      return;
    }
    if (pause == StepPause::Budget) {
      const auto took = now - start;
      if (took < kChunk / 2 && chunk < std::numeric_limits<std::int64_t>::max() / 2) {
        chunk *= 2;
      } else if (took > kChunk * 2 && chunk > 1) {
        chunk /= 2;
      }
      if (now - lastPoll >= kPoll) {
        lastPoll = now;
        if (host_.ProcessPendingEvents()) {
          stopped_ = true;
          return;
        }
      }
      continue;
    }
    if (pause != StepPause::RowDue) return;
    lastPoll = now;
    if (host_.ProcessPendingEvents()) stopped_ = true;
    if (stopped_ || ms_.OutOfGas) return;
    if (ms_.ShowGraph) host_.PlotProfile(ms_);
    host_.ShowReadouts(ms_);
    FrontRow();
    ms_.fwt = ms_.fwf + ms_.fwt;
    if (!((ms_.owt - ms_.TotalTime) / ms_.dt > 1)) {
      Profile();
      ms_.owt = ms_.owf + ms_.owt;
    }
    if (WriteFailed() || ms_.TotalTime >= ms_.EndTime) return;
  }
}

RunResult Driver::Run(const std::string& bedFile, bool showGraph) {
  RunResult result;
  result.scheme = variant_;
  SetRunParams(ms_, showGraph);
  const BedReadResult bed = ReadBedFile(bedFile, ms_);
  if (!bed.ok) {
    host_.ReportFault(FaultKind::BedFile, bed.message);
    result.outcome = RunOutcome::BedFileRefused;
    result.status = status_;
    result.message = bed.message;
    return result;
  }
  SetInitialDeposit(ms_);

  if (ms_.ShowGraph) {
    const GraphAxes axes = ScaleGraph(ms_);
    host_.SetupGraph(ms_, axes);
  } else {
    host_.HideGraph();
  }
  if (!OpenWriters()) {
    SetStatus(writeFault_);
    host_.ReportFault(FaultKind::ResultFile, writeFault_);
    result.outcome = RunOutcome::ResultFileFailed;
    result.status = status_;
    result.message = writeFault_;
    return result;
  }
  ms_.fwt = ms_.fwf;
  ms_.owt = ms_.owf;
  ms_.TotalTime = 0;
  ms_.dt = ms_.delt / 60;
  FrontRow();
  Profile();
  if (ms_.ShowGraph) host_.PlotProfile(ms_);
  host_.ShowReadouts(ms_);
  if (!WriteFailed()) {
    for (ResultWriter* w : writers_) w->Commit();
  }

  if (!WriteFailed()) {
    const RheologyInfo& rh = RheologyOf(rheology_);
    const std::unique_ptr<Scheme> scheme =
        variant_ == SchemeVariant::Implicit ? rh.prepareImplicit(ms_) : rh.prepare(ms_);
    SetStatus(rh.runningStatus);
    Step(*scheme);
  }
  return Finish();
}

// The last rows at the time the run ended, the note of an unsound run, the files closed.
RunResult Driver::Finish() {
  if (ms_.ShowGraph) host_.PlotProfile(ms_);
  host_.ShowReadouts(ms_);
  FrontRow();
  Profile();
  if (const char* note = SchemeNote(variant_)) {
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
  for (ResultWriter* w : writers_) w->Close();
  WriteFailed();

  RunResult result;
  result.scheme = variant_;
  result.outcome = RunOutcome::Complete;
  if (!unsound_.empty()) {
    SetStatus(unsound_);
    host_.ReportFault(FaultKind::Unsound, unsound_);
    result.outcome = RunOutcome::Unsound;
    result.message = unsound_;
  }
  if (!writeFault_.empty()) {
    // The unsound message keeps the status line; the lost results are reported all the same.
    if (unsound_.empty()) SetStatus(writeFault_);
    host_.ReportFault(FaultKind::ResultFile, writeFault_);
    result.outcome = RunOutcome::ResultFileFailed;
    result.message = writeFault_;
  }
  if (unsound_.empty() && writeFault_.empty()) {
    if (status_ != kStatusOutOfGas) {
      SetStatus(kStatusComplete);
    } else {
      result.outcome = RunOutcome::OutOfGas;
    }
  }
  result.status = status_;
  result.stopped = stopped_;
  result.stopTime = ms_.TotalTime;
  result.frontLocation = ms_.XNode[ms_.NMax];
  result.frontVelocity = ms_.Uavg[ms_.NMax];
  return result;
}

}  // namespace

RunResult RunCase(const RunRequest& request, RunHost& host, ModelState& ms) {
  const InputTexts& in = request.inputs;
  if (std::optional<ValidationFault> fault = ValidateRun(in, request.writeSheets)) {
    RunResult result;
    result.scheme = request.scheme;
    result.outcome = RunOutcome::Refused;
    result.message = fault->message;
    result.refusal = std::move(fault);
    return result;
  }
  if (request.scheme == SchemeVariant::Implicit && !RheologyOf(in.rheology).prepareImplicit) {
    RunResult result;
    result.scheme = request.scheme;
    result.outcome = RunOutcome::Refused;
    result.message = kImplicitNeedsHB;
    return result;
  }
  HandOver(in, ms);
  ResultSheets sheets(in.OutPath, in.OutFile, in.FrontFile,
                      {{in.BedFile, "bed elevation data file"},
                       {request.paramFile, "parameter file"}});
  std::vector<ResultWriter*> writers;
  if (request.writeSheets) writers.push_back(&sheets);
  writers.insert(writers.end(), request.moreWriters.begin(), request.moreWriters.end());
  Driver driver(ms, host, in.rheology, request.scheme, std::move(writers));
  return driver.Run(in.BedFile, request.showGraph);
}

}  // namespace dorv
