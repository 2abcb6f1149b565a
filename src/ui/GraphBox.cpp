/*
 * Builds a graph from two layers: axes, ticks and labels are child widgets made once by the
 * constructor, while strokes are kept in graph units and painted beneath them on demand. Drawing
 * calls only store a stroke and mark an area for repainting; ToPixels serves both the painting and
 * the measuring of that area. The persistent flag and pen width in force at the call decide where
 * a stroke is kept and how thick it is. Call ClearProfile before drawing a new transient polyline,
 * because DrawPolyline marks only the area of the new one.
 */
#include "ui/GraphBox.h"

#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QtMath>
#include <algorithm>

#include "ui/WinOps.h"

namespace dorv::ui {
namespace {

// Twips per graph unit, right and down from the top-left corner inside the border.
constexpr double kTwipsPerU = 102.2617;
constexpr double kTwipsPerV = 32.90008;
// So v = 115 falls on y = 0, which leaves 15 units of headroom above v = 100.
constexpr double kTopV = 115.0;  // v at the top edge of the area
// Room under the distance axis for a pen of two pixels drawn along it; below start the labels.
constexpr int kBelowAxisPx = 2;

void Line(QWidget* parent, const char* name, int x1, int y1, int x2, int y2, int inset) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::black);
  w->setPalette(pal);
  const int left = TwipsToPx(std::min(x1, x2)), top = TwipsToPx(std::min(y1, y2));
  // Both ends are rounded before subtracting, so lines that share a twip coordinate share a pixel
  // edge. The minimum of 1 keeps a line with equal ends visible: the y axis runs from x 1020 to
  // 1020 and would otherwise have width 0.
  const int width = std::max(1, TwipsToPx(std::max(x1, x2)) - left);
  const int height = std::max(1, TwipsToPx(std::max(y1, y2)) - top);
  w->setGeometry(left + inset, top + inset, width, height);
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int l, int t, int w, int h,
              Qt::Alignment align, int inset) {
  auto* lbl = new QLabel(text, parent);
  lbl->setObjectName(name);
  lbl->setAlignment(align);
  QFont f = lbl->font();
  f.setPointSizeF(8.25);
  lbl->setFont(f);
  lbl->setGeometry(TwipsToPx(l) + inset, TwipsToPx(t) + inset, TwipsToPx(w), TwipsToPx(h));
  // This comes after the font is set, since the width needed is measured in that font.
  WidenToText(lbl);
  return lbl;
}

}  // namespace

GraphBox::GraphBox(QWidget* parent) : QFrame(parent) {
  setObjectName("picGraphBox");
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);
  const int in = frameWidth();  // children sit inside the border, as the drawing does

  Label(this, "lblYAxis1", "Thickness", 15, 30, 720, 195, Qt::AlignCenter, in);
  Label(this, "lblYAxis2", "(m)", 15, 210, 720, 210, Qt::AlignHCenter | Qt::AlignTop, in);
  Label(this, "lblXAxis", "Distance (m)", 5130, 4170, 2085, 210, Qt::AlignCenter, in);

  Line(this, "yaxis", 1020, 3800, 1020, 510, in);
  Line(this, "xaxis", 1023, 3784, 11249, 3784, in);
  // Entry i lies at v = 10 * (i + 1): for the first, (115 - 10) * 32.90008 is 3454.5, hence 3455.
  // These tables repeat the scale of ToPixels, so the two must be changed together.
  static const int htmY[10] = {3455, 3126, 2797, 2468, 2138, 1810, 1481, 1152, 823, 494};
  static const char* const htmName[10] = {"htm1", "htm2", "htm3", "htm4", "htm5",
                                          "htm6", "htm7", "htm8", "htm9", "htm10"};
  for (int i = 0; i < 10; ++i) {
    // The marks at v = 50 and v = 100 reach further left, and the last one also crosses to the
    // right of the axis.
    const int x1 = (i == 4 || i == 9) ? 946 : 971;
    const int x2 = (i == 9) ? 1099 : 1023;
    Line(this, htmName[i], x1, htmY[i], x2, htmY[i], in);
  }
  static const int vtmX[10] = {2045, 3068, 4090, 5113, 6136, 7169, 8181, 9203, 10226, 11249};
  static const char* const vtmName[10] = {"vtm1", "vtm2", "vtm3", "vtm4", "vtm5",
                                          "vtm6", "vtm7", "vtm8", "vtm9", "vtm10"};
  for (int i = 0; i < 10; ++i) {
    int y1 = 3784, y2 = 3866;
    if (i == 4) y2 = 3907;
    if (i == 5) y1 = 3780, y2 = 3862;
    // The mark at u = 100 also rises above the axis, as its counterpart on the y axis crosses
    // over.
    if (i == 9) y1 = 3660, y2 = 3907;
    Line(this, vtmName[i], vtmX[i], y1, vtmX[i], y2, in);
  }

  static const int xLeft[11] = {600, 1635, 2670, 3690, 4710, 5730, 6750, 7770, 8805, 9825, 10845};
  static const int yTop[11] = {3685, 3356, 3027, 2698, 2369, 2040, 1711, 1382, 1053, 724, 395};
  // There is one label more than there are marks, as index 0 labels the origin. Label i of the y
  // axis is centred on v = 10 * i: 3685 plus half of 197 is 3783.5, the height of the x axis.
  // Labels of one axis share an object name, so the index property tells them apart.
  for (int i = 0; i <= 10; ++i) {
    xtmlab_[i] =
        Label(this, "xtmlab", "0", xLeft[i], 3885, 825, 255, Qt::AlignHCenter | Qt::AlignTop, in);
    xtmlab_[i]->setProperty("index", i);
    ytmlab_[i] = Label(this, "ytmlab", "0", i == 10 ? 315 : 307, yTop[i], 615, 197,
                       Qt::AlignRight | Qt::AlignVCenter, in);
    ytmlab_[i]->setProperty("index", i);
  }
}

