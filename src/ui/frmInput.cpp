#include "ui/frmInput.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "formats/Numbers.h"
#include "results/TidyTables.h"
#include "run/RunCase.h"
#include "setup/ParamFile.h"
#include "setup/TimeStep.h"
#include "ui/TextBoxes.h"
#include "ui/WinOps.h"
#include "ui/frmChangePath.h"
#include "ui/frmOutput.h"
#include "ui/frmPickFile.h"

namespace dorv::ui {
namespace {

constexpr double kBigFont = 13.5;    // Run, Exit and the four group captions
constexpr double kFont = 9.75;       // labels, boxes and options
constexpr double kSmallFont = 8.25;  // the buttons beside boxes

template <class W>
W* Sized(W* w, double points) {
  QFont f = w->font();
  f.setPointSizeF(points);
  w->setFont(f);
  return w;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
  auto* lbl = Sized(new QLabel(text, parent), kFont);
  lbl->setObjectName(name);
  return lbl;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const QString& caption, double points) {
  auto* g = Sized(new QGroupBox(caption, parent), points);
  g->setObjectName(name);
  return g;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, double points) {
  auto* b = Sized(new QPushButton(caption, parent), points);
  b->setObjectName(name);
  return b;
}

QRadioButton* MakeOption(QWidget* parent, const char* name, const QString& caption) {
  auto* o = Sized(new QRadioButton(caption, parent), kFont);
  o->setObjectName(name);
  return o;
}

// A framed pair of options side by side, the first one selected.
struct OptionPair {
  QGroupBox* frame;
  QRadioButton* first;
  QRadioButton* second;
};
OptionPair MakeOptionPair(QWidget* parent, const char* name, const QString& caption,
                          const char* firstName, const QString& firstCaption,
                          const char* secondName, const QString& secondCaption) {
  OptionPair pair;
  pair.frame = MakeGroup(parent, name, caption, kFont);
  auto* row = new QHBoxLayout(pair.frame);
  pair.first = MakeOption(pair.frame, firstName, firstCaption);
  pair.second = MakeOption(pair.frame, secondName, secondCaption);
  pair.first->setChecked(true);
  row->addWidget(pair.first);
  row->addWidget(pair.second);
  return pair;
}

// Exit leaves nothing behind that would keep the program alive.
void CloseDialogs() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    if (w->inherits("dorv::ui::frmPickFile") || w->inherits("dorv::ui::frmChangePath") ||
        w->inherits("dorv::ui::frmMakeBedFile"))
      w->close();
  }
}

std::string Utf8(const QString& s) { return s.toStdString(); }

// The text each kind of box must show whole at the form's smallest size: a number as long as a
// proposed time step, the default file names and output folder (a longer path is elided).
QString WidthSample(dorv::Box box) {
  switch (box) {
    case dorv::Box::txtBedFile:
    case dorv::Box::txtOutPath: return QStringLiteral("c:\\dorv\\data");
    case dorv::Box::txtOutFile:
    case dorv::Box::txtFrontFile: return QStringLiteral("frntfile.csv");
    default: return QStringLiteral("0.00042840");
  }
}

}  // namespace

QLineEdit* frmInput::AddBox(QWidget* parent, dorv::Box box) {
  // The design defaults are those of a fresh set of inputs.
  static const dorv::InputTexts defaults;
  const bool path = box == dorv::Box::txtBedFile || box == dorv::Box::txtOutPath;
  // A path is shown by its beginning and its end, which say where it leads.
  QLineEdit* edit = path ? new ElidedBox(Qt::ElideMiddle, parent) : new QLineEdit(parent);
  Sized(edit, kFont);
  edit->setText(QString::fromStdString(defaults.Text(box)));
  edit->setObjectName(dorv::BoxName(box));
  edit->setMinimumWidth(BoxWidthFor(edit, WidthSample(box)));
  boxes_[static_cast<int>(box)] = edit;
  return edit;
}

