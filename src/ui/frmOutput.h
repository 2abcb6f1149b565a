#pragma once
// The output form: the live graph, the three readouts, the status line, Return and Exit. It owns
// the model state of the runs shown on it and is the host that a run reports to.

#include <QElapsedTimer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "numerics/ModelState.h"
#include "run/RunCase.h"
#include "run/RunHost.h"

class QLineEdit;
class QLabel;
class QPushButton;
class QProgressBar;

namespace dorv::ui {

class GraphBox;
class frmInput;

class frmOutput : public QWidget, public dorv::RunHost {
  Q_OBJECT
 public:
  // During a run the graph and the readouts are brought up to date at most once in this many
  // milliseconds (20 times a second): smooth to the eye, and the redraws take little of the
  // run's time (docs/performance.md).
  static constexpr qint64 kRedrawIntervalMs = 50;

  explicit frmOutput(frmInput* input);

  const dorv::ModelState& State() const { return ms_; }
  // The graph's scales of the current run.
  const dorv::GraphScale& Scale() const { return scale_; }

  // Shows the form for a new run: status "Setting up Model...", readouts empty, painted at once;
  // without the graph the readouts take its place and the form is shorter.
  void PrepareRun(bool showGraph = true);
  // The whole run, inside the caller; returns when it is over. When Exit was confirmed during
  // the run, the program ends once the run has closed its files.
  dorv::RunResult Run(const dorv::RunInputs& inputs, const dorv::RunOptions& options);
  // Asks the running run to stop at its next chance; with `exitAfter` the program ends then.
  void RequestStop(bool exitAfter);
  bool Running() const { return running_; }
  // What the last run on this form ended with.
  const dorv::RunResult& LastResult() const { return lastResult_; }
  // Closed by Return, Exit or its title bar: it is not shown again; the next Run makes a new one.
  bool IsClosed() const { return closed_; }
  // Closes the form without asking; during a run it is only hidden, the run still uses its state.
  void CloseForm();

  void cmdExit_Click();
  void cmdReturn_Click();

  // Writes what the graph shows, drawn by its own painting at `scale` times its size on screen:
  // SVG for a name ending in .svg, PNG otherwise. Through a side file, so that a failure leaves an
  // earlier file as it was. Empty on success, else the message.
  QString SaveGraph(const QString& path, int scale);
  // "Save graph as PNG/SVG...": asks for the file and the scale, then saves.
  void SaveGraphAs();

  // RunHost
  void ShowStatus(const std::string& text) override;
  bool ProcessPendingEvents() override;
  void SetupGraph(const dorv::ModelState& ms, const dorv::GraphAxes& axes) override;
  void HideGraph() override;
  void PlotProfile(const dorv::ModelState& ms) override;
  void ShowReadouts(const dorv::ModelState& ms) override;
  void ReportFault(dorv::FaultKind kind, const std::string& message) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void ShowGraphArea(bool graph);
  // The graph and readouts follow the run at most once every kRedrawIntervalMs; DrawDue brings
  // them up to the latest state handed in.
  void DrawWhenDue();
  void DrawDue();

  frmInput* input_;
  dorv::ModelState ms_;
  dorv::GraphScale scale_;
  dorv::RunResult lastResult_;
  std::vector<std::pair<double, double>> profile_;       // reused from one drawing to the next
  std::vector<std::pair<QWidget*, QRect>> readoutPart_;  // all but the graph, as designed
  std::string resultFault_;  // a result file fault of the current run, told when it is over

  QElapsedTimer sinceDrawn_;
  QElapsedTimer sinceEvents_;
  QElapsedTimer sinceProgress_;
  QTimer drawTimer_;
  bool profileDue_ = false;
  bool readoutsDue_ = false;
  double readTime_ = 0, readFront_ = 0, readVelocity_ = 0, readEnd_ = 0;

  GraphBox* picGraphBox_ = nullptr;
  QLineEdit* txtTotalTime_ = nullptr;
  QLineEdit* txtFrontLoc_ = nullptr;
  QLineEdit* txtFrontVel_ = nullptr;
  QLineEdit* txtProgStat_ = nullptr;
  QProgressBar* progressRun_ = nullptr;
  QPushButton* cmdReturn_ = nullptr;
  QPushButton* cmdExit_ = nullptr;

  bool running_ = false;
  bool stopRequested_ = false;
  bool exitAfterRun_ = false;
  bool closed_ = false;
  bool closingByProgram_ = false;
  bool ending_ = false;
};

}  // namespace dorv::ui
