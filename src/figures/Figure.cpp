#include "figures/Figure.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <tuple>
#include <unordered_set>

#include "formats/FileOps.h"
#include "results/InputUnits.h"

namespace dorv {

namespace {

constexpr double kPxPerMm = kFigureDpi / 25.4;
double Mm(double mm) { return mm * kPxPerMm; }

// Space around and between the parts, in millimetres.
constexpr double kTop = 4;
constexpr double kLeft = 21;
constexpr double kRight = 4;
constexpr double kLegend = 40;     // the legend column, when a panel has labelled series
constexpr double kBelowPlot = 13;  // tick labels and the x title
constexpr double kBetween = 4;
constexpr double kNoteLine = 4.2;
constexpr double kLineWidth = 0.45;
constexpr double kMarkerRadius = 1.0;
// A series of more markers than this is thinned to those that show.
constexpr std::size_t kMarkersWhole = 5000;

QFont StyleFont(double points) {
  QFont f(QStringLiteral("DejaVu Sans"));
  // Steers the substitution to another sans-serif face where the named font is not installed.
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(points);
  return f;
}

bool PanelHasLegend(const Panel& p) {
  for (const Series& s : p.series) {
    if (!s.label.isEmpty()) return true;
  }
  for (const Band& b : p.bands) {
    if (!b.label.isEmpty()) return true;
  }
  return false;
}

// One labelled panel is enough to reserve the legend column in all of them, so that stacked plots
// keep the same width.
bool HasLegend(const Figure& figure) {
  return std::any_of(figure.panels.begin(), figure.panels.end(), PanelHasLegend);
}

double PlotHeightMm(const Figure& figure) { return figure.panels.size() > 1 ? 48 : 62; }

// 1, 2 or 5 times a power of ten, near a fifth of the span.
double NiceStep(double span) {
  const double raw = span / 5;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  // The limits lie between the candidates: a span of 12 gives raw 2.4 and a step of 2, a span of
  // 40 gives raw 8 and a step of 10.
  const double nice = m < 1.5 ? 1 : (m < 3.5 ? 2 : (m < 7.5 ? 5 : 10));
  return nice * p;
}

// Rounds the range outwards to whole steps, so that both ends carry a tick: 3 to 47 has a step of
// 10 and becomes 0 to 50. A range without data arrives with lo above hi and becomes 0 to 1.
void NiceRange(double lo, double hi, double& outLo, double& outHi, double& step) {
  if (!(lo <= hi)) {
    lo = 0;
    hi = 1;
  }
  // A single value gets a tenth of its size on each side, 5 becoming 4.5 to 5.5, since a span of
  // zero has no logarithm for NiceStep.
  if (lo == hi) {
    const double pad = lo == 0 ? 1 : std::fabs(lo) * 0.1;
    lo -= pad;
    hi += pad;
  }
  step = NiceStep(hi - lo);
  outLo = std::floor(lo / step) * step;
  outHi = std::ceil(hi / step) * step;
  // Tiny ranges lost to rounding still get a span.
  if (!(outHi > outLo)) outHi = outLo + step;
}

// Log ticks: 1, 2 and 5 times each power of ten over a few decades, every 1 to 9 within one,
// powers of ten alone over many, every few of them over very many.
std::vector<double> LogTicks(double uMin, double uMax) {
  const double span = uMax - uMin;
  std::vector<double> mantissas = {1};
  if (span < 0.7) {
    mantissas = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  } else if (span <= 3.5) {
    mantissas = {1, 2, 5};
  }
  // At most about seven labelled decades: a span of 20 gives ceil(20 / 7) = 3, so only powers
  // whose exponent is a multiple of 3 remain.
  const int every = std::max(1, static_cast<int>(std::ceil(span / 7)));
  std::vector<double> ticks;
  for (int k = static_cast<int>(std::floor(uMin)); k <= static_cast<int>(std::ceil(uMax)); ++k) {
    if (k % every != 0) continue;
    for (double m : mantissas) {
      const double u = k + std::log10(m);
      // Divided for a negative power, so that 0.2 is the double nearest it.
      const double v = k >= 0 ? m * std::pow(10.0, k) : m / std::pow(10.0, -k);
      // The slack keeps a tick that lies on the end of the range when its logarithm is off by a
      // rounding error.
      if (u >= uMin - 1e-9 && u <= uMax + 1e-9) ticks.push_back(v);
    }
  }
  return ticks;
}

std::vector<double> LinearTicks(double lo, double hi, double step) {
  std::vector<double> ticks;
  // The count is rounded and each tick computed from lo, so rounding errors neither add up nor
  // drop the last tick.
  const int n = static_cast<int>(std::lround((hi - lo) / step));
  for (int i = 0; i <= n; ++i) ticks.push_back(lo + i * step);
  return ticks;
}

QString TickText(double v, double step) {
  // As many decimals as the step needs: 0.05 has floor(log10) = -2 and gets two, 20 gets none. The
  // small addend keeps a power of ten whose logarithm falls just short from gaining a decimal.
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  // A tick meant to be zero can come out as a tiny negative number, which would print with a minus
  // sign.
  if (std::fabs(v) < step * 1e-6) v = 0;
  return QString::number(v, 'f', decimals);
}

QString LogTickText(double v) { return QString::number(v, 'g', 6); }

// The runs of consecutive finite points, each a polyline.
std::vector<std::vector<QPointF>> FiniteRuns(const Series& s, const PanelFrame& f) {
  // Starts with one empty run and opens another only after a run that has points, so several
  // breaks in a row, or breaks at the start, leave no empty runs. One left open at the end is
  // dropped.
  std::vector<std::vector<QPointF>> runs(1);
  for (const QPointF& p : s.points) {
    if (f.HasX(p.x()) && f.HasY(p.y())) {
      runs.back().push_back(f.ToPixel(p.x(), p.y()));
    } else if (!runs.back().empty()) {
      runs.emplace_back();
    }
  }
  if (runs.back().empty()) runs.pop_back();
  return runs;
}

// The radius within which a marker covers what is under it, of kMarkerRadius (a ring covers no
// more than a disc).
double MarkerScale(Marker m) { return m == Marker::Dot ? 0.45 : 1.0; }

void SetMarkerStyle(QPainter& painter, Marker m, const QColor& colour) {
  if (m == Marker::Disc) {
    painter.setPen(QPen(Qt::black, Mm(0.15)));
    painter.setBrush(colour);
  } else if (m == Marker::Dot) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
  } else if (m == Marker::Ring) {
    painter.setPen(QPen(colour, Mm(0.35)));
    painter.setBrush(Qt::NoBrush);
  } else if (m == Marker::Cross) {
    painter.setPen(QPen(colour, Mm(0.4), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
  }
}

void DrawMarkerShape(QPainter& painter, Marker m, QPointF at) {
  const double r = Mm(kMarkerRadius);
  if (m == Marker::Disc) {
    painter.drawEllipse(at, r, r);
  } else if (m == Marker::Dot) {
    painter.drawEllipse(at, r * 0.45, r * 0.45);
  } else if (m == Marker::Ring) {
    painter.drawEllipse(at, r * 1.9, r * 1.9);
  } else if (m == Marker::Cross) {
    painter.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
    painter.drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
  }
}

void DrawMarker(QPainter& painter, Marker m, QPointF at, const QColor& colour) {
  SetMarkerStyle(painter, m, colour);
  DrawMarkerShape(painter, m, at);
}

// The square of `cell` pixels that a point is in, as one key.
std::uint64_t CellKey(QPointF at, double cell) {
  const auto index = [cell](double v) {
    // The clamp keeps the index within 32 bits, so the casts below do not overflow. The point must
    // be finite, which DrawSeries checks first.
    const double i = std::floor(std::clamp(v / cell, -1e9, 1e9));
    // Goes through a signed integer because converting a negative double straight to an unsigned
    // type is undefined.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(i));
  };
  return std::uint64_t{index(at.x())} << 32 | index(at.y());
}

// Point labels are placed above and right of their marker, else left, else below, and left out
// where they would leave the plot or cover a label already drawn (`taken`).
void DrawSeries(QPainter& painter, const Series& s, const PanelFrame& f,
                std::vector<QRectF>& taken) {
  if (s.line) {
    QPen pen(s.colour, Mm(kLineWidth), s.style, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const std::vector<QPointF>& run : FiniteRuns(s, f)) {
      if (run.size() == 1) {
        painter.drawPoint(run.front());
      } else {
        painter.drawPolyline(run.data(), static_cast<int>(run.size()));
      }
    }
  }
  if (s.marker == Marker::None) return;
  const QFont font = StyleFont(6.5);
  painter.setFont(font);
  const QFontMetricsF fm(font, painter.device());
  // A marker within a small part of its own width of one the series has drawn adds nothing to
  // the picture, only to the figure's bytes: a sweep of a million cases would otherwise put a
  // million markers into the SVG (and into memory while it is made). Beyond a few thousand a
  // series is a cloud: a marker whose centre one drawn already covers is left out, its cell's
  // diagonal the drawn marker's radius.
  const bool cloud = s.points.size() > kMarkersWhole;
  const double cell =
      cloud ? Mm(kMarkerRadius) * MarkerScale(s.marker) / std::sqrt(2.0) : Mm(kMarkerRadius) / 4;
  // A cloud's markers share one style, set again only after a label: an SVG then holds one
  // group of them, not a group each.
  bool styled = false;
  std::unordered_set<std::uint64_t> occupied;
  for (std::size_t k = 0; k < s.points.size(); ++k) {
    const QPointF& p = s.points[k];
    if (!f.HasX(p.x())) continue;
    const QPointF at =
        f.HasY(p.y()) ? f.ToPixel(p.x(), p.y()) : QPointF(f.ToPixel(p.x(), 1).x(), f.plot.bottom());
    if (std::isfinite(at.x()) && std::isfinite(at.y()) &&
        !occupied.insert(CellKey(at, cell)).second)
      continue;
    if (!cloud) {
      DrawMarker(painter, s.marker, at, s.colour);
    } else {
      if (!styled) SetMarkerStyle(painter, s.marker, s.colour);
      styled = true;
      DrawMarkerShape(painter, s.marker, at);
    }
    if (k >= s.pointLabels.size() || s.pointLabels[k].isEmpty()) continue;
    const QString& text = s.pointLabels[k];
    const double w = fm.horizontalAdvance(text), h = fm.height();
    // Baselines above the marker, and below it for one near the top.
    const double above = at.y() - Mm(1.0), below = at.y() + Mm(1.0) + fm.ascent();
    bool drawn = false;
    for (const double base : {above, below}) {
      for (const double dx : {Mm(1.5), -Mm(1.5) - w}) {
        const QRectF box(at.x() + dx, base - fm.ascent(), w, h);
        if (drawn || !f.plot.contains(box)) continue;
        if (std::any_of(taken.begin(), taken.end(),
                        [&](const QRectF& t) { return t.intersects(box); }))
          continue;
        taken.push_back(box);
        styled = false;
        painter.setPen(Qt::black);
        painter.drawText(QPointF(box.left(), base), text);
        drawn = true;
      }
    }
  }
}

// A legend that would run past the bottom of its area ends with the count of entries left out.
void DrawLegend(QPainter& painter, const Panel& panel, const QRectF& area) {
  const QFont font = StyleFont(7);
  painter.setFont(font);
  const QFontMetricsF fm(font, painter.device());
  using Sample = std::function<void(QPointF, QPointF)>;
  // The samples hold references to the painter and to the panel's bands and series. They are used
  // only within this call, while all of these are alive.
  std::vector<std::pair<QString, Sample>> entries;
  for (const Band& b : panel.bands) {
    if (b.label.isEmpty()) continue;
    entries.emplace_back(b.label, [&painter, &b](QPointF a, QPointF c) {
      painter.fillRect(QRectF(a.x(), a.y() - Mm(1.2), c.x() - a.x(), Mm(2.4)), b.colour);
    });
  }
  for (const Series& s : panel.series) {
    if (s.label.isEmpty()) continue;
    entries.emplace_back(s.label, [&painter, &s](QPointF a, QPointF c) {
      if (s.line) {
        painter.setPen(QPen(s.colour, Mm(kLineWidth), s.style, Qt::FlatCap));
        painter.drawLine(a, c);
      }
      if (s.marker != Marker::None) DrawMarker(painter, s.marker, (a + c) / 2, s.colour);
    });
  }
  double y = area.top();
  const double sample = Mm(7);
  // Reads y at the time of the call, so the rectangle belongs to the current row. The tall box
  // gives long text room to wrap, and the second rectangle tells how much of it was used.
  const auto place = [&](const QString& text) {
    const QRectF textRect(area.left() + sample + Mm(2), y, area.width() - sample - Mm(2), Mm(40));
    return std::pair(textRect, fm.boundingRect(textRect, Qt::TextWordWrap, text));
  };
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const auto& [text, drawSample] = entries[k];
    auto [textRect, used] = place(text);
    // Room is kept for the line that counts the rest.
    const double rest = k + 1 < entries.size() ? fm.height() + Mm(1.5) : 0;
    // The entry that does not fit is counted with those after it: stopping at k = 6 of 10 writes
    // "and 4 more".
    if (y + used.height() + rest > area.bottom()) {
      const QString more =
          QStringLiteral("and ") + QString::number(entries.size() - k) + QStringLiteral(" more");
      std::tie(textRect, used) = place(more);
      painter.setPen(Qt::black);
      painter.drawText(textRect, Qt::TextWordWrap, more);
      return;
    }
    const double mid = y + fm.height() / 2;
    drawSample(QPointF(area.left(), mid), QPointF(area.left() + sample, mid));
    painter.setPen(Qt::black);
    painter.drawText(textRect, Qt::TextWordWrap, text);
    y += used.height() + Mm(1.5);
  }
}

}  // namespace

QColor SeriesColour(std::size_t k) {
  // A palette that stays apart for readers with colour-blindness, and in grey print.
  static const QColor kColours[] = {QColor(0x00, 0x72, 0xb2), QColor(0xe6, 0x9f, 0x00),
                                    QColor(0x00, 0x9e, 0x73), QColor(0xcc, 0x79, 0xa7),
                                    QColor(0x56, 0xb4, 0xe9), QColor(0xd5, 0x5e, 0x00),
                                    QColor(0x00, 0x00, 0x00), QColor(0xf0, 0xe4, 0x42)};
  // Colours repeat after the eighth series, so index 8 looks like index 0.
  return kColours[k % (sizeof kColours / sizeof kColours[0])];
}

// Pixel y grows downwards, hence the subtraction from the bottom. The caller must rule out values
// without a logarithm through HasX and HasY. Example: with the plot's left at 100, a width of 400
// and a log range of 0 to 2, x = 10 has logarithm 1 and lands at 300.
QPointF PanelFrame::ToPixel(double x, double y) const {
  if (xLog) x = std::log10(x);
  if (yLog) y = std::log10(y);
  return QPointF(plot.left() + (x - xMin) / (xMax - xMin) * plot.width(),
                 plot.bottom() - (y - yMin) / (yMax - yMin) * plot.height());
}

// Tells whether a value can be placed on the axis at all, not whether it lies within the range.
bool PanelFrame::HasX(double x) const { return std::isfinite(x) && (!xLog || x > 0); }
bool PanelFrame::HasY(double y) const { return std::isfinite(y) && (!yLog || y > 0); }

std::vector<double> PanelFrame::XTicks() const {
  return xLog ? LogTicks(xMin, xMax) : LinearTicks(xMin, xMax, xStep);
}
std::vector<double> PanelFrame::YTicks() const {
  return yLog ? LogTicks(yMin, yMax) : LinearTicks(yMin, yMax, yStep);
}

QString InputTitle(const std::string& name) { return QString::fromStdString(InputWithUnit(name)); }

QSize FigureSize(const Figure& figure) {
  // At least one, so that a figure without panels keeps a usable size and n - 1 below does not
  // wrap around.
  const std::size_t n = std::max<std::size_t>(1, figure.panels.size());
  // Must add up the same parts as LayoutPanel, which moves each panel down by plot height,
  // kBelowPlot and kBetween. One panel without notes takes 4 + 62 + 13 + 2 = 81 mm, two take 4 + 2
  // * 61 + 4 + 2 = 132 mm.
  double h = kTop + static_cast<double>(n) * (PlotHeightMm(figure) + kBelowPlot) +
             static_cast<double>(n - 1) * kBetween + 2;
  // Notes may wrap; two lines each is room enough for the texts the figures carry.
  h += static_cast<double>(figure.notes.size()) * kNoteLine * 2;
  return QSize(static_cast<int>(std::lround(Mm(kFigureWidthMm))),
               static_cast<int>(std::lround(Mm(h))));
}

// Works in a fixed order: data range, padding, zero line, map shape, then rounding to the final
// axis. It depends on its arguments alone, so PaintFigure can call it again for a lower panel and
// get the same frame.
PanelFrame LayoutPanel(const Figure& figure, std::size_t index, QSize size) {
  const Panel& panel = figure.panels[index];
  PanelFrame f;
  const double legend = HasLegend(figure) ? kLegend : 0;
  const double top =
      kTop + static_cast<double>(index) * (PlotHeightMm(figure) + kBelowPlot + kBetween);
  f.plot = QRectF(Mm(kLeft), Mm(top), size.width() - Mm(kLeft + kRight + legend),
                  Mm(PlotHeightMm(figure)));
  // A map keeps its shape on linear axes only.
  f.xLog = panel.xLog && !(panel.xPerY > 0);
  f.yLog = panel.yLog && !(panel.xPerY > 0);
  // The limits are gathered in axis units, so on a log axis the padding below is a share of the
  // decades.
  const auto ux = [&](double x) { return f.xLog ? std::log10(x) : x; };
  const auto uy = [&](double y) { return f.yLog ? std::log10(y) : y; };
  double xLo = INFINITY, xHi = -INFINITY, yLo = INFINITY, yHi = -INFINITY;
  for (const Series& s : panel.series) {
    for (const QPointF& p : s.points) {
      // A point without a usable y still widens the x range, since DrawSeries may mark it on the
      // bottom edge.
      if (f.HasX(p.x())) {
        xLo = std::min(xLo, ux(p.x()));
        xHi = std::max(xHi, ux(p.x()));
      }
      if (f.HasX(p.x()) && f.HasY(p.y())) {
        yLo = std::min(yLo, uy(p.y()));
        yHi = std::max(yHi, uy(p.y()));
      }
    }
  }
  // Bands run across the full width of the plot and so affect the y range only.
  for (const Band& b : panel.bands) {
    for (const double y : {b.y0, b.y1}) {
      if (!f.HasY(y)) continue;
      yLo = std::min(yLo, uy(y));
      yHi = std::max(yHi, uy(y));
    }
  }
  if (panel.padded) {
    const auto pad = [](double& lo, double& hi) {
      if (!(lo <= hi)) return;
      // A twentieth of the span on each side; for a single value, a twentieth of its size or of 1,
      // whichever is larger.
      const double room = (hi > lo ? hi - lo : std::max(std::fabs(lo), 1.0)) * 0.05;
      lo -= room;
      hi += room;
    };
    // Noted before the padding, which would push the lower end below zero. Data from 0 to 10 would
    // be padded to -0.5 and its axis then rounded down to start at -2.
    const bool fromZero = panel.yFromZero && !f.yLog && yLo >= 0;
    pad(xLo, xHi);
    pad(yLo, yHi);
    if (fromZero) yLo = std::max(yLo, 0.0);
  }
  if (panel.yFromZero && !f.yLog && yLo <= yHi) {
    yLo = std::min(yLo, 0.0);
    yHi = std::max(yHi, 0.0);
  }
  if (panel.xPerY > 0 && xLo <= xHi && yLo <= yHi) {
    // Widened about its middle, the range that is short for the plot area's shape.
    const double wide = f.plot.width() / f.plot.height() * panel.xPerY;
    const double xSpan = std::max(xHi - xLo, 1e-9), ySpan = std::max(yHi - yLo, 1e-9);
    if (xSpan < ySpan * wide) {
      const double mid = (xLo + xHi) / 2;
      xLo = mid - ySpan * wide / 2;
      xHi = mid + ySpan * wide / 2;
    } else {
      const double mid = (yLo + yHi) / 2;
      yLo = mid - xSpan / wide / 2;
      yHi = mid + xSpan / wide / 2;
    }
  }
  // A log axis spans its data (padded as asked) in decades, its ticks wherever they fall.
  const auto logRange = [](double lo, double hi, double& outLo, double& outHi) {
    // Without data the axis is centred on the value 1, whose logarithm is 0.
    if (!(lo <= hi)) lo = hi = 0;
    // At least 0.3 decades, about a factor of two, so that ToPixel does not divide by a zero span
    // for a single value.
    const double widen = std::max(0.0, 0.3 - (hi - lo)) / 2;
    outLo = lo - widen;
    outHi = hi + widen;
  };
  if (f.xLog) {
    logRange(xLo, xHi, f.xMin, f.xMax);
  } else {
    NiceRange(xLo, xHi, f.xMin, f.xMax, f.xStep);
  }
  if (f.yLog) {
    logRange(yLo, yHi, f.yMin, f.yMax);
  } else {
    NiceRange(yLo, yHi, f.yMin, f.yMax, f.yStep);
  }
  if (panel.xPerY > 0) {
    // NiceRange has rounded the two ranges separately, so the plot area is now cut to their shape.
    // With 50 units on both axes, xPerY = 1 and an area of 120 by 60, wide is 1 and the width
    // becomes 60.
    const double wide = (f.xMax - f.xMin) / panel.xPerY / (f.yMax - f.yMin);
    if (f.plot.width() > f.plot.height() * wide) {
      // Narrowed from the right: the y axis's title keeps its place, the legend follows.
      f.plot.setWidth(f.plot.height() * wide);
    } else {
      f.plot.setHeight(f.plot.width() / wide);
    }
  }
  return f;
}

// Paints from back to front: grid, titles, bands, frame, series and legend for each panel, then
// the notes. Size must come from FigureSize, as the notes are placed below the last panel without
// a check for room.
void PaintFigure(QPainter& painter, const Figure& figure, QSize size) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const QFont tickFont = StyleFont(7.5);
  const QFont titleFont = StyleFont(8.5);
  // Measured for the painter's device, since the size of a font in pixels depends on the
  // resolution of what is drawn on.
  const QFontMetricsF tickMetrics(tickFont, painter.device());
  double bottom = 0;
  for (std::size_t k = 0; k < figure.panels.size(); ++k) {
    const Panel& panel = figure.panels[k];
    const PanelFrame f = LayoutPanel(figure, k, size);
    const QRectF& r = f.plot;

    // Grid and ticks.
    painter.setFont(tickFont);
    const QPen grid(QColor(0xdd, 0xdd, 0xdd), Mm(0.15));
    const QPen axis(Qt::black, Mm(0.25));
    // Every tick has its grid line; its label only every `every` ticks, so that no two labels
    // touch.
    const std::vector<double> xTicks = f.XTicks();
    std::vector<QString> xTexts;
    double widest = 0;
    for (double v : xTicks) {
      xTexts.push_back(f.xLog ? LogTickText(v) : TickText(v, f.xStep));
      widest = std::max(widest, tickMetrics.horizontalAdvance(xTexts.back()));
    }
    // Grows until the labelled ticks are far enough apart. If neighbouring ticks are 20 pixels
    // apart and a label with its gap needs 50, it becomes 3 and ticks 0, 3 and 6 are labelled.
    std::size_t every = 1;
    if (xTicks.size() > 1) {
      const double room = std::fabs(f.ToPixel(xTicks[1], 1).x() - f.ToPixel(xTicks[0], 1).x());
      while (every < xTicks.size() && room * static_cast<double>(every) < widest + Mm(1.5)) ++every;
    }
    for (std::size_t i = 0; i < xTicks.size(); ++i) {
      const double px = f.ToPixel(xTicks[i], 1).x();
      painter.setPen(grid);
      painter.drawLine(QPointF(px, r.top()), QPointF(px, r.bottom()));
      painter.setPen(axis);
      painter.drawLine(QPointF(px, r.bottom()), QPointF(px, r.bottom() + Mm(1.2)));
      if (i % every != 0) continue;
      painter.drawText(QRectF(px - Mm(12), r.bottom() + Mm(1.5), Mm(24), tickMetrics.height()),
                       Qt::AlignHCenter | Qt::AlignTop, xTexts[i]);
    }
    const std::vector<double> yTicks = f.YTicks();
    every = 1;
    if (yTicks.size() > 1) {
      // Labels of the y axis lie above one another, so their height decides here, not their width.
      const double room = std::fabs(f.ToPixel(1, yTicks[1]).y() - f.ToPixel(1, yTicks[0]).y());
      while (every < yTicks.size() && room * static_cast<double>(every) < tickMetrics.height())
        ++every;
    }
    for (std::size_t i = 0; i < yTicks.size(); ++i) {
      const double py = f.ToPixel(1, yTicks[i]).y();
      painter.setPen(grid);
      painter.drawLine(QPointF(r.left(), py), QPointF(r.right(), py));
      painter.setPen(axis);
      painter.drawLine(QPointF(r.left() - Mm(1.2), py), QPointF(r.left(), py));
      if (i % every != 0) continue;
      painter.drawText(
          QRectF(r.left() - Mm(15), py - tickMetrics.height() / 2, Mm(13.5), tickMetrics.height()),
          Qt::AlignRight | Qt::AlignVCenter,
          f.yLog ? LogTickText(yTicks[i]) : TickText(yTicks[i], f.yStep));
    }

    // Titles with units.
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(r.left(), r.bottom() + Mm(6.5), r.width(), Mm(5.5)),
                     Qt::AlignHCenter | Qt::AlignTop, panel.xTitle);
    // Turned by -90 degrees, the text runs up the page, so the box is as wide as the plot is high
    // and centred on it. The saved state brings back the upright axes for what follows.
    painter.save();
    painter.translate(Mm(2.5), r.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-r.height() / 2, 0, r.height(), Mm(5)), Qt::AlignHCenter | Qt::AlignTop,
                     panel.yTitle);
    painter.restore();

    for (const Band& b : panel.bands) {
      // A band with an edge that has no place on the axis, such as zero on a log axis, is left out
      // whole.
      if (!f.HasY(b.y0) || !f.HasY(b.y1)) continue;
      // The two edges may be given in either order.
      const double top = f.ToPixel(1, std::max(b.y0, b.y1)).y();
      const double low = f.ToPixel(1, std::min(b.y0, b.y1)).y();
      painter.fillRect(QRectF(QPointF(r.left(), top), QPointF(r.right(), low)), b.colour);
    }
    // The frame under the data, so that a line along an axis (a profile ending on the bed, the
    // last time of a run) stays in sight.
    painter.setPen(axis);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    std::vector<QRectF> taken;
    for (const Series& s : panel.series) DrawSeries(painter, s, f, taken);
    // A legend may run on down beside the panels below that have none of their own, to the
    // bottom of the last one's tick labels.
    std::size_t last = k;
    while (last + 1 < figure.panels.size() && !PanelHasLegend(figure.panels[last + 1])) ++last;
    // Taken from the layout of the last panel without a legend, as a map's plot area can be lower
    // than the nominal height.
    const double legendBottom =
        (last == k ? r : LayoutPanel(figure, last, size).plot).bottom() + Mm(kBelowPlot - 2);
    DrawLegend(painter, panel,
               QRectF(r.right() + Mm(3), r.top(), Mm(kLegend - 3), legendBottom - r.top()));
    bottom = r.bottom() + Mm(kBelowPlot);
  }

  const QFont noteFont = StyleFont(7);
  painter.setFont(noteFont);
  painter.setPen(Qt::black);
  const QFontMetricsF nm(noteFont, painter.device());
  double y = bottom + Mm(1);
  for (const QString& note : figure.notes) {
    const QRectF box(Mm(kLeft), y, size.width() - Mm(kLeft + kRight), Mm(kNoteLine * 2));
    const QRectF used = nm.boundingRect(box, Qt::TextWordWrap, note);
    painter.drawText(box, Qt::TextWordWrap, note);
    // Advances by the height really used, so that a note of one line leaves no gap before the
    // next.
    y += used.height() + Mm(0.8);
  }
}

