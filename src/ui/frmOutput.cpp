#include "ui/frmOutput.h"

#include <QAction>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "results/GraphScale.h"
#include "ui/GraphBox.h"
#include "ui/TextBoxes.h"
#include "ui/WinOps.h"
#include "ui/frmInput.h"

namespace dorv::ui {
namespace {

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

QLineEdit* Readout(QLineEdit* box, const char* name, QRect where) {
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

// The progress bar costs as much to paint as the whole graph; a few times a second shows progress.
constexpr qint64 kProgressGapMs = 250;
// Clicks and repaints are handled at most this often: quick enough to feel immediate, and a run
// with many front rows a second does not spend itself on asking the window system for nothing.
constexpr qint64 kEventsGapMs = 10;

// The design height of the form, and how far the readouts move up into the graph's place when
// the graph is hidden: from the top of their captions to the top of the graph.
constexpr int kDesignHeightTwips = 8595;
const int kNumericShiftPx = TwipsToPx(5280) - TwipsToPx(255);

}  // namespace

frmOutput::frmOutput(frmInput* input) : QWidget(nullptr), input_(input) {
  setObjectName("frmOutput");
  setWindowTitle("DORV...Output");
  setFixedSize(TwipsToPx(11880), TwipsToPx(kDesignHeightTwips));

  picGraphBox_ = new GraphBox(this);
  // As far from the right edge as from the left.
  picGraphBox_->setGeometry(TwipsRect(105, 255, 11880 - 2 * 105, 4515));

  Caption(this, "lblTotalTime", "Simulation Time (min)", TwipsRect(645, 5280, 2550, 315));
  txtTotalTime_ = Readout(new QLineEdit(this), "txtTotalTime", TwipsRect(630, 5640, 2550, 420));
  Caption(this, "lblFrontLoc", "Front Location (m)", TwipsRect(4620, 5280, 2550, 315));
  txtFrontLoc_ = Readout(new QLineEdit(this), "txtFrontLoc", TwipsRect(4590, 5655, 2550, 420));
  Caption(this, "lblFrontVel", "Front Velocity (m/s)", TwipsRect(8565, 5295, 2550, 315));
  txtFrontVel_ = Readout(new QLineEdit(this), "txtFrontVel", TwipsRect(8580, 5655, 2550, 420));
  Caption(this, "lblProgStat", "Program Status", TwipsRect(600, 6975, 1665, 300));
  // A message longer than the line shows its beginning; the whole of it is the tool tip.
  txtProgStat_ =
      Readout(new ElidedBox(Qt::ElideRight, this), "txtProgStat", TwipsRect(615, 7350, 5985, 420));
  txtProgStat_->setText("Setting up model...");

  // Simulated time against the end time, in the free band under the readouts.
  progressRun_ = new QProgressBar(this);
  progressRun_->setObjectName("progressRun");
  progressRun_->setRange(0, kProgressSteps);
  progressRun_->setValue(0);
  progressRun_->setGeometry(TwipsRect(630, 6300, 10500, 300));

  cmdReturn_ = new WrapButton("Return to Input Form", this);
  cmdReturn_->setObjectName("cmdReturn");
  cmdReturn_->setFont(Sized(cmdReturn_->font(), 13.5));
  cmdReturn_->setGeometry(TwipsRect(7455, 7170, 1605, 780));
  cmdExit_ = new QPushButton("Exit", this);
  cmdExit_->setObjectName("cmdExit");
  cmdExit_->setFont(Sized(cmdExit_->font(), 13.5));
  cmdExit_->setGeometry(TwipsRect(9540, 7185, 1605, 780));

  connect(cmdReturn_, &QPushButton::clicked, this, &frmOutput::cmdReturn_Click);
  connect(cmdExit_, &QPushButton::clicked, this, &frmOutput::cmdExit_Click);

  // The graph can be kept as a picture during a run and after it: from its context menu or with
  // the save shortcut anywhere in the window.
  auto* saveGraph = new QAction("Save graph as PNG/SVG...", this);
  saveGraph->setObjectName("actSaveGraph");
  saveGraph->setShortcut(QKeySequence::Save);
  saveGraph->setShortcutContext(Qt::WindowShortcut);
  connect(saveGraph, &QAction::triggered, this, &frmOutput::SaveGraphAs);
  picGraphBox_->addAction(saveGraph);
  picGraphBox_->setContextMenuPolicy(Qt::ActionsContextMenu);
  addAction(saveGraph);
  PressOnEnter(this);

  for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (w != picGraphBox_) readoutPart_.emplace_back(w, w->geometry());
  }
  drawTimer_.setSingleShot(true);
  connect(&drawTimer_, &QTimer::timeout, this, &frmOutput::DrawDue);

