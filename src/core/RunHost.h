#pragma once
// What a run needs of whoever shows it: the output window, the headless command or a test.

#include <string>

#include "core/ModelState.h"
#include "results/GraphScale.h"

namespace dorv {

enum class FaultKind {
  BedFile,     // the bed file was refused; the run did not start
  ResultFile,  // a result file could not be created or written
  Unsound,     // the run became numerically unsound and was stopped
};

class RunHost {
 public:
  virtual ~RunHost() = default;

  // Replaces the status line and shows it at once.
  virtual void ShowStatus(const std::string& text) = 0;
  // Lets the user act: may set ms.StopRun and ms.ExitAfterRun.
  virtual void ProcessPendingEvents() = 0;
  // Graphical mode: scales, labels and bed markers are ready (ms.Plot* are set).
  virtual void SetupGraph(const ModelState& ms, const GraphAxes& axes) = 0;
  // Numeric mode: the drawing area is hidden for the whole run.
  virtual void HideGraph() = 0;
  // Redraws the thickness profile; persistent once ms.TotalTime >= ms.EndTime.
  virtual void PlotProfile(const ModelState& ms) = 0;
  // Simulated time, front location, front velocity.
  virtual void ShowReadouts(const ModelState& ms) = 0;
  // A fault the user must be told about; the message is final text.
  virtual void ReportFault(FaultKind kind, const std::string& message) = 0;
  // Ends the program at once (Exit was confirmed during the run).
  virtual void EndProgram() = 0;
};

}  // namespace dorv
