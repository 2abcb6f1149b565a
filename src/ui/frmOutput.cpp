#include "ui/frmOutput.h"

#include <QCloseEvent>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

#include "results/GraphScale.h"
#include "formats/NumberFormat.h"
#include "ui/GraphBox.h"
#include "ui/WinOps.h"
#include "ui/frmInput.h"

namespace dorv::ui {
namespace {

constexpr double kTwipsPerPixel = 15.0;
QRect Twips(int left, int top, int width, int height) {
  return QRect(qRound(left / kTwipsPerPixel), qRound(top / kTwipsPerPixel),
               qRound(width / kTwipsPerPixel), qRound(height / kTwipsPerPixel));
}

QFont Sized(QFont f, double points) {
  f.setPointSizeF(points);
  return f;
}

QLabel* Caption(QWidget* parent, const char* name, const char* text, QRect where) {
  auto* lbl = new QLabel(text, parent);
  lbl->setObjectName(name);
  lbl->setAlignment(Qt::AlignCenter);
  lbl->setFont(Sized(lbl->font(), 12));
  lbl->setGeometry(where);
  WidenToText(lbl);
  return lbl;
}

QLineEdit* Readout(QWidget* parent, const char* name, QRect where) {
  auto* box = new QLineEdit(parent);
  box->setObjectName(name);
  box->setAlignment(Qt::AlignCenter);
  box->setFont(Sized(box->font(), 12));
  box->setGeometry(where);
  box->setReadOnly(true);
  box->setEnabled(false);  // the user reads these, never edits them
  // Disabled, but as legible as any other text.
  QPalette pal = box->palette();
  pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
  box->setPalette(pal);
  return box;
}

QString Reading(double x) {
  if (!std::isfinite(x)) return QStringLiteral("n/a");
  return QString::fromStdString(dorv::FormatPattern(x, "###0.0000"));
}

constexpr int kProgressSteps = 1000;

// A button whose caption wraps onto further lines when it is wider than the button.
class WrappingButton : public QPushButton {
 public:
  using QPushButton::QPushButton;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    const QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this);
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                             QPalette::ButtonText));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
  }
};

}  // namespace

frmOutput::frmOutput(frmInput* input) : QWidget(nullptr), input_(input) {
  setObjectName("frmOutput");
  setWindowTitle("DORV...Output");
  setFixedSize(qRound(11880 / kTwipsPerPixel), qRound(8595 / kTwipsPerPixel));

  picGraphBox_ = new GraphBox(this);
  picGraphBox_->setGeometry(Twips(105, 255, 11775, 4515));

  Caption(this, "lblTotalTime", "Simulation Time (min)", Twips(645, 5280, 2550, 315));
  txtTotalTime_ = Readout(this, "txtTotalTime", Twips(630, 5640, 2550, 420));
  Caption(this, "lblFrontLoc", "Front Location (m)", Twips(4620, 5280, 2550, 315));
  txtFrontLoc_ = Readout(this, "txtFrontLoc", Twips(4590, 5655, 2550, 420));
  Caption(this, "lblFrontVel", "Front Velocity (m/s)", Twips(8565, 5295, 2550, 315));
  txtFrontVel_ = Readout(this, "txtFrontVel", Twips(8580, 5655, 2550, 420));
  Caption(this, "lblProgStat", "Program Status", Twips(600, 6975, 1665, 300));
  txtProgStat_ = Readout(this, "txtProgStat", Twips(615, 7350, 5985, 420));
  txtProgStat_->setText("Setting up model...");

  // Simulated time against the end time, in the free band under the readouts.
  progressRun_ = new QProgressBar(this);
  progressRun_->setObjectName("progressRun");
  progressRun_->setRange(0, kProgressSteps);
  progressRun_->setValue(0);
  progressRun_->setGeometry(Twips(630, 6300, 10500, 300));

  cmdReturn_ = new WrappingButton("Return to Input Form", this);
  cmdReturn_->setObjectName("cmdReturn");
  cmdReturn_->setFont(Sized(cmdReturn_->font(), 13.5));
  cmdReturn_->setGeometry(Twips(7455, 7170, 1605, 780));
  cmdExit_ = new QPushButton("Exit", this);
  cmdExit_->setObjectName("cmdExit");
  cmdExit_->setFont(Sized(cmdExit_->font(), 13.5));
  cmdExit_->setGeometry(Twips(9540, 7185, 1605, 780));

  connect(cmdReturn_, &QPushButton::clicked, this, &frmOutput::cmdReturn_Click);
  connect(cmdExit_, &QPushButton::clicked, this, &frmOutput::cmdExit_Click);

  CentreOnScreen(this);
}

