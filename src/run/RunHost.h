#pragma once
// What a run needs of whoever shows it: the output window, a command or a test.

#include <string>

#include "numerics/ModelState.h"
#include "results/GraphScale.h"

namespace dorv {

// Texts the status line shows; the blanks are part of them.
inline constexpr const char* kStatusSettingUp = "Setting up Model...";
inline constexpr const char* kStatusOutOfGas = "Ran out of gas.  Return or Exit.";
inline constexpr const char* kStatusComplete = "Calculations complete. Return or Exit";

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
  // Lets the user act. True when a stop has been asked for (Return, Exit, Ctrl-C, a signal); the
  // run then ends as soon as it can, with its last rows written and its files closed.
  virtual bool ProcessPendingEvents() = 0;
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
};

// A host that shows nothing and never stops a run.
class QuietHost : public RunHost {
 public:
  void ShowStatus(const std::string&) override {}
  bool ProcessPendingEvents() override { return false; }
  void SetupGraph(const ModelState&, const GraphAxes&) override {}
  void HideGraph() override {}
  void PlotProfile(const ModelState&) override {}
  void ShowReadouts(const ModelState&) override {}
  void ReportFault(FaultKind, const std::string&) override {}
};

}  // namespace dorv