frmInput::frmInput() : QWidget(nullptr) {
  using dorv::Box;
  setObjectName("frmInput");
  setWindowTitle("DORV...Input");

  auto* grid = new QGridLayout(this);

  // Initial Conditions
  auto* fraInitial = MakeGroup(this, "fraInitial", "Initial Conditions", kBigFont);
  auto* gi = new QGridLayout(fraInitial);
  gi->addWidget(MakeLabel(fraInitial, "lblXTail", "Position of Tail of Mud Deposit (m)"), 0, 0);
  gi->addWidget(AddBox(fraInitial, Box::txtXTail), 0, 1, 1, 2);
  gi->addWidget(MakeLabel(fraInitial, "lblInitLen", "Initial Length of Mud Deposit (m)"), 1, 0);
  gi->addWidget(AddBox(fraInitial, Box::txtInitLen), 1, 1, 1, 2);
  gi->addWidget(MakeLabel(fraInitial, "lblDmax", "Maximum Thickness of Mud Deposit (m)"), 2, 0);
  gi->addWidget(AddBox(fraInitial, Box::txtDmax), 2, 1, 1, 2);
  gi->addWidget(MakeLabel(fraInitial, "lblBedFile", "Bed Elevation Data File:"), 3, 0, 1, 3);
  gi->addWidget(AddBox(fraInitial, Box::txtBedFile), 4, 0, 1, 2);
  auto* cmdPickFile = MakeButton(fraInitial, "cmdPickFile", "Choose/Create File", kSmallFont);
  gi->addWidget(cmdPickFile, 4, 2);
  gi->setRowStretch(5, 1);

  // Material Parameters
  auto* fraMaterial = MakeGroup(this, "fraMaterial", "Material Parameters", kBigFont);
  auto* gm = new QGridLayout(fraMaterial);
  // One option per rheology of the rheology table, the first chosen.
  QGroupBox* fraRheology = MakeGroup(fraMaterial, "fraRheology", "Rheology Model", kFont);
  auto* rheologyRow = new QHBoxLayout(fraRheology);
  for (const dorv::RheologyInfo* r = dorv::RheologiesBegin(); r != dorv::RheologiesEnd(); ++r) {
    QRadioButton* option = MakeOption(fraRheology, r->optionName, r->optionCaption);
    optRheology_.push_back(option);
    rheologyRow->addWidget(option);
  }
  optRheology_.front()->setChecked(true);
  gm->addWidget(fraRheology, 0, 0, 1, 2);
  lblGammaR_ = MakeLabel(fraMaterial, "lblGammaR", "Reference Strain Rate (1/s)");
  const dorv::RheologyInfo& chosen = *dorv::RheologiesBegin();
  lblHBExp_ = MakeLabel(fraMaterial, "lblHBExp", chosen.exponentLabel);
  lblTauY_ = MakeLabel(fraMaterial, "lblTauY", chosen.yieldLabel);
  lblRhoMud_ = MakeLabel(fraMaterial, "lblRhoMud", "Mud Density (kg/m^3)");
  lblambient_ = MakeLabel(fraMaterial, "lblambient", "Ambient Fluid Density (kg/m^3)");
  gm->addWidget(lblGammaR_, 1, 0);
  gm->addWidget(AddBox(fraMaterial, Box::txtGammaR), 1, 1);
  gm->addWidget(lblHBExp_, 2, 0);
  gm->addWidget(AddBox(fraMaterial, Box::txtHBExp), 2, 1);
  gm->addWidget(lblTauY_, 3, 0);
  gm->addWidget(AddBox(fraMaterial, Box::txtTauY), 3, 1);
  gm->addWidget(lblRhoMud_, 4, 0);
  gm->addWidget(AddBox(fraMaterial, Box::txtRhoMud), 4, 1);
  gm->addWidget(lblambient_, 5, 0);
  gm->addWidget(AddBox(fraMaterial, Box::txtrhoambient), 5, 1);
  gm->setRowStretch(6, 1);

  // Numerical Model Parameters
  auto* fraNumerical = MakeGroup(this, "fraNumerical", "Numerical Model Parameters", kBigFont);
  auto* gn = new QGridLayout(fraNumerical);
  gn->addWidget(MakeLabel(fraNumerical, "lblArtVisc", "Artificial Viscosity"), 0, 0);
  gn->addWidget(AddBox(fraNumerical, Box::txtArtVisc), 0, 1);
  gn->addWidget(MakeLabel(fraNumerical, "lblNodes", "Number of Nodes in Domain"), 1, 0);
  gn->addWidget(AddBox(fraNumerical, Box::txtNodes), 1, 1);
  auto* CmdTimestep = MakeButton(fraNumerical, "CmdTimestep", "Calculate Time Step (S)", kFont);
  gn->addWidget(CmdTimestep, 2, 0);
  gn->addWidget(AddBox(fraNumerical, Box::txtDeltaT), 2, 1);
  // Why no time step was proposed; its line is kept free so that nothing moves when it shows.
  lblTimeStepNote_ = Sized(new QLabel(fraNumerical), kSmallFont);
  lblTimeStepNote_->setObjectName("lblTimeStepNote");
  lblTimeStepNote_->setMinimumHeight(lblTimeStepNote_->fontMetrics().height());
  lblTimeStepNote_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  {
    QPalette pal = lblTimeStepNote_->palette();
    pal.setColor(QPalette::WindowText, QColor(160, 0, 0));
    lblTimeStepNote_->setPalette(pal);
  }
  gn->addWidget(lblTimeStepNote_, 3, 0, 1, 2);
  gn->addWidget(MakeLabel(fraNumerical, "lblEndTime", "Total Simulation Time (min)"), 4, 0);
  gn->addWidget(AddBox(fraNumerical, Box::txtEndTime), 4, 1);
  gn->setRowStretch(5, 1);

  // Output
  auto* fraOutput = MakeGroup(this, "fraOutput", "Output", kBigFont);
  auto* go = new QGridLayout(fraOutput);
  const OptionPair display = MakeOptionPair(fraOutput, "fraDisplay", "Output Display", "optGraph",
                                            "Graphical", "optNumeric", "Numeric");
  optGraph_ = display.first;
  optNumeric_ = display.second;
  go->addWidget(display.frame, 0, 0, 1, 3);
  go->addWidget(MakeLabel(fraOutput, "lblOutPath", "Output Path"), 1, 0);
  go->addWidget(AddBox(fraOutput, Box::txtOutPath), 1, 1);
  auto* cmdPickOutPath = MakeButton(fraOutput, "cmdPickOutPath", "Change Path", kSmallFont);
  go->addWidget(cmdPickOutPath, 1, 2);
  go->addWidget(MakeLabel(fraOutput, "lblOutFile", "OutFile Name"), 2, 0);
  go->addWidget(AddBox(fraOutput, Box::txtOutFile), 2, 1);
  go->addWidget(MakeLabel(fraOutput, "lblFrontFile", "FrontFile Name"), 3, 0);
  go->addWidget(AddBox(fraOutput, Box::txtFrontFile), 3, 1);
  auto* lblWriteOut = Sized(new TwoLineCaption("Output Writing Interval (min)", fraOutput), kFont);
  lblWriteOut->setObjectName("lblWriteOutPeriod");
  lblWriteOut->setAlignment(Qt::AlignCenter);
  go->addWidget(lblWriteOut, 2, 2);
  go->addWidget(AddBox(fraOutput, Box::txtWriteOutPeriod), 3, 2);
  // The small box stays as wide as its caption, so that room to spare goes to the path.
  BoxEdit(Box::txtWriteOutPeriod)->setMaximumWidth(lblWriteOut->minimumSizeHint().width());
  go->setRowStretch(4, 1);
  go->setColumnStretch(1, 1);

  cmdRunDorv_ = MakeButton(this, "cmdRunDorv", "Run DORV", kBigFont);
  cmdExit_ = MakeButton(this, "cmdExit", "Exit", kBigFont);

  grid->addWidget(fraInitial, 0, 0);
  grid->addWidget(fraMaterial, 0, 1);
  grid->addWidget(fraNumerical, 1, 0);
  grid->addWidget(fraOutput, 1, 1);
  grid->addWidget(cmdRunDorv_, 2, 0, Qt::AlignHCenter);
  grid->addWidget(cmdExit_, 2, 1, Qt::AlignHCenter);
  cmdRunDorv_->setMinimumSize(160, 44);
  cmdExit_->setMinimumSize(160, 44);

  // toggled, not clicked: a selection made by the program relabels just as a click does.
  for (std::size_t k = 0; k < optRheology_.size(); ++k) {
    const auto rheology = static_cast<dorv::Rheology>(k);
    connect(optRheology_[k], &QRadioButton::toggled, this, [this, rheology](bool checked) {
      if (checked) optRheology_Click(rheology);
    });
  }
  connect(cmdRunDorv_, &QPushButton::clicked, this, &frmInput::cmdRunDorv_Click);
  connect(cmdExit_, &QPushButton::clicked, this, &frmInput::cmdExit_Click);
  connect(CmdTimestep, &QPushButton::clicked, this, &frmInput::CmdTimestep_Click);
  connect(cmdPickFile, &QPushButton::clicked, this, &frmInput::cmdPickFile_Click);
  connect(cmdPickOutPath, &QPushButton::clicked, this, &frmInput::cmdPickOutPath_Click);
  // A note about the old inputs would mislead once they change.
  for (Box b : {Box::txtInitLen, Box::txtNodes})
    connect(BoxEdit(b), &QLineEdit::textChanged, lblTimeStepNote_, &QLabel::clear);

  PressOnEnter(this);

  // A setting of the desktop program, not an input of the run: offered on the form's context
  // menu, so the form keeps its controls and layout.
  actWriteTidyTables_ = new QAction("Write tidy tables", this);
  actWriteTidyTables_->setObjectName("actWriteTidyTables");
  actWriteTidyTables_->setCheckable(true);
  actWriteTidyTables_->setChecked(settings_.WriteTidyTables());
  connect(actWriteTidyTables_, &QAction::toggled, this,
          [this](bool on) { settings_.SetWriteTidyTables(on); });
  addAction(actWriteTidyTables_);
  actImplicitScheme_ = new QAction("Herschel-Bulkley: implicit yield scheme", this);
  actImplicitScheme_->setObjectName("actImplicitScheme");
  actImplicitScheme_->setCheckable(true);
  actImplicitScheme_->setChecked(settings_.ImplicitHBScheme());
  connect(actImplicitScheme_, &QAction::toggled, this,
          [this](bool on) { settings_.SetImplicitHBScheme(on); });
  addAction(actImplicitScheme_);
  setContextMenuPolicy(Qt::ActionsContextMenu);

  // The same size as the output form, which covers it during a run.
  resize(792, 573);
  CentreOnScreen(this);
}