// The origin (0, 0) gives 10 * 102.2617 / 15 = 68.2 across and 115 * 32.90008 / 15 = 252.2 down;
// (100, 100) gives 749.9 and 32.9. The fractions are kept, and rounding is left to the callers.
QPointF GraphBox::ToPixels(double u, double v) {
  return QPointF((u + 10) * kTwipsPerU / kTwipsPerPixel, (kTopV - v) * kTwipsPerV / kTwipsPerPixel);
}

// The labels keep their texts, since they are child widgets and not strokes.
void GraphBox::ClearAll() {
  persistentStrokes_.clear();
  transient_.points.clear();
  transientShown_ = false;
  persistent_ = false;
  penWidth_ = 1;
  update();
}

void GraphBox::DrawLine(double u1, double v1, double u2, double v2, const QColor& colour) {
  if (!persistent_) return;  // nothing transient but the profile is ever drawn
  persistentStrokes_.push_back(Stroke{{QPointF(u1, v1), QPointF(u2, v2)}, colour, penWidth_});
  update();
}

void GraphBox::DrawPolyline(const std::vector<std::pair<double, double>>& points,
                            const QColor& colour) {
  Stroke* target = &transient_;
  if (persistent_) {
    // The pointer is good only within this call, as a later push_back may move the strokes.
    persistentStrokes_.push_back(Stroke{});
    target = &persistentStrokes_.back();
  } else {
    transientShown_ = true;
  }
  target->points.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    target->points[i] = QPointF(points[i].first, points[i].second);
  target->colour = colour;
  target->width = penWidth_;
  update(Covered(*target));
}

void GraphBox::ClearProfile() {
  if (!transientShown_) return;
  // Only the flag is dropped. The points stay, because Covered needs them on the next line to find
  // the pixels to erase.
  transientShown_ = false;
  update(Covered(transient_));
}

QRect GraphBox::PlotArea() const {
  const QRect inside = contentsRect();
  const QPointF origin = ToPixels(0, 0);
  // With the origin at (68.2, 252.2) the area starts at x = 68 and ends at y = 253 + 2 = 255.
  return QRect(QPoint(qFloor(origin.x()), 0),
               QPoint(inside.width() - 1, qCeil(origin.y()) + kBelowAxisPx));
}

QRect GraphBox::Covered(const Stroke& s) const {
  // Only the part of the plot that the stroke touches is repainted: the labels and the rest of
  // the graph stay as they are, which keeps a redraw cheap.
  if (s.points.empty()) return {};
  double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
  for (const QPointF& p : s.points) {
    const QPointF px = ToPixels(p.x(), p.y());
    left = std::min(left, px.x());
    right = std::max(right, px.x());
    top = std::min(top, px.y());
    bottom = std::max(bottom, px.y());
  }
  // The bounds follow the centre line of the stroke, so the padding makes room for the pen's
  // thickness and for smoothing at the edges.
  const int pad = s.width + 2;
  const QRect plot = PlotArea();
  // Far outside the plot (a run gone astray) the whole plot is the area.
  if (!(left > -1e6 && right < 1e6 && top > -1e6 && bottom < 1e6))
    return plot.translated(contentsRect().topLeft());
  const QRect bounds(QPoint(qFloor(left) - pad, qFloor(top) - pad),
                     QPoint(qCeil(right) + pad, qCeil(bottom) + pad));
  // Strokes are measured inside the border, but update() expects widget coordinates, hence the
  // shift.
  return bounds.intersected(plot).translated(contentsRect().topLeft());
}

void GraphBox::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  const QRect inside = contentsRect();
  // This clip is set before the translation and so is in widget coordinates; the one for the plot
  // follows it and is in coordinates inside the border.
  p.setClipRect(inside);
  p.translate(inside.topLeft());
  // A deposit that slides left of the plot's left end is cut at the axis instead of being drawn
  // over the thickness labels.
  p.setClipRect(PlotArea(), Qt::IntersectClip);
  auto draw = [&p](const Stroke& s) {
    if (s.points.size() < 2) return;
    p.setPen(QPen(s.colour, s.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    QPointF from = ToPixels(s.points[0].x(), s.points[0].y());
    for (std::size_t i = 1; i < s.points.size(); ++i) {
      const QPointF to = ToPixels(s.points[i].x(), s.points[i].y());
      p.drawLine(from, to);
      from = to;
    }
  };
  for (const Stroke& s : persistentStrokes_) draw(s);
  // Drawn last, so the profile lies over the persistent strokes.
  if (transientShown_) draw(transient_);
}

}  // namespace dorv::ui
