#pragma once
// Text controls that stay readable in whatever room the form gives them.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

namespace dorv::ui {

// The width a box needs to show `sample` whole in its own font, frame and margins included.
int BoxWidthFor(const QLineEdit* box, const QString& sample);
// Pixels across that the text of `box` may take inside its frame and margins.
int TextRoom(const QLineEdit* box);

// A single-line box that, while it has no keyboard focus, shows a text too long for it elided
// (in the middle for a path, at the end for a message) with the whole text as its tool tip.
// The text itself is kept exactly as set or typed; with the focus the box edits it as usual.
class ElidedBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit ElidedBox(Qt::TextElideMode mode, QWidget* parent = nullptr);

  // What the box shows now.
  QString DisplayedText() const;
  bool Elided() const { return DisplayedText() != text(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void UpdateToolTip();
  Qt::TextElideMode mode_;
};

// A caption that wraps onto a second line when its column is narrow, and never needs more than
// two: its minimum width is that of the longer line of the best break.
class TwoLineCaption : public QLabel {
  Q_OBJECT
 public:
  explicit TwoLineCaption(const QString& text, QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;
  // A fixed two-line height keeps the form's grid free of width-dependent heights, which would
  // let the rows shrink below what their controls need.
  bool hasHeightForWidth() const override { return false; }
};

// A push button whose caption wraps onto further lines when it is wider than the button, kept
// sideInset pixels clear of the sides of the button's contents.
class WrapButton : public QPushButton {
 public:
  explicit WrapButton(const QString& text, QWidget* parent = nullptr, int sideInset = 0);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int sideInset_;
};

}  // namespace dorv::ui
