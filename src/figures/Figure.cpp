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
#include <unordered_set>

#include "formats/FileOps.h"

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

QFont StyleFont(double points) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  f.setPointSizeF(points);
  return f;
}

bool HasLegend(const Figure& figure) {
  for (const Panel& p : figure.panels) {
    for (const Series& s : p.series) {
      if (!s.label.isEmpty()) return true;
    }
    for (const Band& b : p.bands) {
      if (!b.label.isEmpty()) return true;
    }
  }
  return false;
}

double PlotHeightMm(const Figure& figure) { return figure.panels.size() > 1 ? 48 : 62; }

// 1, 2 or 5 times a power of ten, near a fifth of the span.
double NiceStep(double span) {
  const double raw = span / 5;
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  const double m = raw / p;
  const double nice = m < 1.5 ? 1 : (m < 3.5 ? 2 : (m < 7.5 ? 5 : 10));
  return nice * p;
}

void NiceRange(double lo, double hi, double& outLo, double& outHi, double& step) {
  if (!(lo <= hi)) {
    lo = 0;
    hi = 1;
  }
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

QString TickText(double v, double step) {
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
  if (std::fabs(v) < step * 1e-6) v = 0;
  return QString::number(v, 'f', decimals);
}

// The runs of consecutive finite points, each a polyline.
std::vector<std::vector<QPointF>> FiniteRuns(const Series& s, const PanelFrame& f) {
  std::vector<std::vector<QPointF>> runs(1);
  for (const QPointF& p : s.points) {
    if (std::isfinite(p.x()) && std::isfinite(p.y())) {
      runs.back().push_back(f.ToPixel(p.x(), p.y()));
    } else if (!runs.back().empty()) {
      runs.emplace_back();
    }
  }
  if (runs.back().empty()) runs.pop_back();
  return runs;
}

void DrawMarker(QPainter& painter, Marker m, QPointF at, const QColor& colour) {
  const double r = Mm(kMarkerRadius);
  if (m == Marker::Disc) {
    painter.setPen(QPen(Qt::black, Mm(0.15)));
    painter.setBrush(colour);
    painter.drawEllipse(at, r, r);
  } else if (m == Marker::Dot) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(at, r * 0.45, r * 0.45);
  } else if (m == Marker::Cross) {
    painter.setPen(QPen(colour, Mm(0.4), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(at + QPointF(-r, -r), at + QPointF(r, r));
    painter.drawLine(at + QPointF(-r, r), at + QPointF(r, -r));
  }
}

// The square of `cell` pixels that a point is in, as one key.
std::uint64_t CellKey(QPointF at, double cell) {
  const auto index = [cell](double v) {
    const double i = std::floor(std::clamp(v / cell, -1e9, 1e9));
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(i));
  };
  return std::uint64_t{index(at.x())} << 32 | index(at.y());
}

void DrawSeries(QPainter& painter, const Series& s, const PanelFrame& f) {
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
  painter.setFont(StyleFont(6.5));
  // A marker within a small part of its own width of one the series has drawn adds nothing to
  // the picture, only to the figure's bytes: a sweep of a million cases would otherwise put a
  // million markers into the SVG (and into memory while it is made).
  const double cell = Mm(kMarkerRadius) / 4;
  std::unordered_set<std::uint64_t> drawn;
  for (std::size_t k = 0; k < s.points.size(); ++k) {
    const QPointF& p = s.points[k];
    if (!std::isfinite(p.x())) continue;
    const QPointF at = std::isfinite(p.y())
                           ? f.ToPixel(p.x(), p.y())
                           : QPointF(f.ToPixel(p.x(), f.yMin).x(), f.plot.bottom());
    if (std::isfinite(at.x()) && std::isfinite(at.y()) && !drawn.insert(CellKey(at, cell)).second)
      continue;
    DrawMarker(painter, s.marker, at, s.colour);
    if (k < s.pointLabels.size() && !s.pointLabels[k].isEmpty()) {
      painter.setPen(Qt::black);
      painter.drawText(at + QPointF(Mm(1.5), -Mm(1.0)), s.pointLabels[k]);
    }
  }
}

void DrawLegend(QPainter& painter, const Panel& panel, const QRectF& area) {
  const QFont font = StyleFont(7);
  painter.setFont(font);
  const QFontMetricsF fm(font, painter.device());
  double y = area.top();
  const double sample = Mm(7);
  const auto entry = [&](const QString& text, auto drawSample) {
    const QRectF textRect(area.left() + sample + Mm(2), y, area.width() - sample - Mm(2), Mm(40));
    const QRectF used = fm.boundingRect(textRect, Qt::TextWordWrap, text);
    const double mid = y + fm.height() / 2;
    drawSample(QPointF(area.left(), mid), QPointF(area.left() + sample, mid));
    painter.setPen(Qt::black);
    painter.drawText(textRect, Qt::TextWordWrap, text);
    y += used.height() + Mm(1.5);
  };
  for (const Band& b : panel.bands) {
    if (b.label.isEmpty()) continue;
    entry(b.label, [&](QPointF a, QPointF c) {
      painter.fillRect(QRectF(a.x(), a.y() - Mm(1.2), c.x() - a.x(), Mm(2.4)), b.colour);
    });
  }
  for (const Series& s : panel.series) {
    if (s.label.isEmpty()) continue;
    entry(s.label, [&](QPointF a, QPointF c) {
      if (s.line) {
        painter.setPen(QPen(s.colour, Mm(kLineWidth), s.style, Qt::FlatCap));
        painter.drawLine(a, c);
      }
      if (s.marker != Marker::None) DrawMarker(painter, s.marker, (a + c) / 2, s.colour);
    });
  }
}

}  // namespace

