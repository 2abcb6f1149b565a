/*
 * Turns the results of a hazard study into figures held as data: exceedance curves with their
 * Wilson bands, rank correlations, and Sobol indices. Nothing is painted here; the builders fill
 * panels with series that LayoutPanel and PaintFigure later read. Series order is therefore
 * drawing order, and a NaN point is a deliberate signal: it breaks a line, or puts a marker on the
 * bottom edge. Cases counted apart and undefined results are reported through the caller's
 * warnings, which are appended to, and again as notes under the panels. No state is kept between
 * calls.
 */
#include "figures/HazardFigures.h"

#include <cmath>

namespace dorv {

namespace {

// At most this many case names in a note; the count says the rest.
constexpr std::size_t kNamesShown = 12;

// Joins the names with commas for a note; an empty list gives an empty string.
QString Names(const std::vector<std::string>& names) {
  QString s;
  for (std::size_t k = 0; k < names.size() && k < kNamesShown; ++k) {
    if (k) s += QStringLiteral(", ");
    s += QString::fromStdString(names[k]);
  }
  // With 15 names, 12 are listed and " and 3 more" follows; with exactly 12 nothing is added.
  if (names.size() > kNamesShown) {
    s += QStringLiteral(" and ") + QString::number(names.size() - kNamesShown) +
         QStringLiteral(" more");
  }
  return s;
}

// The survival curve as steps, and its band as two dashed lines of the same colour.
void AddExceedance(Panel& panel, const std::vector<ExceedancePoint>& points, QColor colour,
                   const QString& label) {
  // Expects the points in ascending x, since they are joined in the order given. Without points
  // the three series are still added, empty, so the legend keeps its entries.
  Series curve, lo, hi;
  curve.colour = lo.colour = hi.colour = colour;
  lo.style = hi.style = Qt::DashLine;
  curve.label = label;
  // One label stands for both edges of the band; the upper edge stays unlabelled so that the
  // legend does not list it twice.
  lo.label = QStringLiteral("90 % band (Wilson)");
  // Left of the smallest value every case exceeds it.
  const std::size_t n = points.empty() ? 0 : points.front().share.cases;
  // The curve starts from n of n cases, a share of 1, whose Wilson interval still has a lower
  // bound below 1.
  Proportion before = WilsonProportion(n, n);
  // Two points at the same x make the vertical drop, and the old share carried to the next x makes
  // the flat tread. Shares of 0.75 at x = 10 and 0.5 at x = 20 give (10, 1), (10, 0.75), (20,
  // 0.75), (20, 0.5).
  for (const ExceedancePoint& e : points) {
    // Above x drops just after x, at or beyond just before it: at the scale drawn, both at x.
    curve.points.emplace_back(e.x, before.p);
    curve.points.emplace_back(e.x, e.share.p);
    lo.points.emplace_back(e.x, before.lo);
    lo.points.emplace_back(e.x, e.share.lo);
    hi.points.emplace_back(e.x, before.hi);
    hi.points.emplace_back(e.x, e.share.hi);
    before = e.share;
  }
  // The band goes in first, so that the curve is drawn over it.
  panel.series.push_back(std::move(lo));
  panel.series.push_back(std::move(hi));
  panel.series.push_back(std::move(curve));
}

}  // namespace

// Derives the curves from the sample and leaves the drawing to the overload below.
Figure ExceedanceFigure(const HazardSample& sample, const ThicknessEnvelope* envelope,
                        Warnings& warnings) {
  return ExceedanceFigure(sample, ShownCurvesOf(sample), envelope, warnings);
}

// Stacks the runout, the front and, where there are sheets, the thickness envelope. The curves
// should come from the same sample: the notes count cases from the sample, while the lines are
// drawn from the curves, and the two are not compared here.
Figure ExceedanceFigure(const HazardSample& sample, const ShownCurves& curves,
                        const ThicknessEnvelope* envelope, Warnings& warnings,
                        const std::vector<LocationShare>& locations) {
  Figure figure;
  Panel runout;
  runout.xTitle = QStringLiteral("Runout x (m)");
  runout.yTitle = QStringLiteral("P(runout > x)");
  runout.yFromZero = true;
  AddExceedance(runout, curves.runout.points, SeriesColour(0), QStringLiteral("runout"));
  figure.panels.push_back(std::move(runout));
  Panel front;
  front.xTitle = QStringLiteral("Location X along the bed (m)");
  front.yTitle = QStringLiteral("P(front reaches X)");
  front.yFromZero = true;
  AddExceedance(front, curves.front.points, SeriesColour(1), QStringLiteral("front"));
  std::vector<NamedLocation> named;
  // PlainLocation takes the bare locations, so they are copied out of their shares first.
  for (const LocationShare& l : locations) named.push_back(l.at);
  if (!named.empty() && !PlainLocation(named)) {
    Series discs;
    discs.colour = SeriesColour(2);
    discs.line = false;
    discs.marker = Marker::Disc;
    discs.label = QStringLiteral("named locations");
    for (const LocationShare& l : locations) {
      // Skipped before anything is added, so that discs.points and discs.pointLabels stay in step;
      // the painter pairs them by index.
      if (!std::isfinite(l.share.p)) continue;
      Series whisker;
      whisker.colour = discs.colour;
      whisker.points = {QPointF(l.at.x, l.share.lo), QPointF(l.at.x, l.share.hi)};
      // The whiskers enter the panel before the discs, which are then drawn on top. A series of
      // its own for each keeps neighbouring whiskers from being joined by a line.
      front.series.push_back(std::move(whisker));
      discs.points.emplace_back(l.at.x, l.share.p);
      discs.pointLabels.push_back(QString::fromStdString(l.at.name) + QStringLiteral(" ") +
                                  QString::number(l.share.p, 'f', 3));
    }
    front.series.push_back(std::move(discs));
  }
  figure.panels.push_back(std::move(front));
  // A null envelope, or one made from no profiles, leaves the panel and its note out.
  if (envelope && envelope->profiles > 0) {
    Panel p;
    p.xTitle = QStringLiteral("Distance (m)");
    p.yTitle = QStringLiteral("Final thickness (m)");
    p.yFromZero = true;
    // Listed from the highest share to the lowest, so that the legend reads in the same order as
    // the lines lie.
    const struct {
      const std::vector<double>* y;
      const char* label;
      Qt::PenStyle style;
    } lines[] = {{&envelope->p95, "95 %", Qt::DashLine},
                 {&envelope->p50, "50 % (median)", Qt::SolidLine},
                 {&envelope->p05, "5 %", Qt::DashLine}};
    for (const auto& l : lines) {
      Series s;
      s.colour = SeriesColour(3);
      s.style = l.style;
      s.label = QString::fromUtf8(l.label);
      // Each percentile must hold a value for every x, as they are read by the same index. A value
      // that is not finite leaves a gap in the line.
      for (std::size_t i = 0; i < envelope->x.size(); ++i) {
        s.points.emplace_back(envelope->x[i], (*l.y)[i]);
      }
      p.series.push_back(std::move(s));
    }
    // Has to stay the last panel added, because the note below calls it that.
    figure.panels.push_back(std::move(p));
    figure.notes.push_back(QStringLiteral("Last panel: the 5, 50 and 95 % of the final thickness "
                                          "at each location over ") +
                           QString::number(envelope->profiles) +
                           QStringLiteral(" kept sheets (none where a case has no node)."));
  }
  figure.notes.push_back(
      QString::number(sample.runout.size()) +
      QStringLiteral(" sound case(s) counted; the bands are the 90 % Wilson score intervals of "
                     "a binomial share of that many."));
  if (const std::string note = ThinningNote(curves); !note.empty()) {
    figure.notes.push_back(QString::fromStdString(note));
  }
  if (!sample.endTime.empty()) {
    const std::string text = std::to_string(sample.endTime.size()) +
                             " case(s) reached the end time still moving: their runout is a "
                             "lower bound";
    // The warning carries the count alone; the note adds the names, cut short by Names.
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(text) + QStringLiteral(" (") +
                           Names(sample.endTime) + QStringLiteral(")."));
  }
  const struct {
    const std::vector<std::string>* names;
    const char* what;
  } apart[] = {{&sample.unsound, "unsound"},
               {&sample.refused, "refused"},
               {&sample.other, "without a deposit (stopped, unknown outcome or no runout)"}};
  for (const auto& a : apart) {
    if (a.names->empty()) continue;
    const std::string text =
        std::to_string(a.names->size()) + " case(s) " + a.what + ", counted apart, not as runouts";
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(text) + QStringLiteral(": ") + Names(*a.names) +
                           QStringLiteral("."));
  }
  // The figure is returned all the same; a panel without points gets axes from 0 to 1 in
  // NiceRange.
  if (sample.runout.empty()) {
    warnings.push_back("no sound case: no exceedance to draw");
  }
  return figure;
}

