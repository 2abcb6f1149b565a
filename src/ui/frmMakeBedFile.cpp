/*
 * Lets the user type bed elevation data and saves it as a file whose path then goes into the line
 * edit given to Open. cmdSave_Click joins the folder shown in dirBed with the typed name, asks
 * before replacing a file, and writes the text. A refused name, a declined overwrite or a failed
 * write leaves the window open with the data intact. Only after a successful write do this window
 * and the file chooser close.
 */
#include "ui/frmMakeBedFile.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <algorithm>

#include "bed/BedFile.h"
#include "formats/FileOps.h"
#include "ui/FileLists.h"
#include "ui/WinOps.h"
#include "ui/frmPickFile.h"

namespace dorv::ui {
namespace {

QPointer<frmMakeBedFile>& OpenEditor() {
  static QPointer<frmMakeBedFile> open;
  return open;
}

// Positions and sizes are in twips; points of 0 keeps the inherited font. The font is set before
// sizeHint() is read, as the hint depends on it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top,
                  int width, int height, double points = 0) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (points > 0) SetPointSize(l, points);
  PlaceTwips(l, left, top, width, height);
  // A one-line caption in a wider font than the window was drawn for runs on to the right
  // rather than being cut.
  const int room = parent->width() - l->x() - 4;
  // room ends 4 pixels short of the parent's right edge: in a parent 400 pixels wide, a label at x
  // = 40 grows to at most 356.
  if (l->sizeHint().width() > l->width())
    l->resize(std::min(l->sizeHint().width(), room), l->height());
  return l;
}

// The file holds its lines separated by CR LF, whatever breaks the box gave them.
std::string WithCrLf(QString text) {
  // Reducing each break to LF first lets the last step expand it exactly once; a CR LF left alone
  // would come out as CR CR LF.
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  text.replace("\n", "\r\n");
  return text.toStdString();
}

}  // namespace

frmMakeBedFile* frmMakeBedFile::Open(QLineEdit* inputBedFile) {
  frmMakeBedFile* f = OpenEditor();
  if (!f || !f->isVisible()) {
    f = new frmMakeBedFile(inputBedFile);
    OpenEditor() = f;
  }
  f->show();
  f->raise();
  f->activateWindow();
  return f;
}

frmMakeBedFile::frmMakeBedFile(QLineEdit* inputBedFile) : input_(inputBedFile) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmMakeBedFile");
  setWindowTitle("Create Bed Elevation Data File");
  // The window gets its size before any label, because MakeLabel measures its room from the
  // parent's width.
  MakeFixedWindow(this, 6270, 6165);

  QLabel* lblInstruct = MakeLabel(
      this, "lblInstruct",
      "Enter the bed elevation data in the following textbox.  The format should be:  ", 360, 240,
      5535, 495, 9.75);
  // MakeLabel may have widened this label while it was still one unwrapped line; it goes back to
  // its drawn size so that the text wraps.
  lblInstruct->setWordWrap(true);
  lblInstruct->resize(TwipsToPx(5535), TwipsToPx(495));
  MakeLabel(this, "lblInst1", "1)  Enter the number of location, elevation pairs.  Press Enter.",
            615, 840, 5295, 255);
  MakeLabel(this, "lblInst2", "2)  Enter the location, elevation pairs, separated by a space.", 630,
            1170, 5295, 255);
  MakeLabel(this, "lblInst3", "  3)  Save the File.", 525, 1515, 5520, 330);
  MakeLabel(this, "lblDataPairs", "Location           Elevation", 360, 2160, 1935, 255);

  txtBedData = new QPlainTextEdit(this);
  txtBedData->setObjectName("txtBedData");
  txtBedData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PlaceTwips(txtBedData, 360, 2400, 2055, 3375);

  drvBed = new DriveList(this);
  drvBed->setObjectName("drvBed");
  PlaceTwips(drvBed, 2760, 2400, 3135, 315);

  dirBed = new FolderList(this);
  dirBed->setObjectName("dirBed");
  PlaceTwips(dirBed, 2760, 2880, 3135, 1440);

  MakeLabel(this, "lblBedFile", "Save bed elevation file as:", 2745, 4425, 2535, 255, 9.75);

  txtBedFile = new QLineEdit("bedfile", this);
  txtBedFile->setObjectName("txtBedFile");
  SetPointSize(txtBedFile, 9.75);
  PlaceTwips(txtBedFile, 2775, 4800, 3135, 285);

  cmdSave = new QPushButton("SAVE FILE", this);
  cmdSave->setObjectName("cmdSave");
  PlaceTwips(cmdSave, 2760, 5280, 1215, 495);

  cmdCancel = new QPushButton("CANCEL", this);
  cmdCancel->setObjectName("cmdCancel");
  PlaceTwips(cmdCancel, 4560, 5280, 1335, 495);

  connect(drvBed, &DriveList::Change, this, &frmMakeBedFile::drvBed_Change);
  connect(cmdSave, &QPushButton::clicked, this, &frmMakeBedFile::cmdSave_Click);
  connect(cmdCancel, &QPushButton::clicked, this, &frmMakeBedFile::cmdCancel_Click);
  PressOnEnter(this);
}

void frmMakeBedFile::drvBed_Change() {
  dirBed->SetPath(DriveList::CurrentFolderOf(drvBed->Drive()));
}

void frmMakeBedFile::cmdSave_Click() {
  const QString name = txtBedFile->text();
  if (name.isEmpty()) {
    ShowFault(this, "Please type a name for the bed elevation file.");
    return;
  }
  // A slash could lead out of the folder chosen in dirBed, and the two dot names stand for
  // folders.
  if (name.contains('/') || name == "." || name == "..") {
    ShowFault(this, QString("The name %1 cannot be used for a file.").arg(name));
    return;
  }
  const std::string path = JoinPath(dirBed->Path().toStdString(), name.toStdString());
  const QString qpath = QString::fromStdString(path);

  const QFileInfo existing(qpath);
  // exists() follows links and is false for a dangling one, hence isSymLink(). A folder of that
  // name skips the question and is left to WriteBedFile.
  if ((existing.exists() || existing.isSymLink()) && !existing.isDir() &&
      !Ask(this, "File Exists.  Overwrite?"))
    return;

  const std::string fault = WriteBedFile(path, WithCrLf(txtBedData->toPlainText()));
  if (!fault.empty()) {
    ShowFault(this, QString::fromStdString(fault));
    return;
  }

  // The line edit may be gone by now, as this window can outlive it; the file stays saved all the
  // same.
  if (input_) input_->setText(qpath);
  close();
  if (frmPickFile* chooser = frmPickFile::Current()) chooser->close();
}

void frmMakeBedFile::cmdCancel_Click() { close(); }

}  // namespace dorv::ui