QColor SeriesColour(std::size_t k) {
  // A palette that stays apart for readers with colour-blindness, and in grey print.
  static const QColor kColours[] = {QColor(0x00, 0x72, 0xb2), QColor(0xe6, 0x9f, 0x00),
                                    QColor(0x00, 0x9e, 0x73), QColor(0xcc, 0x79, 0xa7),
                                    QColor(0x56, 0xb4, 0xe9), QColor(0xd5, 0x5e, 0x00),
                                    QColor(0x00, 0x00, 0x00), QColor(0xf0, 0xe4, 0x42)};
  return kColours[k % (sizeof kColours / sizeof kColours[0])];
}

QPointF PanelFrame::ToPixel(double x, double y) const {
  return QPointF(plot.left() + (x - xMin) / (xMax - xMin) * plot.width(),
                 plot.bottom() - (y - yMin) / (yMax - yMin) * plot.height());
}

QSize FigureSize(const Figure& figure) {
  const std::size_t n = std::max<std::size_t>(1, figure.panels.size());
  double h = kTop + static_cast<double>(n) * (PlotHeightMm(figure) + kBelowPlot) +
             static_cast<double>(n - 1) * kBetween + 2;
  // Notes may wrap; two lines each is room enough for the texts the figures carry.
  h += static_cast<double>(figure.notes.size()) * kNoteLine * 2;
  return QSize(static_cast<int>(std::lround(Mm(kFigureWidthMm))),
               static_cast<int>(std::lround(Mm(h))));
}

