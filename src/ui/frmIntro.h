#pragma once
// The intro screen: the program's name and notice, and BEGIN, which opens the input form with
// the last inputs restored.

#include <QWidget>

class QCloseEvent;

namespace dorv::ui {

class frmInput;

class frmIntro : public QWidget {
  Q_OBJECT
 public:
  frmIntro();

  // Creates the input form, restores the last inputs into it, shows it and closes this screen.
  // Returns the input form, which the caller owns.
  frmInput* cmdBegin_Click();
  // The input form made by BEGIN, nullptr before.
  frmInput* Input() const { return input_; }

 signals:
  void Begun(frmInput* input);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  frmInput* input_ = nullptr;
  bool begun_ = false;
};

}  // namespace dorv::ui
