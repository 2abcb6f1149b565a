// Placeholders until the dialogs are built; replaced by frmPickFile.cpp and frmChangePath.cpp.
#include "ui/frmChangePath.h"
#include "ui/frmPickFile.h"

namespace dorv::ui {

frmPickFile::frmPickFile(QLineEdit* inputBedFile) : input_(inputBedFile) {
  setAttribute(Qt::WA_DeleteOnClose);
}
frmPickFile* frmPickFile::Open(QLineEdit* inputBedFile) {
  auto* f = new frmPickFile(inputBedFile);
  f->show();
  return f;
}

frmChangePath::frmChangePath(QLineEdit* inputOutPath) : input_(inputOutPath) {
  setAttribute(Qt::WA_DeleteOnClose);
}
frmChangePath* frmChangePath::Open(QLineEdit* inputOutPath) {
  auto* f = new frmChangePath(inputOutPath);
  f->show();
  return f;
}

}  // namespace dorv::ui
