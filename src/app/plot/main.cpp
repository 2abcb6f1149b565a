#include <QGuiApplication>
#include <iostream>

#include "app/plot/PlotRun.h"

namespace {

// Qt's own chatter (a missing runtime folder, font lookups) is no concern of a figure; only its
// serious messages are passed on, under the command's name.
void QtMessage(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtCriticalMsg || type == QtFatalMsg) {
    std::cerr << "dorv-plot: " << text.toStdString() << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Figures are drawn into files: no display is needed or wanted.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QtMessage);
  int qtArgc = 1;
  QGuiApplication app(qtArgc, argv);
  return dorv::plot::RunPlot(argc, argv, std::cout, std::cerr);
}
