/*
 * Turns the weighted members of a calibration into figures: histograms with quantile lines, a
 * scatter over two inputs, and a flow curve with its band. Nothing is painted here: the functions
 * fill panels with points, labels and notes and return them. Values and weights are matched by
 * position, so entry i of an axis belongs to weight i. The quantiles are drawn as given and not
 * recomputed from the members, so both must come from the same posterior. What cannot be drawn
 * properly is reported through the warnings.
 */
#include "figures/PosteriorFigures.h"

#include <algorithm>
#include <cmath>

namespace dorv {

namespace {

// The binning and the outline must use the same count: a bin is (hi - lo) / kBins wide, so a span
// of 0 to 10 gives bins of 0.5.
constexpr int kBins = 20;

// A vertical line across the panel's data, from zero to `top`.
Series Upright(double x, double top, QColor colour, Qt::PenStyle style, const QString& label) {
  Series s;
  s.colour = colour;
  s.style = style;
  s.label = label;
  s.points = {QPointF(x, 0), QPointF(x, top)};
  return s;
}

// Four significant digits, with an exponent where that is shorter: 1234.56 reads 1235 and 123456
// reads 1.235e+05.
QString Number(double v) { return QString::number(v, 'g', 4); }

}  // namespace

// Bins are cut in the coordinate the axis is drawn in, and their edges are turned back into input
// values before they become points. Indices of `pair` beyond the inputs are passed over without a
// warning.
Figure PosteriorFigure(const std::vector<PosteriorAxis>& inputs, const std::vector<double>& weights,
                       std::optional<std::pair<std::size_t, std::size_t>> pair,
                       Warnings& warnings) {
  Figure figure;
  // The divisor that turns weights into shares: weights 2, 1 and 1 give 4, so the first member
  // adds 0.5 to its bin.
  double total = 0;
  for (double w : weights) total += std::isfinite(w) && w > 0 ? w : 0;
  for (const PosteriorAxis& a : inputs) {
    Panel panel;
    panel.xTitle = InputTitle(a.name);
    panel.yTitle = QStringLiteral("Share of the weight");
    panel.yFromZero = true;
    panel.xLog = a.log;
    // The bins span the members and the prior's interval, in the coordinate the axis is drawn in.
    const auto to = [&](double x) { return a.log ? std::log(x) : x; };
    // Undoes `to`. Points stay in the input's own values even where xLog is set, so a bin edge
    // kept as a logarithm would land in the wrong place.
    const auto from = [&](double y) { return a.log ? std::exp(y) : y; };
    // Starting from the quantiles keeps their lines within the span even when the members cluster
    // tightly.
    double lo = std::min(to(a.prior[0]), to(a.posterior[0]));
    double hi = std::max(to(a.prior[2]), to(a.posterior[2]));
    for (double v : a.values) {
      // On a log axis a zero or negative value has no finite logarithm and must not stretch the
      // span.
      if (std::isfinite(to(v))) {
        lo = std::min(lo, to(v));
        hi = std::max(hi, to(v));
      }
    }
    // Equal ends would make the binning divide by zero, so the span becomes one unit wide, which
    // is a factor e on a log axis.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi > lo)) {
      warnings.push_back(a.name + ": the posterior has no spread to draw");
      hi = lo + 1;
    }
    std::vector<double> share(kBins, 0);
    for (std::size_t i = 0; i < a.values.size() && i < weights.size(); ++i) {
      const double y = to(a.values[i]);
      // A member dropped for its value still counts in `total`, so the shares then add up to less
      // than 1: with weights 3 and 1 and the second value unusable, they reach 0.75.
      if (!std::isfinite(y) || !(weights[i] > 0) || total <= 0) continue;
      // With lo 0 and hi 10, a value of 3.7 goes to bin 7. The value 10 itself gives 20, which the
      // clamp moves into the last bin, 19.
      const int b = std::clamp(static_cast<int>((y - lo) / (hi - lo) * kBins), 0, kBins - 1);
      share[static_cast<std::size_t>(b)] += weights[i] / total;
    }
    Series bars;
    bars.colour = SeriesColour(0);
    bars.label = QStringLiteral("posterior");
    double top = 0;
    // Traces the histogram as one stepped outline: at a bin's left edge the line moves from the
    // previous height to this one, then runs flat to the right edge. The first bin rises from
    // zero, and the point after the loop closes the last one.
    for (int b = 0; b < kBins; ++b) {
      const double x0 = from(lo + (hi - lo) * b / kBins),
                   x1 = from(lo + (hi - lo) * (b + 1) / kBins);
      const double h = share[static_cast<std::size_t>(b)];
      bars.points.emplace_back(x0, b == 0 ? 0.0 : share[static_cast<std::size_t>(b) - 1]);
      bars.points.emplace_back(x0, h);
      bars.points.emplace_back(x1, h);
      top = std::max(top, h);
    }
    bars.points.emplace_back(from(hi), 0.0);
    panel.series.push_back(std::move(bars));
    panel.series.push_back(Upright(a.posterior[1], top, SeriesColour(1), Qt::SolidLine,
                                   QStringLiteral("posterior median ") + Number(a.posterior[1])));
    panel.series.push_back(Upright(a.posterior[0], top, SeriesColour(1), Qt::DotLine,
                                   QStringLiteral("posterior 5 to 95 %: ") +
                                       Number(a.posterior[0]) + QStringLiteral(" to ") +
                                       Number(a.posterior[2])));
    // Unlabelled, because the label of the 5 % line already gives both ends of the interval.
    panel.series.push_back(Upright(a.posterior[2], top, SeriesColour(1), Qt::DotLine, {}));
    panel.series.push_back(Upright(a.prior[0], top, Qt::gray, Qt::DashLine,
                                   QStringLiteral("prior 5 to 95 %: ") + Number(a.prior[0]) +
                                       QStringLiteral(" to ") + Number(a.prior[2])));
    panel.series.push_back(Upright(a.prior[2], top, Qt::gray, Qt::DashLine, {}));
    figure.panels.push_back(std::move(panel));
  }
  if (pair && pair->first < inputs.size() && pair->second < inputs.size()) {
    const PosteriorAxis& a = inputs[pair->first];
    const PosteriorAxis& b = inputs[pair->second];
    Panel panel;
    panel.xTitle = InputTitle(a.name);
    panel.yTitle = InputTitle(b.name);
    panel.xLog = a.log;
    panel.yLog = b.log;
    panel.padded = true;
    Series members;
    members.colour = SeriesColour(0);
    members.line = false;
    members.marker = Marker::Disc;
    members.label = QStringLiteral("members of the posterior");
    // Ends at the shortest of the three lists, so a point has both coordinates and a weight.
    for (std::size_t i = 0; i < a.values.size() && i < b.values.size() && i < weights.size(); ++i) {
      if (weights[i] > 0) members.points.emplace_back(a.values[i], b.values[i]);
    }
    panel.series.push_back(std::move(members));
    figure.panels.push_back(std::move(panel));
  }
  figure.notes.push_back(
      QStringLiteral("Each member counts with its weight; the bins are of "
                     "equal width on the axis drawn."));
  return figure;
}

