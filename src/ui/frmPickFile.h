#pragma once
// The bed file chooser: drive, folder and file lists, and the path being chosen.

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace dorv::ui {

class DriveList;
class FolderList;
class FileList;

class frmPickFile : public QWidget {
  Q_OBJECT
 public:
  // Shows the chooser (modeless), created afresh unless one is open, which is then brought to the
  // front; then puts the file list's folder into its path box. On OK the chosen path goes into
  // `inputBedFile`, the input form's bed file box.
  static frmPickFile* Open(QLineEdit* inputBedFile);
  // The chooser now open, or null.
  static frmPickFile* Current();

 private:
  explicit frmPickFile(QLineEdit* inputBedFile);

  void drvBed_Change();
  void dirBed_Change();
  void filBed_Click();
  void filBed_DblClick();
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdMakeBedFile_Click();

  QPointer<QLineEdit> input_;
  QLineEdit* txtBedFile;
  QPushButton* cmdMakeBedFile;
  DriveList* drvBed;
  FolderList* dirBed;
  FileList* filBed;
  QPushButton* cmdOK;
  QPushButton* cmdCancel;
};

}  // namespace dorv::ui
