#pragma once
// The input form: every input of a run as typed, Run with its checks, the time step proposal,
// the two dialogs and Exit. The program's main window from BEGIN on.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "setup/Validation.h"
#include "ui/DesktopSettings.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace dorv::ui {

class frmOutput;

class frmInput : public QWidget {
  Q_OBJECT
 public:
  frmInput();
  ~frmInput() override;

  // The box of that name.
  QLineEdit* BoxEdit(dorv::Box box) const;
  // The texts as they stand and the rheology option.
  dorv::InputTexts Texts() const;
  // Replaces the fifteen kept texts and selects the rheology as a click would.
  void RestoreTexts(const dorv::InputTexts& in);

  // Writes dorvparm.prm in the working directory from the boxes; a failure is shown as a fault.
  void SaveParam();

  // The output form of the last run while it is open, else nullptr.
  frmOutput* Output() const;
  bool RunActive() const { return running_; }

  // For the output form: back in front, painted at once; focus on the bed file box.
  void ShowAndRepaint();
  void FlagBedFile();
  // In front, focus in the box (no selection).
  void Flag(dorv::Box box);

  void cmdRunDorv_Click();
  void cmdExit_Click();
  void CmdTimestep_Click();
  // Relabels the exponent and yield strength boxes for the chosen rheology.
  void optRheology_Click(dorv::Rheology rheology);
  dorv::Rheology ChosenRheology() const;
  void cmdPickFile_Click();
  void cmdPickOutPath_Click();

  // The checkable "Write tidy tables" of the form's context menu.
  QAction* TidyTablesAction() const { return actWriteTidyTables_; }
  // The checkable "Herschel-Bulkley: implicit yield scheme" of the same menu.
  QAction* ImplicitSchemeAction() const { return actImplicitScheme_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* AddBox(QWidget* parent, dorv::Box box);

  QLineEdit* boxes_[17] = {};
  QLabel* lblGammaR_ = nullptr;
  QLabel* lblHBExp_ = nullptr;
  QLabel* lblTauY_ = nullptr;
  QLabel* lblRhoMud_ = nullptr;
  QLabel* lblambient_ = nullptr;
  QLabel* lblTimeStepNote_ = nullptr;
  // optHB, optBilinear: one per row of the rheology table, in its order.
  std::vector<QRadioButton*> optRheology_;
  QRadioButton* optGraph_ = nullptr;
  QRadioButton* optNumeric_ = nullptr;
  QPushButton* cmdRunDorv_ = nullptr;
  QPushButton* cmdExit_ = nullptr;

  QAction* actWriteTidyTables_ = nullptr;
  QAction* actImplicitScheme_ = nullptr;
  DesktopSettings settings_;
  QPointer<frmOutput> output_;
  bool running_ = false;
};

}  // namespace dorv::ui
