/*
 * Fits text into limited room by measuring it in the widget's own font and then eliding or
 * wrapping it. ElidedBox decides what to show in DisplayedText, and its painting follows that
 * answer, while the stored text stays whole. TextRoom and BoxWidthFor are opposite views of the
 * same frame and margins, so a change to one needs the matching change in the other. The caption
 * works out its narrowest two-line width for the layout, and the button wraps its text only when
 * painting.
 */
#include "ui/TextBoxes.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <algorithm>

namespace dorv::ui {
namespace {

// QLineEdit keeps these pixels between its contents rectangle and the text.
constexpr int kLineEditHMargin = 2;
constexpr int kLineEditVMargin = 1;

// A path cut between whole folder names: its root and first folder, an ellipsis and as many of
// its last parts as fit, since those tell where it leads. Empty when not even the last part fits.
QString ElidePath(const QString& path, const QFontMetrics& fm, int room) {
  // For "/home/data/runs/out.txt" the cuts are 0, 5, 10 and 15, and the head is "/home/". The
  // candidates are then "/home/…/out.txt" and, if there is room, "/home/…/runs/out.txt".
  QList<int> cuts;  // positions of the separators
  for (int i = 0; i < path.size(); ++i)
    if (path[i] == '/' || path[i] == '\\') cuts.append(i);
  if (cuts.size() < 2) return {};
  const QChar ellipsis(0x2026);
  // The head keeps the root or drive and the first folder ("/home/", "c:\\dorv\\").
  const bool rooted = cuts[0] == 0 || path[cuts[0] - 1] == ':';
  // With only two separators the head stops at the first, so that a last part remains to follow
  // the ellipsis: "/home/a.txt" becomes "/…/a.txt".
  const int headEnd = rooted && cuts.size() > 2 ? cuts[1] : cuts[0];
  const QString head = path.left(headEnd + 1);
  // The most trailing parts that fit after the head; without room for the head, after the
  // ellipsis alone.
  const auto longest = [&](const QString& prefix) {
    QString best;
    for (int k = cuts.size() - 1; k >= 0 && cuts[k] > headEnd; --k) {
      const QString candidate = prefix + ellipsis + path.mid(cuts[k]);
      // Each further candidate is longer than the one before, so the first that does not fit ends
      // the search.
      if (fm.horizontalAdvance(candidate) > room) break;
      best = candidate;
    }
    return best;
  };
  QString best = longest(head);
  if (best.isEmpty()) best = longest(QString());
  return best;
}

}  // namespace

int BoxWidthFor(const QLineEdit* box, const QString& sample) {
  QStyleOptionFrame opt;
  opt.initFrom(box);
  opt.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, box);
  const QMargins tm = box->textMargins();
  const int w = box->fontMetrics().horizontalAdvance(sample) + 2 * kLineEditHMargin + tm.left() +
                tm.right() + 1;  // the cursor's pixel
  // The style adds its frame around this inner size, the reverse of what TextRoom takes off.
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
  // A box narrower than its own margins has room 0, not a negative width.
  return std::max(0, r.width() - 2 * kLineEditHMargin);
}

ElidedBox::ElidedBox(Qt::TextElideMode mode, QWidget* parent) : QLineEdit(parent), mode_(mode) {
  // textChanged is raised for typed text and for text set by the program, so the tool tip follows
  // both.
  connect(this, &QLineEdit::textChanged, this, [this] { UpdateToolTip(); });
}

QString ElidedBox::DisplayedText() const {
  if (hasFocus()) return text();
  const QFontMetrics fm = fontMetrics();
  const int room = TextRoom(this);
  if (fm.horizontalAdvance(text()) <= room) return text();
  if (mode_ == Qt::ElideMiddle) {
    const QString byFolders = ElidePath(text(), fm, room);
    // An empty result means that there are too few separators or that even the last part is too
    // wide; the text is then elided by characters.
    if (!byFolders.isEmpty()) return byFolders;
  }
  return fm.elidedText(text(), mode_, room);
}

void ElidedBox::paintEvent(QPaintEvent* event) {
  const QString shown = DisplayedText();
  // Whole text is left to QLineEdit, which also draws the cursor and selection. The painting below
  // needs neither, as text is never elided while the box has the focus.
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
  // Gaining or losing the focus can swap the elided text for the whole one, so the entire box is
  // repainted.
  update();
}

void ElidedBox::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  update();
}

void ElidedBox::UpdateToolTip() {
  // The focus is not considered here, so a text that is too long keeps its tool tip while it is
  // edited.
  const bool cut = fontMetrics().horizontalAdvance(text()) > TextRoom(this);
  setToolTip(cut ? text() : QString());
}

TwoLineCaption::TwoLineCaption(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setWordWrap(true);
}

QSize TwoLineCaption::minimumSizeHint() const {
  const QFontMetrics fm = fontMetrics();
  const QStringList words = text().split(' ', Qt::SkipEmptyParts);
  // Starts from the whole text on one line, which is also the answer for a single word. With words
  // of 30, 20 and 40 pixels and spaces of 4, the whole is 98; breaking after the first word needs
  // 64 and after the second 54, so 54 wins.
  int best = fm.horizontalAdvance(text());
  for (int k = 1; k < words.size(); ++k) {
    const int first = fm.horizontalAdvance(words.mid(0, k).join(' '));
    const int second = fm.horizontalAdvance(words.mid(k).join(' '));
    best = std::min(best, std::max(first, second));
  }
  const int frame = 2 * (frameWidth() + margin());
  // A pixel or two of slack: the wrapping measures a little differently from a plain advance.
  const int width = best + 4;
  // The height comes from wrapping at the chosen width; 1000 is just ample height for the
  // measurement.
  const QRect wrapped = fm.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, text());
  return QSize(width + frame, wrapped.height() + frame);
}

// Preferred and minimum size are the same, so a layout is not asked for the width of the unbroken
// text.
QSize TwoLineCaption::sizeHint() const { return minimumSizeHint(); }

// ---- WrapButton ----

WrapButton::WrapButton(const QString& text, QWidget* parent, int sideInset)
    : QPushButton(text, parent), sideInset_(sideInset) {}

void WrapButton::paintEvent(QPaintEvent*) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  // The style draws the button without its caption, which would otherwise appear a second time
  // under the wrapped one.
  opt.text.clear();
  p.drawControl(QStyle::CE_PushButton, opt);
  const QRect area = style()
                         ->subElementRect(QStyle::SE_PushButtonContents, &opt, this)
                         .adjusted(sideInset_, 0, -sideInset_, 0);
  p.setFont(font());
  p.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text());
}

}  // namespace dorv::ui
