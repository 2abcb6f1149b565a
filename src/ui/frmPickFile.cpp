/*
 * Walks the user from drive to folder to file and hands the chosen path to a text box on another
 * form. A change of drive sets the folder list, a change of folder sets the file list, and both
 * slots then refill the path box from the file list's folder; a click adds the file name. OK
 * copies the path box to the caller's box, so what is shown is what is taken. One shared guarded
 * pointer finds the open chooser again.
 */
#include "ui/frmPickFile.h"

#include <QLabel>
#include <QLineEdit>

#include "formats/FileOps.h"
#include "ui/FileLists.h"
#include "ui/TextBoxes.h"
#include "ui/WinOps.h"
#include "ui/frmMakeBedFile.h"

namespace dorv::ui {
namespace {

// The form deletes itself on close. QPointer then turns null by itself, so the next Open never
// meets a dangling address.
QPointer<frmPickFile>& OpenChooser() {
  static QPointer<frmPickFile> open;
  return open;
}

}  // namespace

// A closed form is deleted only later by the event loop, so the pointer can still be set while the
// form is hidden. The visibility check counts such a form as gone.
frmPickFile* frmPickFile::Current() {
  frmPickFile* f = OpenChooser();
  return f && f->isVisible() ? f : nullptr;
}

// `inputBedFile` is used only when a form is made; an open one keeps the box it was given first.
frmPickFile* frmPickFile::Open(QLineEdit* inputBedFile) {
  frmPickFile* f = Current();
  if (!f) {
    f = new frmPickFile(inputBedFile);
    OpenChooser() = f;
  }
  f->show();
  f->raise();
  f->activateWindow();
  f->txtBedFile->setText(f->filBed->Path());
  return f;
}

frmPickFile::frmPickFile(QLineEdit* inputBedFile) : input_(inputBedFile) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmPickFile");
  setWindowTitle("Choose\\Create Bed Elevation File");
  MakeFixedWindow(this, 7065, 6390);

  auto* lblBedFile = new QLabel("Bed Elevation Data File", this);
  lblBedFile->setObjectName("lblBedFile");
  SetPointSize(lblBedFile, 9.75);
  PlaceTwips(lblBedFile, 600, 360, 2895, 255);

  txtBedFile = new QLineEdit(this);
  txtBedFile->setObjectName("txtBedFile");
  SetPointSize(txtBedFile, 9.75);
  PlaceTwips(txtBedFile, 600, 720, 4215, 375);

  cmdMakeBedFile = new WrapButton("Create Bed Elevation File", this, /*sideInset=*/2);
  cmdMakeBedFile->setObjectName("cmdMakeBedFile");
  PlaceTwips(cmdMakeBedFile, 5160, 600, 1215, 735);

  drvBed = new DriveList(this);
  drvBed->setObjectName("drvBed");
  PlaceTwips(drvBed, 615, 1680, 2775, 315);

  dirBed = new FolderList(this);
  dirBed->setObjectName("dirBed");
  PlaceTwips(dirBed, 600, 2295, 2775, 2790);

  filBed = new FileList(this);
  filBed->setObjectName("filBed");
  PlaceTwips(filBed, 3600, 1695, 2775, 3405);

  cmdOK = new QPushButton("OK", this);
  cmdOK->setObjectName("cmdOK");
  PlaceTwips(cmdOK, 1320, 5520, 1215, 495);

  cmdCancel = new QPushButton("Cancel", this);
  cmdCancel->setObjectName("cmdCancel");
  PlaceTwips(cmdCancel, 4335, 5520, 1215, 495);

  connect(drvBed, &DriveList::Change, this, &frmPickFile::drvBed_Change);
  connect(dirBed, &FolderList::Change, this, &frmPickFile::dirBed_Change);
  connect(filBed, &FileList::Click, this, &frmPickFile::filBed_Click);
  connect(filBed, &FileList::DblClick, this, &frmPickFile::filBed_DblClick);
  connect(cmdOK, &QPushButton::clicked, this, &frmPickFile::cmdOK_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmPickFile::cmdCancel_Click);
  connect(cmdMakeBedFile, &QPushButton::clicked, this, &frmPickFile::cmdMakeBedFile_Click);
  PressOnEnter(this);
}

void frmPickFile::drvBed_Change() {
  dirBed->SetPath(DriveList::CurrentFolderOf(drvBed->Drive()));
  txtBedFile->setText(filBed->Path());
}

void frmPickFile::dirBed_Change() {
  filBed->SetPath(dirBed->Path());
  txtBedFile->setText(filBed->Path());
}

// With no file selected the path box keeps its text.
void frmPickFile::filBed_Click() {
  const QString file = filBed->FileName();
  if (file.isEmpty()) return;
  txtBedFile->setText(
      QString::fromStdString(JoinPath(filBed->Path().toStdString(), file.toStdString())));
}

// The click comes first, because OK reads the path box and not the list.
void frmPickFile::filBed_DblClick() {
  filBed_Click();
  cmdOK_Click();
}

// With no file selected OK does nothing and the form stays open. If the target box has been
// destroyed, `input_` is null and the form just closes.
void frmPickFile::cmdOK_Click() {
  if (filBed->FileName().isEmpty()) return;
  if (input_) input_->setText(txtBedFile->text());
  close();
}

void frmPickFile::cmdCancel_Click() { close(); }

void frmPickFile::cmdMakeBedFile_Click() { frmMakeBedFile::Open(input_); }

}  // namespace dorv::ui
