#pragma once
// The bed file editor: the user types the pairs, picks a folder and a name, and saves.

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace dorv::ui {

class DriveList;
class FolderList;

class frmMakeBedFile : public QWidget {
  Q_OBJECT
 public:
  // Shows the editor (modeless), created afresh unless one is open, which is then brought to the
  // front with its text as it was. A save puts the new file's path into `inputBedFile`.
  static frmMakeBedFile* Open(QLineEdit* inputBedFile);

 private:
  explicit frmMakeBedFile(QLineEdit* inputBedFile);

  void drvBed_Change();
  void cmdSave_Click();
  void cmdCancel_Click();

  QPointer<QLineEdit> input_;
  QPlainTextEdit* txtBedData;
  DriveList* drvBed;
  FolderList* dirBed;
  QLineEdit* txtBedFile;
  QPushButton* cmdSave;
  QPushButton* cmdCancel;
};

}  // namespace dorv::ui
