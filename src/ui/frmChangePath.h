#pragma once
// The output path dialog: a drive list and a folder list; OK copies the opened folder.

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace dorv::ui {

class DriveList;
class FolderList;

class frmChangePath : public QWidget {
  Q_OBJECT
 public:
  // Shows the dialog (modeless), created afresh; while one is open it is brought to the front
  // instead. On OK the opened folder goes into `inputOutPath`, the input form's output path box.
  static frmChangePath* Open(QLineEdit* inputOutPath);

 private:
  explicit frmChangePath(QLineEdit* inputOutPath);

  void drvOut_Change();
  void cmdOK_Click();
  void cmdCancel_Click();

  QPointer<QLineEdit> input_;
  DriveList* drvOut;
  FolderList* dirOut;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;
};

}  // namespace dorv::ui