frmInput::~frmInput() { delete output_.data(); }

QLineEdit* frmInput::BoxEdit(dorv::Box box) const { return boxes_[static_cast<int>(box)]; }

dorv::InputTexts frmInput::Texts() const {
  dorv::InputTexts in;
  for (int i = 0; i < 17; ++i) {
    const auto box = static_cast<dorv::Box>(i);
    in.Text(box) = Utf8(boxes_[i]->text());
  }
  in.rheology = ChosenRheology();
  return in;
}

void frmInput::RestoreTexts(const dorv::InputTexts& in) {
  for (int i = 0; i < 17; ++i) {
    const auto box = static_cast<dorv::Box>(i);
    if (box == dorv::Box::txtOutFile || box == dorv::Box::txtFrontFile) continue;
    boxes_[i]->setText(QString::fromStdString(in.Text(box)));
  }
  optRheology_[static_cast<std::size_t>(in.rheology)]->setChecked(true);
}

void frmInput::SaveParam() {
  const std::string problem = dorv::SaveParam(dorv::kParamFileName, Texts());
  if (!problem.empty()) ShowFault(this, QString::fromStdString(problem));
}

frmOutput* frmInput::Output() const {
  if (output_ && !output_->IsClosed()) return output_.data();
  return nullptr;
}

