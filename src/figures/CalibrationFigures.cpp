#include "figures/CalibrationFigures.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "figures/HazardFigures.h"

namespace dorv {

namespace {

// Classes of misfit, as multiples of the tolerance; the first is the fits.
constexpr double kClasses[] = {1, 2, 5, 10};

QString Percent(double p) { return QString::number(p, 'g', 4) + QStringLiteral(" %"); }

double Coordinate(const MapAxis& axis, double v) {
  if (!axis.log) return v;
  return v > 0 ? std::log10(v) : NAN;
}

// Back from where the contour is traced to the value drawn on the axis (a log axis places it).
double Value(const MapAxis& axis, double c) { return axis.log ? std::pow(10.0, c) : c; }

// One point of a panel: where it lies, and its misfit less the tolerance (NaN: no answer).
struct Spot {
  double x, y, f;
};

// The tolerance's contour on a full grid of spots, by marching squares: a run of segments, each
// two points followed by a break. Cells with a corner that is no answer are left out.
std::vector<QPointF> Contour(const std::vector<Spot>& spots, bool& grid) {
  std::vector<double> xs, ys;
  for (const Spot& s : spots) {
    xs.push_back(s.x);
    ys.push_back(s.y);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::map<std::pair<double, double>, double> at;
  for (const Spot& s : spots) at.emplace(std::make_pair(s.x, s.y), s.f);
  grid = xs.size() >= 2 && ys.size() >= 2 && at.size() == spots.size() &&
         at.size() == xs.size() * ys.size();
  std::vector<QPointF> line;
  if (!grid) return line;
  const auto f = [&](std::size_t i, std::size_t j) { return at.at({xs[i], ys[j]}); };
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
      // Corners counter-clockwise from the lower left.
      const QPointF p[4] = {
          {xs[i], ys[j]}, {xs[i + 1], ys[j]}, {xs[i + 1], ys[j + 1]}, {xs[i], ys[j + 1]}};
      const double v[4] = {f(i, j), f(i + 1, j), f(i + 1, j + 1), f(i, j + 1)};
      if (!std::all_of(std::begin(v), std::end(v), [](double d) { return !std::isnan(d); }))
        continue;
      std::vector<QPointF> cross;
      for (int e = 0; e < 4; ++e) {
        const double a = v[e], b = v[(e + 1) % 4];
        if ((a <= 0) == (b <= 0)) continue;
        // Where the misfit meets the tolerance along the edge, linear between its ends.
        const double t = std::isinf(a) || std::isinf(b) ? 0.5 : a / (a - b);
        cross.push_back(p[e] + (p[(e + 1) % 4] - p[e]) * t);
      }
      // Two crossings make one segment; four (a saddle) two, paired by the cell's mean.
      if (cross.size() == 4) {
        double mean = 0;
        for (double d : v) mean += std::isinf(d) ? 0 : d / 4;
        if ((mean <= 0) != (v[0] <= 0)) std::rotate(cross.begin(), cross.begin() + 1, cross.end());
      }
      for (std::size_t k = 0; k + 1 < cross.size(); k += 2) {
        line.push_back(cross[k]);
        line.push_back(cross[k + 1]);
        line.emplace_back(NAN, NAN);
      }
    }
  }
  return line;
}

}  // namespace

double MapMisfit(const SweepSummary& summary, const SweepSummary::Case& c,
                 const MapTargets& targets) {
  if (!IsAnswer(c.outcome)) return NAN;
  double worst = 0;
  for (const MapTarget& t : targets.targets)
    worst = std::max(worst, TargetMisfit(summary.Measure(c, t.measure), t.target, t.scale));
  return worst;
}

Figure MisfitMapFigure(const SweepSummary& summary, const MapAxis& x, const MapAxis& y,
                       std::optional<std::size_t> by, const MapTargets& targets,
                       Warnings& warnings) {
  Figure figure;
  std::vector<double> values;  // of `by`, one panel each
  if (by) {
    std::set<double> seen;
    for (const SweepSummary::Case& c : summary.cases) seen.insert(c.values[*by]);
    values.assign(seen.begin(), seen.end());
  } else {
    values.push_back(NAN);
  }
  bool scattered = false;
  for (const double value : values) {
    Panel panel;
    panel.xTitle = InputTitle(summary.inputs[x.input]);
    panel.yTitle = InputTitle(summary.inputs[y.input]);
    panel.xLog = x.log;
    panel.yLog = y.log;
    // The panel's value of the third input heads its legend: the axis titles stay short.
    if (by) {
      Series head;
      head.line = false;
      head.label =
          InputTitle(summary.inputs[*by]) + QStringLiteral(" = ") + QString::number(value, 'g', 6);
      panel.series.push_back(std::move(head));
    }
    panel.padded = true;
    std::vector<Spot> spots;
    Series classes[std::size(kClasses) + 2];
    for (const SweepSummary::Case& c : summary.cases) {
      if (by && !(c.values[*by] == value)) continue;
      const QPointF p(Coordinate(x, c.values[x.input]), Coordinate(y, c.values[y.input]));
      if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
      const double m = MapMisfit(summary, c, targets);
      spots.push_back({p.x(), p.y(), m - targets.tolerance});
      std::size_t k = 0;
      if (std::isnan(m)) {
        k = std::size(kClasses) + 1;
      } else {
        while (k < std::size(kClasses) && m > kClasses[k] * targets.tolerance) ++k;
      }
      classes[k].points.emplace_back(c.values[x.input], c.values[y.input]);
    }
    for (std::size_t k = 0; k < std::size(classes); ++k) {
      Series& s = classes[k];
      if (s.points.empty()) continue;
      s.line = false;
      const QString n = QStringLiteral(" (") + QString::number(s.points.size()) + ")";
      if (k == 0) {
        s.marker = Marker::Disc;
        s.colour = Qt::black;
        s.label = QStringLiteral("fits, misfit ≤ ") + Percent(targets.tolerance) + n;
      } else if (k <= std::size(kClasses)) {
        s.marker = Marker::Dot;
        s.colour = SeriesColour(k - 1);
        s.label = k < std::size(kClasses)
                      ? QStringLiteral("misfit ≤ ") + Percent(kClasses[k] * targets.tolerance) + n
                      : QStringLiteral("misfit > ") +
                            Percent(kClasses[std::size(kClasses) - 1] * targets.tolerance) + n;
      } else {
        s.marker = Marker::Cross;
        s.colour = Qt::gray;
        s.label = QStringLiteral("no answer: unsound, refused or stopped") + n;
      }
    }
    bool grid = false;
    Series contour;
    contour.colour = Qt::black;
    contour.points = Contour(spots, grid);
    for (QPointF& q : contour.points) q = QPointF(Value(x, q.x()), Value(y, q.y()));
    scattered = scattered || !grid;
    if (!contour.points.empty()) {
      contour.label = QStringLiteral("misfit = ") + Percent(targets.tolerance);
      panel.series.push_back(std::move(contour));
    }
    // The fits drawn last, over the others.
    for (std::size_t k = std::size(classes); k-- > 0;) {
      if (!classes[k].points.empty()) panel.series.push_back(std::move(classes[k]));
    }
    figure.panels.push_back(std::move(panel));
  }
  if (scattered) {
    std::string text =
        "the cases are no full grid of the two inputs (a sample or a search): the fitting cases "
        "are marked, no contour is drawn";
    warnings.push_back(text);
    text[0] = 'T';
    figure.notes.push_back(QString::fromStdString(text));
  }
  return figure;
}

}  // namespace dorv
