#pragma once
// The bed file chooser: drive, folder and file lists, and the path being chosen.

#include <QWidget>

class QLineEdit;

namespace dorv::ui {

class frmPickFile : public QWidget {
  Q_OBJECT
 public:
  // Creates the chooser afresh, shows it (modeless) and puts the file list's folder into its
  // path box. On OK the chosen path goes into `inputBedFile`, the input form's bed file box.
  static frmPickFile* Open(QLineEdit* inputBedFile);

 private:
  explicit frmPickFile(QLineEdit* inputBedFile);
  QLineEdit* input_;
};

}  // namespace dorv::ui
