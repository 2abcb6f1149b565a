/*
 * Shows a start window and, on BEGIN, hands the program over to the input form. The new form
 * supplies its default texts, LoadParam works on that copy, and the result goes back into the form
 * before it is shown. begun_ is set before the window closes, and closeEvent reads it to tell a
 * handover from the user leaving, which ends the program. A restore that went only partly well is
 * reported last, over the input form.
 */
#include "ui/frmIntro.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <algorithm>

#include "setup/ParamFile.h"
#include "ui/WinOps.h"
#include "ui/frmInput.h"

namespace dorv::ui {
namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, double points,
                  bool bold) {
  auto* lbl = new QLabel(text, parent);
  lbl->setObjectName(name);
  QFont f = lbl->font();
  f.setPointSizeF(points);
  f.setBold(bold);
  lbl->setFont(f);
  lbl->setWordWrap(true);
  return lbl;
}

void Colour(QLabel* lbl, const QColor& c) {
  QPalette pal = lbl->palette();
  pal.setColor(QPalette::WindowText, c);
  lbl->setPalette(pal);
}

// What each of the sixteen kept items is called on the input form, in file order.
const char* const kItemNames[16] = {
    "Position of Tail of Mud Deposit (m)",
    "Initial Length of Mud Deposit (m)",
    "Maximum Thickness of Mud Deposit (m)",
    "Bed Elevation Data File",
    "Reference Strain Rate (1/s)",
    "Exponent n / Ratio of Strain Rates r",
    "Yield Strength (Pa)",
    "Mud Density (kg/m^3)",
    "Artificial Viscosity",
    "Number of Nodes in Domain",
    "Time Step (s)",
    "Total Simulation Time (min)",
    "Output Path",
    "Output Writing Interval (min)",
    "Ambient Fluid Density (kg/m^3)",
    "Rheology Model",
};

// itemsRead counts from the start of the file order, so it is also the index of the first missing
// name: with 14 read, the text lists items 14 and 15, the ambient density and the rheology model.
// With 16 read, only the problem is told.
QString RestoreFault(const dorv::LoadResult& r) {
  QStringList missing;
  // A negative count is taken as 0, which lists all sixteen names instead of indexing before the
  // array.
  for (int i = std::max(0, r.itemsRead); i < 16; ++i) missing << QString::fromLatin1(kItemNames[i]);
  QString text = QStringLiteral("Some of the last inputs could not be restored from %1.")
                     .arg(QString::fromLatin1(dorv::kParamFileName));
  // Appended after arg() has run, so a percent sign in the problem text is not taken for a
  // placeholder.
  text += QStringLiteral("\n\n") + QString::fromStdString(r.problem);
  if (!missing.isEmpty())
    text += QStringLiteral("\n\nNot restored:\n") + missing.join(QStringLiteral("\n"));
  return text;
}

}  // namespace

frmIntro::frmIntro() : QWidget(nullptr) {
  setObjectName("frmIntro");
  setWindowTitle("DORV...Intro");
  // CustomizeWindowHint drops the default title bar hints, so the window offers a close button but
  // none to minimise or maximise.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  auto* title = MakeLabel(this, "lblTitle", "DORV", 24, false);
  title->setAlignment(Qt::AlignCenter);
  Colour(title, QColor(0, 255, 0));
  auto* subtitle = MakeLabel(this, "lblSubtitle", "Subaqueous Debris Flow Model", 12, false);
  subtitle->setAlignment(Qt::AlignCenter);
  Colour(subtitle, QColor(0, 192, 0));
  auto* description = MakeLabel(
      this, "lblDescription",
      // "Langrangian" is kept misspelt, as the window has always shown it.
      "DORV uses a Langrangian scheme to numerically solve the layer integrated equations of "
      "motion with a generalized Herschel-Bulkley (which reduces to Bingham) or Bilinear "
      "rheology.  ",
      8.25, true);
  Colour(description, palette().color(QPalette::WindowText));
  auto* notice = MakeLabel(
      this, "lblNotice",
      "Use this product at your own risk.  The authors cannot be held responsible for conclusions "
      "drawn through the use of this product.  Also, since this is a free product, we cannot offer "
      "any technical support.  However, if you are seeking some expert advice or need some "
      "physical/numerical model study done, feel free to contact us.",
      8.25, true);
  Colour(notice, palette().color(QPalette::Highlight));

  auto* cmdBegin = new QPushButton("BEGIN", this);
  cmdBegin->setObjectName("cmdBegin");
  cmdBegin->setDefault(true);
  cmdBegin->setMinimumWidth(120);

  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(24, 16, 24, 16);
  v->addWidget(title);
  v->addWidget(subtitle);
  v->addSpacing(12);
  v->addWidget(description);
  v->addSpacing(8);
  v->addWidget(notice);
  v->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(cmdBegin);
  row->addStretch(1);
  v->addLayout(row);

  connect(cmdBegin, &QPushButton::clicked, this, [this] { cmdBegin_Click(); });

  PressOnEnter(this);
  setFixedSize(480, 340);
  CentreOnScreen(this);
}

frmInput* frmIntro::cmdBegin_Click() {
  // After BEGIN this gives the same form again; after a close without BEGIN it gives null.
  if (begun_) return input_;
  begun_ = true;
  input_ = new frmInput();
  dorv::InputTexts in = input_->Texts();
  const dorv::LoadResult loaded = dorv::LoadParam(dorv::kParamFileName, in);
  // Whatever could be read is restored, also from a damaged file.
  if (loaded.found) input_->RestoreTexts(in);
  // Shown before this window closes, because Qt by default quits once the last visible window is
  // closed.
  input_->show();
  emit Begun(input_);
  close();
  if (loaded.found && !loaded.problem.empty()) ShowFault(input_, RestoreFault(loaded));
  return input_;
}

void frmIntro::closeEvent(QCloseEvent* event) {
  event->accept();
  // Setting begun_ here keeps a repeated close from ending the program twice and BEGIN from
  // opening a form afterwards.
  if (!begun_) {
    // No other window exists yet.
    begun_ = true;
    EndProgram();
  }
}

}  // namespace dorv::ui
