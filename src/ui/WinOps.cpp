/*
 * Wraps window and application calls so that a test can stand in for the user. ShowFault and Ask
 * go to the responder when one is set and open a modal box otherwise; EndProgram consults its hook
 * in the same way. The remaining functions act directly on the widget they are given and do
 * nothing for null.
 */
#include "ui/WinOps.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace dorv::ui {
namespace {

std::function<bool(const Message&)>& Responder() {
  // A static inside the function is created on first use, so it is ready however early it is
  // called.
  static std::function<bool(const Message&)> r;
  return r;
}

std::function<void()>& EndHook() {
  static std::function<void()> h;
  return h;
}

}  // namespace

void ShowFault(QWidget* parent, const QString& text) {
  if (Responder()) {
    // The answer is dropped, since a fault has only one outcome.
    Responder()(Message{false, text});
    return;
  }
  QMessageBox box(QMessageBox::Warning, kTitle, text, QMessageBox::Ok, parent);
  box.exec();
}

bool Ask(QWidget* parent, const QString& text) {
  if (Responder()) return Responder()(Message{true, text});
  QMessageBox box(QMessageBox::NoIcon, kTitle, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  // Escape or closing the box therefore counts as No.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void FlagField(QLineEdit* box, bool selectAll) {
  if (!box) return;
  if (QWidget* w = box->window()) {
    w->raise();
    w->activateWindow();
  }
  // The focus is set before the selection, so that handling of the focus change cannot undo it.
  box->setFocus(Qt::OtherFocusReason);
  if (selectAll) box->setSelection(0, static_cast<int>(box->text().size()));
  else box->deselect();
}

void PressOnEnter(QWidget* window) {
  if (!window) return;
  // Only buttons that exist now are reached, at any depth, so call this once the window is built.
  for (QPushButton* b : window->findChildren<QPushButton*>()) b->setAutoDefault(true);
}

void CentreOnScreen(QWidget* w) {
  if (!w) return;
  QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The frame includes the title bar, and move() places the frame's corner, so the two agree.
  QRect frame = w->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  w->move(frame.topLeft());
}

void WidenToText(QLabel* label) {
  if (!label) return;
  QRect r = label->geometry();
  const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 4;
  if (needed <= r.width()) return;
  // A label at x 100 and 40 wide has its centre at 119; if 60 is needed, it moves to 119 - 30 =
  // 89.
  const int centre = r.center().x();
  r.setWidth(needed);
  r.moveLeft(std::max(0, centre - needed / 2));
  label->setGeometry(r);
}

// Handlers run inside this call, so the caller's state may have changed when it returns.
void ProcessPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void RepaintNow(QWidget* w) {
  if (w && w->isVisible()) w->repaint();
}

void EndProgram() {
  // Closing the windows may run handlers that end the program in turn.
  static bool ending = false;
  if (ending) return;
  ending = true;
  if (EndHook()) {
    EndHook()();
  } else {
    QApplication::closeAllWindows();
    // This only asks the event loop to stop; control still returns to the caller.
    QCoreApplication::exit(0);
  }
  ending = false;
}

// An empty function brings the real message boxes back.
void SetMessageResponder(std::function<bool(const Message&)> responder) {
  Responder() = std::move(responder);
}

void SetEndProgramHook(std::function<void()> hook) { EndHook() = std::move(hook); }

}  // namespace dorv::ui
