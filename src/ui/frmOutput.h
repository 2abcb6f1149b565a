#pragma once
// The output form: the live graph, the three readouts, the status line, Return and Exit. It owns
// the model state of the runs shown on it and is the host that a run reports to.

#include <QWidget>
#include <utility>
#include <vector>

#include "core/ModelState.h"
#include "core/RunHost.h"
#include "core/RunSources.h"

class QLineEdit;
class QLabel;
class QPushButton;
class QProgressBar;

namespace dorv {
enum class RunOutcome;
}

namespace dorv::ui {

class GraphBox;
class frmInput;

class frmOutput : public QWidget, public dorv::RunHost {
  Q_OBJECT
 public:
  explicit frmOutput(frmInput* input);

  dorv::ModelState& State() { return ms_; }
  const dorv::ModelState& State() const { return ms_; }

  // Shows the form for a new run: status "Setting up Model...", readouts empty, painted at once.
  void PrepareRun();
  // The whole run, inside the caller; returns when it is over.
  dorv::RunOutcome Run(const dorv::RunSources& src);
  bool Running() const { return running_; }
  // Closed by Return, Exit or its title bar: it is not shown again; the next Run makes a new one.
  bool IsClosed() const { return closed_; }
  // Closes the form without asking; during a run it is only hidden, the run still uses its state.
  void CloseForm();

  void cmdExit_Click();
  void cmdReturn_Click();

  // RunHost
  void ShowStatus(const std::string& text) override;
  void ProcessPendingEvents() override;
  void SetupGraph(const dorv::ModelState& ms, const dorv::GraphAxes& axes) override;
  void HideGraph() override;
  void PlotProfile(const dorv::ModelState& ms) override;
  void ShowReadouts(const dorv::ModelState& ms) override;
  void ReportFault(dorv::FaultKind kind, const std::string& message) override;
  void EndProgram() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  frmInput* input_;
  dorv::ModelState ms_;
  std::vector<std::pair<double, double>> profile_;  // reused from one drawing to the next

  GraphBox* picGraphBox_ = nullptr;
  QLineEdit* txtTotalTime_ = nullptr;
  QLineEdit* txtFrontLoc_ = nullptr;
  QLineEdit* txtFrontVel_ = nullptr;
  QLineEdit* txtProgStat_ = nullptr;
  QProgressBar* progressRun_ = nullptr;
  QPushButton* cmdReturn_ = nullptr;
  QPushButton* cmdExit_ = nullptr;

  bool running_ = false;
  bool closed_ = false;
  bool closingByProgram_ = false;
  bool ending_ = false;
};

}  // namespace dorv::ui