PanelFrame LayoutPanel(const Figure& figure, std::size_t index, QSize size) {
  const Panel& panel = figure.panels[index];
  PanelFrame f;
  const double legend = HasLegend(figure) ? kLegend : 0;
  const double top =
      kTop + static_cast<double>(index) * (PlotHeightMm(figure) + kBelowPlot + kBetween);
  f.plot = QRectF(Mm(kLeft), Mm(top), size.width() - Mm(kLeft + kRight + legend),
                  Mm(PlotHeightMm(figure)));
  double xLo = INFINITY, xHi = -INFINITY, yLo = INFINITY, yHi = -INFINITY;
  for (const Series& s : panel.series) {
    for (const QPointF& p : s.points) {
      if (std::isfinite(p.x())) {
        xLo = std::min(xLo, p.x());
        xHi = std::max(xHi, p.x());
      }
      if (std::isfinite(p.x()) && std::isfinite(p.y())) {
        yLo = std::min(yLo, p.y());
        yHi = std::max(yHi, p.y());
      }
    }
  }
  for (const Band& b : panel.bands) {
    yLo = std::min({yLo, b.y0, b.y1});
    yHi = std::max({yHi, b.y0, b.y1});
  }
  if (panel.padded) {
    const auto pad = [](double& lo, double& hi) {
      if (!(lo <= hi)) return;
      const double room = (hi > lo ? hi - lo : std::max(std::fabs(lo), 1.0)) * 0.05;
      lo -= room;
      hi += room;
    };
    const bool fromZero = panel.yFromZero && yLo >= 0;
    pad(xLo, xHi);
    pad(yLo, yHi);
    if (fromZero) yLo = std::max(yLo, 0.0);
  }
  if (panel.yFromZero && yLo <= yHi) {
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
  NiceRange(xLo, xHi, f.xMin, f.xMax, f.xStep);
  NiceRange(yLo, yHi, f.yMin, f.yMax, f.yStep);
  if (panel.xPerY > 0) {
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

void PaintFigure(QPainter& painter, const Figure& figure, QSize size) {
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  const QFont tickFont = StyleFont(7.5);
  const QFont titleFont = StyleFont(8.5);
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
    const int xTicks = static_cast<int>(std::lround((f.xMax - f.xMin) / f.xStep));
    for (int i = 0; i <= xTicks; ++i) {
      const double v = f.xMin + i * f.xStep;
      const double px = f.ToPixel(v, f.yMin).x();
      painter.setPen(grid);
      painter.drawLine(QPointF(px, r.top()), QPointF(px, r.bottom()));
      painter.setPen(axis);
      painter.drawLine(QPointF(px, r.bottom()), QPointF(px, r.bottom() + Mm(1.2)));
      painter.drawText(QRectF(px - Mm(12), r.bottom() + Mm(1.5), Mm(24), tickMetrics.height()),
                       Qt::AlignHCenter | Qt::AlignTop, TickText(v, f.xStep));
    }
    const int yTicks = static_cast<int>(std::lround((f.yMax - f.yMin) / f.yStep));
    for (int i = 0; i <= yTicks; ++i) {
      const double v = f.yMin + i * f.yStep;
      const double py = f.ToPixel(f.xMin, v).y();
      painter.setPen(grid);
      painter.drawLine(QPointF(r.left(), py), QPointF(r.right(), py));
      painter.setPen(axis);
      painter.drawLine(QPointF(r.left() - Mm(1.2), py), QPointF(r.left(), py));
      painter.drawText(
          QRectF(r.left() - Mm(15), py - tickMetrics.height() / 2, Mm(13.5), tickMetrics.height()),
          Qt::AlignRight | Qt::AlignVCenter, TickText(v, f.yStep));
    }

    // Titles with units.
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(r.left(), r.bottom() + Mm(6.5), r.width(), Mm(5.5)),
                     Qt::AlignHCenter | Qt::AlignTop, panel.xTitle);
    painter.save();
    painter.translate(Mm(2.5), r.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-r.height() / 2, 0, r.height(), Mm(5)), Qt::AlignHCenter | Qt::AlignTop,
                     panel.yTitle);
    painter.restore();

    for (const Band& b : panel.bands) {
      const QPointF a = f.ToPixel(f.xMin, std::max(b.y0, b.y1));
      const QPointF c = f.ToPixel(f.xMax, std::min(b.y0, b.y1));
      painter.fillRect(QRectF(a, c), b.colour);
    }
    // The frame under the data, so that a line along an axis (a profile ending on the bed, the
    // last time of a run) stays in sight.
    painter.setPen(axis);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
    for (const Series& s : panel.series) DrawSeries(painter, s, f);
    DrawLegend(painter, panel, QRectF(r.right() + Mm(3), r.top(), Mm(kLegend - 3), r.height()));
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
    y += used.height() + Mm(0.8);
  }
}

QByteArray FigurePng(const Figure& figure) {
  const QSize size = FigureSize(figure);
  QImage image(size, QImage::Format_RGB32);
  const int dotsPerMetre = static_cast<int>(std::lround(kFigureDpi / 0.0254));
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  {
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
  svg.setResolution(static_cast<int>(kFigureDpi));
  svg.setTitle(title);
  svg.setDescription(QStringLiteral("Drawn by dorv-plot"));
  {
    QPainter painter(&svg);
    PaintFigure(painter, figure, size);
  }
  return bytes;
}

std::string WriteFigure(const Figure& figure, const std::string& base, const QString& title) {
  const QByteArray png = FigurePng(figure);
  if (png.isEmpty()) return "Cannot draw " + base + ".png";
  if (std::string fault =
          ReplaceFileSafely(base + ".png", std::string_view(png.constData(), png.size()));
      !fault.empty()) {
    return fault;
  }
  const QByteArray svg = FigureSvg(figure, title);
  if (svg.isEmpty()) return "Cannot draw " + base + ".svg";
  return ReplaceFileSafely(base + ".svg", std::string_view(svg.constData(), svg.size()));
}

}  // namespace dorv