  CentreOnScreen(this);
}

void frmOutput::ShowGraphArea(bool graph) {
  const int shift = graph ? 0 : kNumericShiftPx;
  for (const auto& [w, designed] : readoutPart_) w->setGeometry(designed.translated(0, -shift));
  picGraphBox_->setVisible(graph);
  const int h = TwipsToPx(kDesignHeightTwips) - shift;
  if (h == height()) return;
  // Shorter or taller about the same middle, wherever the user has put the window.
  const int moveDown = (height() - h) / 2;
  setFixedSize(width(), h);
  move(x(), y() + moveDown);
}

void frmOutput::PrepareRun(bool showGraph) {
  ShowGraphArea(showGraph);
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

dorv::RunResult frmOutput::Run(const dorv::RunInputs& inputs, const dorv::RunOptions& options) {
  running_ = true;
  stopRequested_ = false;
  exitAfterRun_ = false;
  resultFault_.clear();
  sinceDrawn_.invalidate();
  sinceEvents_.invalidate();
  sinceProgress_.invalidate();
  lastResult_ = dorv::RunCase(inputs, options, *this, ms_);
  running_ = false;
  // The sheets say so too; here it stays in sight after the run.
  if (lastResult_.beyondBed && (lastResult_.outcome == dorv::RunOutcome::Complete ||
                                lastResult_.outcome == dorv::RunOutcome::OutOfGas)) {
    ShowStatus(lastResult_.status + "  The front ran past the last bed point at " +
               dorv::FormatPattern(lastResult_.beyondBedTime, "#0.0000") + " min.");
  }
  DrawDue();  // the last state, whenever it came
  if (!resultFault_.empty()) {
    const QString fault = QString::fromStdString(resultFault_);
    const bool neverStarted =
        lastResult_.outcome == dorv::RunOutcome::ResultFileFailed && lastResult_.stopTime == 0;
    if (neverStarted && input_ && !exitAfterRun_) {
      // Nothing ran and nothing is left to see here: no question about stopping, straight back
      // to the inputs, where the folder or a name has to change.
      input_->ShowAndRepaint();
      CloseForm();
      ShowFault(input_, fault);
      input_->Flag(dorv::Box::txtOutPath);
    } else {
      ShowFault(this, fault);
    }
  }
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

QString frmOutput::SaveGraph(const QString& path, int scale) {
  if (scale < 1) scale = 1;
  const QSize size = picGraphBox_->size();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (path.endsWith(".svg", Qt::CaseInsensitive)) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size * scale);
    svg.setViewBox(QRect(QPoint(0, 0), size * scale));
    svg.setTitle("DORV graph");
    QPainter p(&svg);
    p.scale(scale, scale);
    picGraphBox_->render(&p);
  } else {
    QImage image(size * scale, QImage::Format_ARGB32);
    image.fill(palette().color(QPalette::Window));
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(scale, scale);
      picGraphBox_->render(&p);
    }
    if (!image.save(&buffer, "PNG")) return "The graph could not be encoded as PNG.";
  }
  buffer.close();
  const std::string problem = dorv::ReplaceFileSafely(
      path.toStdString(),
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  return QString::fromStdString(problem);
}

void frmOutput::SaveGraphAs() {
  QString filter;
  QString path = QFileDialog::getSaveFileName(
      this, "Save graph as PNG/SVG", QDir::currentPath() + "/graph.png",
      "PNG image (*.png);;SVG drawing (*.svg)", &filter, QFileDialog::DontUseNativeDialog);
  if (path.isEmpty()) return;
  if (!path.endsWith(".png", Qt::CaseInsensitive) && !path.endsWith(".svg", Qt::CaseInsensitive))
    path += filter.contains("svg") ? ".svg" : ".png";
  bool ok = false;
  const int scale = QInputDialog::getInt(this, "Save graph", "Size (times the graph on screen):", 2,
                                         1, 8, 1, &ok);
  if (!ok) return;
  const QString problem = SaveGraph(path, scale);
  if (!problem.isEmpty()) ShowFault(this, problem);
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
  if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventsGapMs) return stopRequested_;
  sinceEvents_.start();
  ui::ProcessPendingEvents();
  return stopRequested_;
}