// Draws one panel per measure, with a stem from zero and a disc at its end for each entry of that
// measure. The entries of a measure are numbered in the order they come, so an input has the same
// number and colour in all panels only if the measures list their inputs alike.
Figure SensitivityFigure(const std::vector<SensitivityEntry>& entries, Warnings& warnings) {
  Figure figure;
  std::size_t undefined = 0;
  for (const char* measure : kSensitivityMeasures) {
    Panel panel;
    panel.xTitle = QStringLiteral("Varied input (numbered as in the legend)");
    panel.yTitle = QStringLiteral("ρ with ") + QString::fromLatin1(measure);
    panel.padded = true;
    panel.yFromZero = true;
    std::size_t k = 0;
    for (const SensitivityEntry& e : entries) {
      if (e.measure != measure) continue;
      ++k;
      const double rho = e.r.rho;
      const double at = static_cast<double>(k);
      // Counts pairs of input and measure: an input undefined under two measures adds two.
      if (!std::isfinite(rho)) ++undefined;
      Series stem, end;
      stem.colour = end.colour = SeriesColour(k - 1);
      // An undefined correlation gets a stem of no length at zero, so no bar is seen.
      stem.points = {QPointF(at, 0), QPointF(at, std::isfinite(rho) ? rho : 0)};
      end.line = false;
      end.marker = Marker::Disc;
      end.label = QString::number(k) + QStringLiteral(" ") + InputTitle(e.input);
      // An undefined one as a marker on the bottom edge, labelled so.
      end.points = {QPointF(at, std::isfinite(rho) ? rho : NAN)};
      end.pointLabels = {std::isfinite(rho) ? QString::number(rho, 'f', 2) : QStringLiteral("n/a")};
      panel.series.push_back(std::move(stem));
      panel.series.push_back(std::move(end));
    }
    // The axis spans -1 to 1 whatever the values, so that bars compare across panels.
    Series frame;
    // With neither line nor marker this series draws nothing, yet LayoutPanel counts its points in
    // the range. Padding makes -1 to 1 into -1.1 to 1.1, and whole ticks of 0.5 then give an axis
    // from -1.5 to 1.5.
    frame.line = false;
    frame.points = {QPointF(1, -1), QPointF(1, 1)};
    panel.series.insert(panel.series.begin(), std::move(frame));
    figure.panels.push_back(std::move(panel));
  }
  figure.notes.push_back(QStringLiteral("Spearman's rank correlation (ties averaged) over the ") +
                         QStringLiteral("cases with a deposit; a bar runs from zero to it."));
  if (undefined > 0) {
    const std::string text = std::to_string(undefined) +
                             " correlation(s) undefined (fewer than three cases, a constant "
                             "input or measure, or a measure the summary lacks): n/a";
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(text));
  }
  return figure;
}