void frmOutput::PrepareRun() {
  show();
  raise();
  activateWindow();
  ShowStatus(dorv::kStatusSettingUp);
  txtFrontVel_->clear();
  txtFrontLoc_->clear();
  txtTotalTime_->clear();
  progressRun_->setValue(0);
  RepaintNow(this);
}

dorv::RunResult frmOutput::Run(const dorv::RunRequest& request) {
  running_ = true;
  stopRequested_ = false;
  exitAfterRun_ = false;
  lastResult_ = dorv::RunCase(request, *this, ms_);
  running_ = false;
  if (exitAfterRun_) {
    ending_ = true;
    ui::EndProgram();
  }
  return lastResult_;
}

void frmOutput::RequestStop(bool exitAfter) {
  stopRequested_ = true;
  exitAfterRun_ = exitAfterRun_ || exitAfter;
}

void frmOutput::CloseForm() {
  closingByProgram_ = true;
  close();
  closingByProgram_ = false;
}

void frmOutput::cmdExit_Click() {
  if (!Ask(this, "Are you sure you want to exit Dorv?")) return;
  CloseForm();
  if (input_) input_->close();
  RequestStop(true);
}

void frmOutput::cmdReturn_Click() {
  if (!Ask(this, "Returning to the Input Form will cease current execution of Model. Continue?"))
    return;
  if (input_) input_->ShowAndRepaint();
  CloseForm();
  RequestStop(false);
}

void frmOutput::closeEvent(QCloseEvent* event) {
  if (!closingByProgram_ && !ending_ && running_) {
    // The title bar's close during a run means leaving it: the same question as Return.
    if (!Ask(this,
             "Returning to the Input Form will cease current execution of Model. Continue?")) {
      event->ignore();
      return;
    }
    if (input_) input_->ShowAndRepaint();
    RequestStop(false);
  }
  event->accept();
  closed_ = true;
  // The running run still uses the state: whoever started it deletes the form after it.
  if (!running_) deleteLater();
}

void frmOutput::ShowStatus(const std::string& text) {
  txtProgStat_->setText(QString::fromStdString(text));
  RepaintNow(txtProgStat_);
}

bool frmOutput::ProcessPendingEvents() {
  ui::ProcessPendingEvents();
  return stopRequested_;
}

void frmOutput::SetupGraph(const dorv::ModelState&, const dorv::GraphAxes& axes) {
  // A second run on an open form starts from an empty graph with a thin pen.
  picGraphBox_->ClearAll();
  picGraphBox_->show();
  for (int i = 0; i <= 10; ++i) {
    picGraphBox_->XLabel(i)->setText(QString::fromStdString(axes.xLabels[i]));
    picGraphBox_->YLabel(i)->setText(QString::fromStdString(axes.yLabels[i]));
  }
  picGraphBox_->SetPersistent(true);
  const QColor green(0, 255, 0);
  for (double u : axes.bedMarkersU) picGraphBox_->DrawLine(u, 0, u, 2, green);
  picGraphBox_->SetPersistent(false);
  picGraphBox_->SetPenWidth(2);
}

void frmOutput::HideGraph() { picGraphBox_->hide(); }

void frmOutput::PlotProfile(const dorv::ModelState& ms) {
  picGraphBox_->ClearProfile();
  if (ms.TotalTime >= ms.EndTime) picGraphBox_->SetPersistent(true);
  dorv::ProfilePoints(ms, profile_);
  picGraphBox_->DrawPolyline(profile_, QColor(255, 0, 0));
}

void frmOutput::ShowReadouts(const dorv::ModelState& ms) {
  txtTotalTime_->setText(Reading(ms.TotalTime));
  txtFrontLoc_->setText(Reading(ms.XNode[ms.NMax]));
  txtFrontVel_->setText(Reading(ms.Uavg[ms.NMax]));
  double share = ms.EndTime > 0 ? ms.TotalTime / ms.EndTime : 0.0;
  if (!std::isfinite(share)) share = 0.0;
  share = std::clamp(share, 0.0, 1.0);
  progressRun_->setValue(static_cast<int>(std::lround(share * kProgressSteps)));
}

void frmOutput::ReportFault(dorv::FaultKind kind, const std::string& message) {
  ShowFault(this, QString::fromStdString(message));
  if (kind == dorv::FaultKind::BedFile && input_) input_->FlagBedFile();
}

}  // namespace dorv::ui
