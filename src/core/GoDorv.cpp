#include "core/GoDorv.h"

#include <cerrno>
#include <cstdio>

#include "bed/BedFile.h"
#include "core/BilinearScheme.h"
#include "core/Deposit.h"
#include "core/HBScheme.h"
#include "core/RunParams.h"
#include "core/Stepping.h"
#include "results/GraphScale.h"
#include "results/ResultFiles.h"

namespace dorv {

namespace {

void SetStatus(ModelState& ms, RunHost& host, const std::string& text) {
  host.ShowStatus(text);
  ms.ProgStat = text;
}

// The sheet a failed note or close most likely concerns: the one whose stream holds the error.
const std::string& FailedSheet(const ModelState& ms) {
  if (ms.frntfnum != nullptr && std::ferror(ms.frntfnum) != 0 &&
      !(ms.outfnum != nullptr && std::ferror(ms.outfnum) != 0)) {
    return ms.frntfname;
  }
  return ms.outfname;
}

// Graph or no graph, the result files, the clock and time zero. False when no step may follow.
bool SetupOutputs(ModelState& ms, const RunSources& src, RunHost& host) {
  if (ms.ShowGraph) {
    const GraphAxes axes = ScaleGraph(ms);
    host.SetupGraph(ms, axes);
  } else {
    host.HideGraph();
  }
  const std::string fault = OpenResultFiles(ms, src);
  if (!fault.empty()) {
    SetStatus(ms, host, fault);
    host.ReportFault(FaultKind::ResultFile, fault);
    return false;
  }
  ms.fwt = ms.fwf;
  ms.owt = ms.owf;
  ms.TotalTime = 0;
  ms.dt = ms.delt / 60;
  WriteFrontRowOrNote(ms);
  WriteProfileOrNote(ms);
  if (ms.ShowGraph) host.PlotProfile(ms);
  host.ShowReadouts(ms);
  return true;
}

RunOutcome FinishRun(ModelState& ms, RunHost& host) {
  if (ms.ShowGraph) host.PlotProfile(ms);
  host.ShowReadouts(ms);
  WriteFrontRowOrNote(ms);
  WriteProfileOrNote(ms);
  errno = 0;
  if (!ms.Unsound.empty() && !WriteClosingNote(ms, ms.Unsound)) {
    NoteWriteFault(ms, FailedSheet(ms));
  }
  const std::string closing = FailedSheet(ms);  // read while the streams still exist
  errno = 0;
  if (!CloseResultFiles(ms)) NoteWriteFault(ms, closing);

  RunOutcome outcome = RunOutcome::Complete;
  if (!ms.Unsound.empty()) {
    SetStatus(ms, host, ms.Unsound);
    host.ReportFault(FaultKind::Unsound, ms.Unsound);
    outcome = RunOutcome::Unsound;
  }
  if (!ms.WriteFault.empty()) {
    // The unsound message keeps the status line; the lost results are reported all the same.
    if (ms.Unsound.empty()) SetStatus(ms, host, ms.WriteFault);
    host.ReportFault(FaultKind::ResultFile, ms.WriteFault);
    outcome = RunOutcome::ResultFileFailed;
  }
  if (ms.Unsound.empty() && ms.WriteFault.empty()) {
    if (ms.ProgStat != kStatusOutOfGas) {
      SetStatus(ms, host, kStatusComplete);
    } else {
      outcome = RunOutcome::OutOfGas;
    }
  }
  if (ms.ExitAfterRun) host.EndProgram();
  return outcome;
}

}  // namespace

RunOutcome GoDorv(ModelState& ms, const RunSources& src, RunHost& host) {
  ms.ProgStat = kStatusSettingUp;  // the window has shown it already
  ms.Unsound.clear();
  ms.WriteFault.clear();
  SetRunParams(ms, src.optGraph);
  const BedReadResult bed = ReadBedFile(src.BedFile, ms);
  if (!bed.ok) {
    host.ReportFault(FaultKind::BedFile, bed.message);
    return RunOutcome::BedFileRefused;
  }
  SetInitialDeposit(ms);
  if (!SetupOutputs(ms, src, host)) return RunOutcome::ResultFileFailed;
  if (ms.WriteFault.empty()) {
    if (src.optHB) {
      RunHBModel(ms, host);
    } else {
      RunBilinearModel(ms, host);
    }
  }
  return FinishRun(ms, host);
}

}  // namespace dorv
