#pragma once
// A figure as data (panels of series on axes) and the one painter that draws it, onto a PNG
// image or an SVG document alike, so both files of a figure show the same thing.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <string>
#include <vector>

class QPainter;

namespace dorv {

// A paper's column: 160 mm wide; PNG at 300 dots per inch.
inline constexpr double kFigureWidthMm = 160;
inline constexpr double kFigureDpi = 300;

// A dot: small, filled, no outline. A ring: an open circle around a disc, to pick it out.
enum class Marker { None, Disc, Cross, Dot, Ring };

struct Series {
  QString label;  // in the legend; empty: not in the legend
  QColor colour;
  Qt::PenStyle style = Qt::SolidLine;
  bool line = true;  // a line through the points, broken where a value is not finite
  Marker marker = Marker::None;
  // A marker whose y is not finite is drawn on the bottom edge of the panel (a case without a
  // value, still shown at its x).
  std::vector<QPointF> points;
  // Texts drawn beside the markers, one per point when not empty.
  std::vector<QString> pointLabels;
};

// A horizontal band from y0 to y1 across the panel, drawn under the series.
struct Band {
  double y0 = 0, y1 = 0;
  QColor colour;
  QString label;
};

struct Panel {
  QString xTitle, yTitle;  // with units
  std::vector<Series> series;
  std::vector<Band> bands;
  // Force the value range of an axis to include zero.
  bool yFromZero = false;
  // Leave room around the data, so that no marker sits on the frame (scatter panels).
  bool padded = false;
  // A map keeps its shape: when above zero, one unit of y is drawn as long as this many units
  // of x (1 for a projected map; for degrees, 1 / cos of the latitude). The narrower range is
  // widened around its data to fit the plot area; what rounding to whole ticks leaves over is
  // taken off the plot area.
  double xPerY = 0;
  // Logarithmic axes, for an input sampled on a log scale: values at or below zero are left out.
  bool xLog = false, yLog = false;
};

struct Figure {
  std::vector<Panel> panels;   // stacked from top to bottom, sharing the width
  std::vector<QString> notes;  // lines under the panels: what was left out, what a line shows
};

// Pixel size of the figure at kFigureDpi: kFigureWidthMm wide, its height from the panels.
QSize FigureSize(const Figure& figure);

// Where a panel's data lands: its plot area in pixels and the value range of its axes.
// On a log axis the range is of log10 of the values, and the ticks are at 1, 2 and 5 times powers
// of ten (at powers of ten alone over many decades).
struct PanelFrame {
  QRectF plot;
  double xMin = 0, xMax = 1, yMin = 0, yMax = 1;
  double xStep = 1, yStep = 1;  // tick spacing of a linear axis
  bool xLog = false, yLog = false;
  QPointF ToPixel(double x, double y) const;
  // Whether a value has a place on the axis: finite, and above zero on a log axis.
  bool HasX(double x) const;
  bool HasY(double y) const;
  // The tick values, as the data gives them (not their logarithms).
  std::vector<double> XTicks() const;
  std::vector<double> YTicks() const;
};
PanelFrame LayoutPanel(const Figure& figure, std::size_t index, QSize size);

// Draws the whole figure on a device of `size` pixels at kFigureDpi.
void PaintFigure(QPainter& painter, const Figure& figure, QSize size);

// The figure's bytes as PNG and as SVG.
QByteArray FigurePng(const Figure& figure);
QByteArray FigureSvg(const Figure& figure, const QString& title);

// Writes `base`.png and `base`.svg, each through a side file renamed over the final name, so a
// failure leaves no partial figure. Empty on success, else the message.
std::string WriteFigure(const Figure& figure, const std::string& base, const QString& title);

// An input's name with its unit, as the input form gives it: "TauY (Pa)"; the name alone when
// it has none or is not one of the form's.
QString InputTitle(const std::string& name);

// The colours of the one style: lines in turn, the bed, and the outcomes of a sweep.
QColor SeriesColour(std::size_t k);
inline const QColor kBedColour{0x6b, 0x4f, 0x2a};

}  // namespace dorv