// The three quantile lists are read at the indices of `rate` and must be at least as long. An
// empty band gives empty series and the warning, since no index can then be below the size.
Figure FlowCurveFigure(const FlowBand& band, Warnings& warnings) {
  Figure figure;
  Panel panel;
  panel.xTitle = QStringLiteral("Shear rate (1/s)");
  panel.yTitle = QStringLiteral("Shear stress tau (Pa)");
  panel.xLog = panel.yLog = true;
  Series lo, mid, hi;
  lo.colour = mid.colour = hi.colour = SeriesColour(0);
  lo.style = hi.style = Qt::DashLine;
  mid.label = QStringLiteral("posterior median");
  // Stands for `hi` as well, which has the same colour and dashes and stays without a label.
  lo.label = QStringLiteral("posterior 5 and 95 %");
  for (std::size_t k = 0; k < band.rate.size(); ++k) {
    lo.points.emplace_back(band.rate[k], band.q05[k]);
    mid.points.emplace_back(band.rate[k], band.median[k]);
    hi.points.emplace_back(band.rate[k], band.q95[k]);
  }
  panel.series.push_back(std::move(lo));
  panel.series.push_back(std::move(hi));
  panel.series.push_back(std::move(mid));
  if (band.best && *band.best < band.rate.size()) {
    const std::size_t k = *band.best;
    Series best;
    best.colour = SeriesColour(1);
    best.line = false;
    best.marker = Marker::Ring;
    best.label = QStringLiteral("best constrained");
    best.points.emplace_back(band.rate[k], band.median[k]);
    best.pointLabels.push_back(Number(band.rate[k]) + QStringLiteral(" 1/s: ") +
                               Number(band.median[k]) + QStringLiteral(" Pa (") +
                               Number(band.q05[k]) + QStringLiteral(" to ") + Number(band.q95[k]) +
                               QStringLiteral(")"));
    panel.series.push_back(std::move(best));
  } else {
    warnings.push_back("the flow curve's band has no narrowest point to mark");
  }
  figure.panels.push_back(std::move(panel));
  figure.notes.push_back(
      QStringLiteral("tau = TauY [1 + (rate / GammaR)^HBExp] over the members, weighted; the "
                     "ring marks the rate where the band is narrowest: what the data fix."));
  return figure;
}

}  // namespace dorv
