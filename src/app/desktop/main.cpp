/*
 * Starts the Qt application, shows the intro window and runs the event loop, owning the input form
 * that the intro hands over through its Begun signal.
 */
#include <QApplication>
#include <memory>

#include "ui/frmInput.h"
#include "ui/frmIntro.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("DORV");

  std::unique_ptr<dorv::ui::frmInput> input;
  auto* intro = new dorv::ui::frmIntro();
  intro->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(intro, &dorv::ui::frmIntro::Begun,
                   [&input](dorv::ui::frmInput* form) { input.reset(form); });
  intro->show();
  const int rc = app.exec();
  // The form goes while the application still exists, since widgets must not outlive it.
  input.reset();
  return rc;
}