void frmInput::ShowAndRepaint() {
  show();
  raise();
  activateWindow();
  RepaintNow(this);
}

void frmInput::FlagBedFile() { Flag(dorv::Box::txtBedFile); }

void frmInput::Flag(dorv::Box box) {
  show();
  raise();
  activateWindow();
  FlagField(BoxEdit(box), false);
}

void frmInput::cmdRunDorv_Click() {
  // One run at a time: a second one would take over the first one's state and files.
  if (running_) return;
  const dorv::InputTexts in = Texts();
  std::variant<dorv::RunInputs, dorv::ValidationFault> parsed = dorv::ParseInputs(in);
  // The run saves its inputs first: one the parameter file would give back otherwise (and
  // every later item with it) stops the run as a failed check does.
  if (std::holds_alternative<dorv::RunInputs>(parsed)) {
    if (std::optional<dorv::ValidationFault> unkept = dorv::TextTheFileCannotKeep(in)) {
      parsed = *std::move(unkept);
    }
  }
  if (const auto* fault = std::get_if<dorv::ValidationFault>(&parsed)) {
    ShowFault(this, QString::fromStdString(fault->message));
    FlagField(BoxEdit(fault->box), fault->selectAll);
    return;
  }
  const dorv::RunInputs& inputs = std::get<dorv::RunInputs>(parsed);
  // The inputs are still in the boxes, so a parameter file that cannot be written stops nothing.
  SaveParam();

  if (!Output()) {
    if (output_) output_->deleteLater();
    output_ = new frmOutput(this);
  }
  QPointer<frmOutput> out = output_;
  dorv::RunOptions options;
  options.showGraph = optGraph_->isChecked();
  options.paramFile = dorv::kParamFileName;
  // The setting names the Herschel-Bulkley scheme; a bilinear run keeps its own.
  if (settings_.ImplicitHBScheme() && in.rheology == dorv::Rheology::HerschelBulkley) {
    options.scheme = dorv::SchemeVariant::Implicit;
  }
  dorv::TidyTables tidy(in.OutPath, in.BedFile, in.OutFile, in.FrontFile);
  if (settings_.WriteTidyTables()) options.writers.push_back(&tidy);
  out->PrepareRun(options.showGraph);

  running_ = true;
  cmdRunDorv_->setEnabled(false);
  out->Run(inputs, options);
  running_ = false;
  cmdRunDorv_->setEnabled(true);
  if (out && out->IsClosed()) out->deleteLater();
}

