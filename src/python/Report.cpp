// dorv._dorv.report: a sweep folder's report.html, made by the report layer as dorv-plot makes it,
// its figures drawn with Qt's painter without a display.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <QGuiApplication>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "formats/FileOps.h"
#include "python/Hazard.h"
#include "report/SweepReport.h"

namespace py = pybind11;

namespace dorv::python {

namespace {

// Qt's chatter (font lookups, a missing runtime folder) is no concern of a figure.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    std::cerr << "dorv: " << text.toStdString() << '\n';
}

// The figures' fonts need an application of Qt's Gui; one is made, offscreen, the first time.
void EnsureGuiApplication() {
  if (QGuiApplication::instance()) return;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QtMessage);
  static int argc = 1;
  static char name[] = "dorv";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

py::dict Report(const std::string& dir, const std::string& outDir, const std::string& title,
                const std::string& maker) {
  if (!IsRegularFile(JoinPath(dir, "summary.csv")))
    throw py::value_error(dir + ": not a sweep folder (summary.csv)");
  const std::string folder = outDir.empty() ? dir : outDir;
  std::error_code ec;
  if (!IsDirectory(folder)) std::filesystem::create_directories(folder, ec);
  py::dict d;
  const std::string path = JoinPath(folder, "report.html");
  d["path"] = path;
  d["error"] = std::string();
  if (!IsDirectory(folder)) {
    d["error"] = "cannot make the folder " + folder + (ec ? ": " + ec.message() : std::string());
    d["warnings"] = std::vector<std::string>();
    return d;
  }
  EnsureGuiApplication();
  std::vector<report::ReportSection> sections;
  Warnings warnings;
  std::string fault;
  if (!report::SweepReport(dir, sections, warnings, fault)) throw py::value_error(fault);
  const std::string html = report::FinishedReport(title, std::move(sections), warnings, maker);
  d["error"] = ReplaceFileSafely(path, html);
  d["warnings"] = warnings;
  return d;
}

}  // namespace

void DefineReport(py::module_& m) {
  m.def("report", &Report, py::kw_only(), py::arg("dir"), py::arg("out_dir"), py::arg("title"),
        py::arg("maker"),
        "Writes report.html of the sweep folder `dir` into `out_dir` (empty: `dir`), as "
        "dorv-plot --report does: a dict of path, warnings and error (empty when written).");
}

}  // namespace dorv::python