QByteArray FigurePng(const Figure& figure) {
  const QSize size = FigureSize(figure);
  QImage image(size, QImage::Format_RGB32);
  const int dotsPerMetre = static_cast<int>(std::lround(kFigureDpi / 0.0254));
  // Has to be set before painting starts: fonts are sized in points, and with this density they
  // match the lengths from Mm.
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  {
    // The inner block ends the painter before the image is saved. The new image holds undefined
    // pixels until PaintFigure fills it with white.
    QPainter painter(&image);
    PaintFigure(painter, figure, size);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

QByteArray FigureSvg(const Figure& figure, const QString& title) {
  const QSize size = FigureSize(figure);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(size);
  svg.setViewBox(QRect(QPoint(0, 0), size));
  // Gives the SVG the same pixels per inch as the PNG, so that text sized in points keeps its
  // proportion to the drawing.
  svg.setResolution(static_cast<int>(kFigureDpi));
  svg.setTitle(title);
  svg.setDescription(QStringLiteral("Drawn by dorv-plot"));
  {
    // The generator completes its document when the painter ends, so the block must close before
    // the bytes are returned.
    QPainter painter(&svg);
    PaintFigure(painter, figure, size);
  }
  return bytes;
}

std::string WriteFigure(const Figure& figure, const std::string& base, const QString& title) {
  const QByteArray png = FigurePng(figure);
  if (png.isEmpty()) return "Cannot draw " + base + ".png";
  const QByteArray svg = FigureSvg(figure, title);
  if (svg.isEmpty()) return "Cannot draw " + base + ".svg";
  // Both files written aside before either takes its name: never a new PNG beside an old SVG.
  const auto whole = [](const QByteArray& bytes) {
    return [&bytes, given = false](std::string&) mutable {
      const std::string_view piece =
          given ? std::string_view() : std::string_view(bytes.constData(), bytes.size());
      given = true;
      return piece;
    };
  };
  Replacement pngFile(base + ".png"), svgFile(base + ".svg");
  std::string fault = pngFile.Write(whole(png));
  if (fault.empty()) fault = svgFile.Write(whole(svg));
  if (fault.empty()) fault = pngFile.Commit();
  if (fault.empty()) fault = svgFile.Commit();
  return fault;
}

}  // namespace dorv
