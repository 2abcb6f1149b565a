/*
 * Carries a folder choice from the drive list through the folder list into the line edit given to
 * Open, which is not touched until OK; either button closes and so destroys the dialog.
 */
#include "ui/frmChangePath.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/FileLists.h"
#include "ui/WinOps.h"

namespace dorv::ui {
namespace {

// The QPointer turns null when the dialog is destroyed, so Open never follows a stale address.
QPointer<frmChangePath>& OpenDialog() {
  static QPointer<frmChangePath> open;
  return open;
}

}  // namespace

frmChangePath* frmChangePath::Open(QLineEdit* inputOutPath) {
  frmChangePath* f = OpenDialog();
  // A closed dialog lives on hidden until its deferred deletion runs, so a hidden one is replaced
  // too. A reused one keeps the line edit it was created with.
  if (!f || !f->isVisible()) {
    f = new frmChangePath(inputOutPath);
    OpenDialog() = f;
  }
  f->show();
  f->raise();
  f->activateWindow();
  return f;
}

frmChangePath::frmChangePath(QLineEdit* inputOutPath) : input_(inputOutPath) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmChangePath");
  setWindowTitle("Change Output File Path");
  MakeFixedWindow(this, 4020, 4500);

  drvOut = new DriveList(this);
  drvOut->setObjectName("drvOut");
  PlaceTwips(drvOut, 240, 240, 3525, 315);

  dirOut = new FolderList(this);
  dirOut->setObjectName("dirOut");
  PlaceTwips(dirOut, 240, 720, 3525, 2880);

  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  PlaceTwips(cmdOK, 240, 3780, 1215, 495);

  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");
  PlaceTwips(cmdCancel, 2550, 3780, 1215, 495);

  connect(drvOut, &DriveList::Change, this, &frmChangePath::drvOut_Change);
  connect(cmdOK, &QPushButton::clicked, this, &frmChangePath::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmChangePath::cmdCancel_Click);
  PressOnEnter(this);
}

void frmChangePath::drvOut_Change() {
  dirOut->SetPath(DriveList::CurrentFolderOf(drvOut->Drive()));
}

void frmChangePath::cmdOK_Click() {
  // input_ is null if the line edit was destroyed while this dialog stayed open.
  if (input_) input_->setText(dirOut->Path());
  close();
}

void frmChangePath::cmdCancel_Click() { close(); }

}  // namespace dorv::ui
