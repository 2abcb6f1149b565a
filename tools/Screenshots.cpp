// The pictures of docs/: the input form at its smallest, the output form after a numeric run of
// the Herschel-Bulkley example and after four and a half minutes of it with the graph. Run by hand, under xvfb-run for a real X server:
//   xvfb-run -a build/dorv_screenshots docs

#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <filesystem>
#include <iostream>
#include <string>

#include "setup/ParamFile.h"
#include "setup/Validation.h"
#include "ui/WinOps.h"
#include "ui/frmInput.h"
#include "ui/frmOutput.h"

namespace fs = std::filesystem;

namespace {

bool Save(QWidget* w, const QString& path) {
  QCoreApplication::processEvents();
  if (!w->grab().save(path)) {
    std::cerr << "dorv_screenshots: cannot write " << path.toStdString() << "\n";
    return false;
  }
  std::cout << path.toStdString() << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString outDir = QDir(argc > 1 ? argv[1] : DORV_SOURCE_DIR "/docs").absolutePath();
  dorv::ui::SetMessageResponder([](const dorv::ui::Message& m) {
    std::cerr << "dorv_screenshots: " << m.text.toStdString() << "\n";
    return false;
  });
  dorv::ui::SetEndProgramHook([] {});

  // The example, its sheets and parameter file in a folder of its own.
  std::string templ = (fs::temp_directory_path() / "dorv-shots-XXXXXX").string();
  const fs::path work = mkdtemp(templ.data());
  dorv::InputTexts in;
  dorv::LoadParam(std::string(DORV_SOURCE_DIR) + "/examples/hb/dorvparm.prm", in);
  in.BedFile = std::string(DORV_SOURCE_DIR) + "/examples/slope.bed";
  in.OutPath = work.string();
  QDir::setCurrent(QString::fromStdString(work.string()));

  int status = 0;
  {
    dorv::ui::frmInput form;
    form.RestoreTexts(in);
    // Paths as a user keeps them, so that the picture shows how a long one is shortened.
    form.BoxEdit(dorv::Box::txtBedFile)->setText("/home/user/projects/dorv/run/slope.bed");
    form.BoxEdit(dorv::Box::txtOutPath)->setText("/home/user/projects/dorv/run/results");
    form.BoxEdit(dorv::Box::txtDeltaT)->setFocus();
    form.show();
    form.resize(form.minimumSize());
    if (!Save(&form, outDir + "/input-form-minimum.png")) status = 1;

    form.BoxEdit(dorv::Box::txtBedFile)->setText(QString::fromStdString(in.BedFile));
    form.BoxEdit(dorv::Box::txtOutPath)->setText(QString::fromStdString(in.OutPath));
    form.findChild<QRadioButton*>("optNumeric")->setChecked(true);
    form.cmdRunDorv_Click();
    if (!form.Output() || !Save(form.Output(), outDir + "/output-form-numeric.png")) status = 1;

    // The graph four and a half minutes into the example.
    form.findChild<QRadioButton*>("optGraph")->setChecked(true);
    form.BoxEdit(dorv::Box::txtEndTime)->setText("4.5");
    form.cmdRunDorv_Click();
    if (!form.Output() || !Save(form.Output(), outDir + "/screenshot-run.png")) status = 1;
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return status;
}