// Draws one panel per measure, with two bars for each input. The bars are numbered by their place
// in the entry's result and the notes by their place in `inputs`, so both must be in the same
// order.
Figure SobolFigure(const std::vector<SobolEntry>& entries, const std::vector<std::string>& inputs,
                   Warnings& warnings) {
  Figure figure;
  constexpr double kApart = 0.18;  // each bar beside its input's number
  const struct {
    const char* label;
    double offset;
    Estimate SobolIndex::*estimate;
  } kinds[] = {{"first order S", -kApart, &SobolIndex::first},
               {"total S_T", kApart, &SobolIndex::total}};
  for (const SobolEntry& e : entries) {
    Panel panel;
    panel.xTitle = QStringLiteral("Varied input (numbered as in the notes)");
    panel.yTitle = QStringLiteral("S, S_T of ") + QString::fromStdString(e.measure);
    panel.padded = true;
    panel.yFromZero = true;
    // The axis spans 0 to 1 at least, so that bars compare across panels.
    Series frame;
    // Invisible, but counted in the range: padded and rounded to ticks of 0.2, the axis runs from
    // 0 to 1.2. An estimate below zero or far above 1 widens it.
    frame.line = false;
    frame.points = {QPointF(1, 0), QPointF(1, 1)};
    panel.series.push_back(std::move(frame));
    for (std::size_t c = 0; c < std::size(kinds); ++c) {
      Series bars, ends, whiskers;
      bars.colour = ends.colour = SeriesColour(c);
      whiskers.colour = SeriesColour(c);
      whiskers.style = Qt::DotLine;
      ends.line = false;
      ends.marker = c == 0 ? Marker::Disc : Marker::Cross;
      ends.label = QString::fromLatin1(kinds[c].label);
      if (c == 0) whiskers.label = QStringLiteral("90 % bootstrap interval");
      for (std::size_t i = 0; i < e.result.inputs.size(); ++i) {
        const Estimate& est = e.result.inputs[i].*kinds[c].estimate;
        // The third input has its first order bar at 2.82 and its total bar at 3.18.
        const double at = static_cast<double>(i + 1) + kinds[c].offset;
        // An undefined index leaves its place empty, unlike in SensitivityFigure, where it is
        // marked on the bottom edge.
        if (!std::isfinite(est.value)) continue;
        // The closing NaN point ends the polyline; without it the top of one bar would be joined
        // to the foot of the next.
        bars.points.insert(bars.points.end(), {QPointF(at, 0), QPointF(at, est.value), {NAN, NAN}});
        ends.points.emplace_back(at, est.value);
        // The interval is tested apart from the value, so a bar without a finite interval is still
        // drawn, just without its whisker.
        if (std::isfinite(est.lo) && std::isfinite(est.hi)) {
          // Just beside its bar, so that neither hides the other.
          const double w = at + kApart / 4;
          whiskers.points.insert(whiskers.points.end(),
                                 {QPointF(w, est.lo), QPointF(w, est.hi), {NAN, NAN}});
        }
      }
      panel.series.push_back(std::move(bars));
      panel.series.push_back(std::move(whiskers));
      panel.series.push_back(std::move(ends));
    }
    figure.panels.push_back(std::move(panel));
  }
  QString named = QStringLiteral("Inputs: ");
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (i) named += QStringLiteral(", ");
    named += QString::number(i + 1) + QStringLiteral(" ") + InputTitle(inputs[i]);
  }
  figure.notes.push_back(named + QStringLiteral("."));
  figure.notes.push_back(
      QStringLiteral("First order (Saltelli 2010): mean(f_B (f_ABi - f_A)) / V; total (Jansen "
                     "1999): mean((f_A - f_ABi)²) / (2 V); V over A and B together; whiskers "
                     "from 1000 resamplings of the design's rows."));
  std::size_t undefined = 0;
  for (const SobolEntry& e : entries) {
    // Counted only with two rows or more; an entry with fewer gets its own message below and would
    // otherwise be reported twice.
    undefined += e.result.rows >= 2 && !std::isfinite(e.result.variance);
    // An entry is passed over when no row was dropped and at least two remain. With 3 dropped and
    // 61 used the text says "3 of 64 rows".
    if (e.result.dropped == 0 && e.result.rows >= 2) continue;
    const std::string text =
        e.measure + ": " + std::to_string(e.result.dropped) + " of " +
        std::to_string(e.result.dropped + e.result.rows) +
        " rows of the Saltelli design dropped, a case of theirs unusable (unsound, refused, "
        "stopped or without the measure)" +
        (e.result.rows < 2 ? "; fewer than two rows left, no index" : "");
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(text));
  }
  if (undefined > 0) {
    const std::string text = std::to_string(undefined) +
                             " measure(s) the same in every case: no variance, no Sobol index";
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(text));
  }
  return figure;
}

}  // namespace dorv