void frmInput::cmdExit_Click() {
  SaveParam();
  if (!Ask(this, "Are you sure you want to exit Dorv?")) return;
  close();
}

void frmInput::closeEvent(QCloseEvent* event) {
  // Whether by Exit or by the title bar, a run must not go on writing behind closed windows.
  if (running_ && output_) output_->RequestStop(true);
  if (Output()) Output()->CloseForm();
  CloseDialogs();
  event->accept();
  // During a run the program ends when the run has closed its files.
  if (!running_) EndProgram();
}

void frmInput::CmdTimestep_Click() {
  // For the scheme the run will take: the implicit one allows a longer step for the same answer.
  const bool implicit =
      settings_.ImplicitHBScheme() && ChosenRheology() == dorv::Rheology::HerschelBulkley;
  const dorv::TimeStepProposal proposal = dorv::ProposeStepFor(
      Utf8(BoxEdit(dorv::Box::txtInitLen)->text()), Utf8(BoxEdit(dorv::Box::txtNodes)->text()),
      Utf8(BoxEdit(dorv::Box::txtArtVisc)->text()), dorv::SchemeVariant::Implicit, implicit);
  // Without a proposal the box keeps what it held; the note beside it says why.
  if (proposal.text) BoxEdit(dorv::Box::txtDeltaT)->setText(QString::fromStdString(*proposal.text));
  lblTimeStepNote_->setText(QString::fromStdString(proposal.whyNot));
}

dorv::Rheology frmInput::ChosenRheology() const {
  for (std::size_t k = 0; k < optRheology_.size(); ++k) {
    if (optRheology_[k]->isChecked()) return static_cast<dorv::Rheology>(k);
  }
  return dorv::Rheology::HerschelBulkley;
}

void frmInput::optRheology_Click(dorv::Rheology rheology) {
  const dorv::RheologyInfo& r = dorv::RheologyOf(rheology);
  lblTauY_->setText(r.yieldLabel);
  lblHBExp_->setText(r.exponentLabel);
}

void frmInput::cmdPickFile_Click() { frmPickFile::Open(BoxEdit(dorv::Box::txtBedFile)); }

void frmInput::cmdPickOutPath_Click() { frmChangePath::Open(BoxEdit(dorv::Box::txtOutPath)); }

}  // namespace dorv::ui
