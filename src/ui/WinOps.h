#pragma once
// The windowing operations every window relies on: places in twips, message boxes titled
// "DORV", focus and selection, event processing and program end. Tests answer the message boxes
// through a responder.

#include <QRect>
#include <QString>
#include <QtGlobal>
#include <functional>

class QWidget;
class QLineEdit;
class QLabel;

namespace dorv::ui {

inline const char* const kTitle = "DORV";

// The windows were designed in twips; a screen of 96 dots per inch has 15 twips to the pixel.
inline constexpr double kTwipsPerPixel = 15.0;
// A length or position in twips as whole pixels, to the nearest.
inline int TwipsToPx(int twips) { return qRound(twips / kTwipsPerPixel); }
// A place laid out in twips, in pixels.
inline QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPx(left), TwipsToPx(top), TwipsToPx(width), TwipsToPx(height));
}

struct Message {
  bool question = false;  // Yes/No question (else a fault with one OK button)
  QString text;
};

// A fault: exclamation icon, one OK button; returns when it is closed.
void ShowFault(QWidget* parent, const QString& text);
// A question: no icon, Yes and No with No the default; true only for Yes.
bool Ask(QWidget* parent, const QString& text);

// Keyboard focus into the box; with selectAll its whole text is selected.
void FlagField(QLineEdit* box, bool selectAll);

// Enter presses whichever of the window's push buttons has the keyboard focus, as Space does.
void PressOnEnter(QWidget* window);

// Places the window in the middle of the screen it is on.
void CentreOnScreen(QWidget* w);

// A label whose font is wider than the box it was designed for grows about its centre so that
// no caption is cut off; it never grows past its parent's left edge.
void WidenToText(QLabel* label);

// Handles every queued event (repaints, clicks), then returns.
void ProcessPendingEvents();
// Redraws the widget before returning.
void RepaintNow(QWidget* w);
// Ends the program: no further handler runs once control is back in the event loop.
void EndProgram();

// For tests: answers message boxes instead of showing them (true = Yes), and sees program ends.
void SetMessageResponder(std::function<bool(const Message&)> responder);
void SetEndProgramHook(std::function<void()> hook);

}  // namespace dorv::ui
