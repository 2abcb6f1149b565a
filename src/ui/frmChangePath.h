#pragma once
// The output path dialog: a drive list and a folder list; OK copies the opened folder.

#include <QWidget>

class QLineEdit;

namespace dorv::ui {

class frmChangePath : public QWidget {
  Q_OBJECT
 public:
  // Shows the dialog (modeless), created afresh; while one is open it is brought to the front
  // instead. On OK the opened folder goes into `inputOutPath`, the input form's output path box.
  static frmChangePath* Open(QLineEdit* inputOutPath);

 private:
  explicit frmChangePath(QLineEdit* inputOutPath);
  QLineEdit* input_;
};

}  // namespace dorv::ui