void frmOutput::SetupGraph(const dorv::ModelState&, const dorv::GraphAxes& axes) {
  // A second run on an open form starts from an empty graph with a thin pen.
  profileDue_ = false;
  scale_ = axes.scale;
  picGraphBox_->ClearAll();
  ShowGraphArea(true);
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

void frmOutput::HideGraph() { ShowGraphArea(false); }

void frmOutput::PlotProfile(const dorv::ModelState& ms) {
  dorv::ProfilePoints(ms, scale_, profile_);
  if (ms.TotalTime >= ms.EndTime) {
    // The profile that stays after the run is drawn at once, never left for later.
    profileDue_ = false;
    picGraphBox_->ClearProfile();
    picGraphBox_->SetPersistent(true);
    picGraphBox_->DrawPolyline(profile_, QColor(255, 0, 0));
    return;
  }
  profileDue_ = true;
  DrawWhenDue();
}

void frmOutput::ShowReadouts(const dorv::ModelState& ms) {
  readTime_ = ms.TotalTime;
  readFront_ = ms.XNode[ms.NMax];
  readVelocity_ = ms.Uavg[ms.NMax];
  readEnd_ = ms.EndTime;
  readoutsDue_ = true;
  DrawWhenDue();
}

void frmOutput::DrawWhenDue() {
  if (!running_ || !sinceDrawn_.isValid() || sinceDrawn_.elapsed() >= kRedrawIntervalMs) {
    DrawDue();
  } else if (!drawTimer_.isActive()) {
    drawTimer_.start(static_cast<int>(kRedrawIntervalMs - sinceDrawn_.elapsed()));
  }
}

void frmOutput::DrawDue() {
  drawTimer_.stop();
  if (!profileDue_ && !readoutsDue_) return;
  if (profileDue_) {
    picGraphBox_->ClearProfile();
    picGraphBox_->DrawPolyline(profile_, QColor(255, 0, 0));
    profileDue_ = false;
  }
  if (readoutsDue_) {
    // A box whose reading has not changed is not redrawn.
    for (const auto& [box, value] :
         {std::pair{txtTotalTime_, readTime_}, std::pair{txtFrontLoc_, readFront_},
          std::pair{txtFrontVel_, readVelocity_}}) {
      const QString text = Reading(value);
      if (text != box->text()) box->setText(text);
    }
    if (!running_ || !sinceProgress_.isValid() || sinceProgress_.elapsed() >= kProgressGapMs) {
      double share = readEnd_ > 0 ? readTime_ / readEnd_ : 0.0;
      if (!std::isfinite(share)) share = 0.0;
      share = std::clamp(share, 0.0, 1.0);
      // A progress bar repaints itself at once on a new value; held back, it is painted with the
      // rest at the next event processing.
      progressRun_->setUpdatesEnabled(false);
      progressRun_->setValue(static_cast<int>(std::lround(share * kProgressSteps)));
      progressRun_->setUpdatesEnabled(true);
      sinceProgress_.start();
    }
    readoutsDue_ = false;
  }
  sinceDrawn_.start();
}

void frmOutput::ReportFault(dorv::FaultKind kind, const std::string& message) {
  switch (kind) {
    case dorv::FaultKind::BedFile:
      // Told over the input form, which then holds the focus in the box to mend.
      if (input_) input_->ShowAndRepaint();
      ShowFault(input_ ? static_cast<QWidget*>(input_) : this, QString::fromStdString(message));
      if (input_) input_->FlagBedFile();
      break;
    case dorv::FaultKind::ResultFile:
      // Where it is shown depends on whether the run ever started: told once the run is over.
      resultFault_ = message;
      break;
    case dorv::FaultKind::Unsound: ShowFault(this, QString::fromStdString(message)); break;
  }
}

}  // namespace dorv::ui
