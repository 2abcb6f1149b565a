#include "ui/TextBoxes.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace dorv::ui {
namespace {

// QLineEdit keeps these pixels between its contents rectangle and the text.
constexpr int kLineEditHMargin = 2;
constexpr int kLineEditVMargin = 1;

}  // namespace

int BoxWidthFor(const QLineEdit* box, const QString& sample) {
  QStyleOptionFrame opt;
  opt.initFrom(box);
  opt.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box);
  const QMargins tm = box->textMargins();
  const int w = box->fontMetrics().horizontalAdvance(sample) + 2 * kLineEditHMargin + tm.left() +
                tm.right() + 1;  // the cursor's pixel
  const QSize inner(w, box->fontMetrics().height());
  return box->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, inner, box).width();
}

int TextRoom(const QLineEdit* box) {
  QStyleOptionFrame panel;
  panel.initFrom(box);
  panel.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &panel, box);
  panel.rect = box->rect();
  QRect r = box->style()->subElementRect(QStyle::SE_LineEditContents, &panel, box);
  r = r.marginsRemoved(box->textMargins());
  return std::max(0, r.width() - 2 * kLineEditHMargin);
}

ElidedBox::ElidedBox(Qt::TextElideMode mode, QWidget* parent) : QLineEdit(parent), mode_(mode) {
  connect(this, &QLineEdit::textChanged, this, [this] { UpdateToolTip(); });
}

QString ElidedBox::DisplayedText() const {
  if (hasFocus()) return text();
  return fontMetrics().elidedText(text(), mode_, TextRoom(this));
}

void ElidedBox::paintEvent(QPaintEvent* event) {
  const QString shown = DisplayedText();
  if (shown == text()) {
    QLineEdit::paintEvent(event);
    return;
  }
  QPainter p(this);
  QStyleOptionFrame panel;
  initStyleOption(&panel);
  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &p, this);
  QRect r = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
  r = r.marginsRemoved(textMargins());
  r.adjust(kLineEditHMargin, kLineEditVMargin, -kLineEditHMargin, -kLineEditVMargin);
  p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
  p.drawText(r, Qt::AlignVCenter | (alignment() & Qt::AlignHorizontal_Mask), shown);
}

void ElidedBox::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  UpdateToolTip();
}

void ElidedBox::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  update();
}

void ElidedBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  update();
}

void ElidedBox::UpdateToolTip() {
  const bool cut = fontMetrics().horizontalAdvance(text()) > TextRoom(this);
  setToolTip(cut ? text() : QString());
}

TwoLineCaption::TwoLineCaption(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setWordWrap(true);
}

QSize TwoLineCaption::minimumSizeHint() const {
  const QFontMetrics fm = fontMetrics();
  const QStringList words = text().split(' ', Qt::SkipEmptyParts);
  int best = fm.horizontalAdvance(text());
  for (int k = 1; k < words.size(); ++k) {
    const int first = fm.horizontalAdvance(words.mid(0, k).join(' '));
    const int second = fm.horizontalAdvance(words.mid(k).join(' '));
    best = std::min(best, std::max(first, second));
  }
  const int frame = 2 * (frameWidth() + margin());
  // A pixel or two of slack: the wrapping measures a little differently from a plain advance.
  return QSize(best + frame + 4, 2 * fm.lineSpacing() + frame);
}

QSize TwoLineCaption::sizeHint() const { return minimumSizeHint(); }

}  // namespace dorv::ui
