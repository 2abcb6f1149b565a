/*
 * Turns run sheets, sweep summaries and bed paths into figures: profiles, yield strength, front
 * history, runout against the varied inputs, and maps. ChooseBlocks picks the block indices that
 * the profile, strength and map functions then take. A block at time zero is drawn from the
 * header's initial deposit, and its label and note follow the same test, so the three must change
 * together. Shared helpers add notes on bad values and on how the run ended. Most trouble is told
 * twice, as a warning for the caller and as a note on the figure.
 */
#include "figures/RunFigures.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bed/BedFile.h"
#include "formats/NumberFormat.h"
#include "numerics/ModelState.h"

namespace dorv {

namespace {

// Three decimals, so two blocks closer than that can end up with the same label.
QString Minutes(double t) { return QString::number(t, 'f', 3) + QStringLiteral(" min"); }

// An exact comparison: a block at a tiny but non-zero time keeps the thicknesses of the sheet.
bool IsTimeZero(const ProfileBlock& b) { return b.time == 0; }

// The thickness drawn for node i of a block: the sheet's, but the initial deposit's at time zero.
double Thickness(const SheetHeader& h, const ProfileBlock& b, std::size_t i) {
  return IsTimeZero(b) ? InitialThickness(h, b.x[i]) : b.depth[i];
}

// The suffix belongs to the substitution made in Thickness; changing one without the other would
// mislabel the curve.
QString BlockLabel(const ProfileBlock& b) {
  return IsTimeZero(b) ? Minutes(b.time) + QStringLiteral(" (initial deposit, from the header)")
                       : Minutes(b.time);
}

// Lets one sentence serve as a lower-case warning and as a note. A text that starts with a digit,
// such as a count of cases, comes back unchanged.
std::string Capitalised(std::string s) {
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// A node counts once even if both its position and its depth are bad. A block with bad nodes gets
// one warning and one note of its own, so the reader can tell which profile has gaps.
void NoteBadValues(const OutputSheet& sheet, const std::vector<std::size_t>& blocks, Figure& figure,
                   Warnings& warnings) {
  for (std::size_t k : blocks) {
    const ProfileBlock& b = sheet.blocks[k];
    std::size_t bad = 0;
    for (std::size_t i = 0; i < b.x.size(); ++i) {
      if (!std::isfinite(b.x[i]) || !std::isfinite(b.depth[i])) ++bad;
    }
    if (bad == 0) continue;
    const std::string text = "the profile at " + Minutes(b.time).toStdString() + " has " +
                             std::to_string(bad) + " node(s) whose values are not numbers; " +
                             "they are left out";
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(Capitalised(text)));
  }
}

// What the sheet's closing records say: a stop is warned of, the rest only shown.
template <class Sheet>
void NoteClosing(const Sheet& sheet, Figure& figure, Warnings& warnings) {
  // Serves both OutputSheet and FrontSheet, of which it needs just the remarks and the note.
  // Remarks are shown whether or not the run was stopped; an empty note means that no stop was
  // recorded, and the function ends there.
  for (const std::string& remark : sheet.remarks) {
    figure.notes.push_back(QString::fromStdString(remark));
  }
  if (sheet.note.empty()) return;
  warnings.push_back("the run was stopped: " + sheet.note);
  figure.notes.push_back(QStringLiteral("The run was stopped: ") +
                         QString::fromStdString(sheet.note));
}

void NoteTimeZero(const OutputSheet& sheet, const std::vector<std::size_t>& blocks,
                  Figure& figure) {
  // Returns at the first match, so the explanation appears once even if several chosen blocks are
  // at time zero.
  for (std::size_t k : blocks) {
    if (!IsTimeZero(sheet.blocks[k])) continue;
    figure.notes.push_back(QStringLiteral(
        "The sheet's profile at 0 min holds no thicknesses (they are first computed in the first "
        "step); the initial deposit is drawn from the header's tail position, length and "
        "greatest thickness instead."));
    return;
  }
}

// The extent of the flow over the chosen blocks, finite node positions only.
bool FlowExtent(const OutputSheet& sheet, const std::vector<std::size_t>& blocks, double& lo,
                double& hi) {
  // The ends start inverted, so the first finite position sets both. If there is none, lo stays
  // above hi and the result is false; lo and hi must not be used then.
  lo = INFINITY;
  hi = -INFINITY;
  for (std::size_t k : blocks) {
    for (double x : sheet.blocks[k].x) {
      if (!std::isfinite(x)) continue;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
  }
  return lo <= hi;
}

// How the cases of one outcome are drawn in RunoutFigure. The outcome is matched by its text, and
// the order of the table is the order of the series. Where hasRunout is false, the runout stored
// with the case is ignored, even if it is a finite number.
struct OutcomeStyle {
  const char* outcome;
  QColor colour;
  Marker marker;
  bool hasRunout;
};

// Refused for the bed file is drawn as refused by the checks: neither case ran.
const OutcomeStyle kOutcomes[] = {
    {kComplete, SeriesColour(0), Marker::Disc, true},
    {kOutOfGas, SeriesColour(2), Marker::Disc, true},
    {kStopped, SeriesColour(1), Marker::Disc, true},
    {kUnsound, SeriesColour(5), Marker::Cross, false},
    {kRefused, QColor(0x80, 0x80, 0x80), Marker::Cross, false},
    {kBedRefused, QColor(0x80, 0x80, 0x80), Marker::Cross, false},
};

}  // namespace

// Interpolates linearly between the bed points on either side of x; `loc` must ascend, as the
// search is binary. With loc 0, 10, 30 and elev 5, 3, 1, x = 20 gives j = 2 and i = 1, so 3 + (1 -
// 3) * 10 / 20 = 2. Off the bed the result is NaN, which carries through ElevationFigure's sum and
// so leaves the mud surface out there.
double BedLine::ElevationAt(double x) const {
  // The range test is negated so that a NaN x, for which both comparisons are false, is turned
  // away as well.
  if (Empty() || !(x >= loc.front() && x <= loc.back())) return NAN;
  const auto it = std::upper_bound(loc.begin(), loc.end(), x);
  std::size_t j = static_cast<std::size_t>(it - loc.begin());
  // At the bed's very last point no later one exists; the last segment is used and its formula
  // gives the end elevation.
  if (j >= loc.size()) j = loc.size() - 1;
  const std::size_t i = j - 1;
  return elev[i] + (elev[j] - elev[i]) * ((x - loc[i]) / (loc[j] - loc[i]));
}

// Gives back an empty string on success, or the reader's message on failure. `bed` is reset first,
// so a failed read does not leave the points of an earlier bed in it.
std::string ReadBedLine(const std::string& path, BedLine& bed) {
  bed = BedLine{};
  ModelState ms;
  const BedReadResult r = ReadBedFile(path, ms);
  if (!r.ok) return r.message;
  // The model's bed arrays are read from 1 to NB inclusive, while BedLine counts from zero.
  for (int i = 1; i <= ms.NB; ++i) {
    bed.loc.push_back(ms.BedLoc[i]);
    bed.elev.push_back(ms.BedElev[i]);
  }
  return {};
}

// A parabola that is zero at both ends of the deposit. xi - xi * xi peaks at 1/4 in the middle, so
// the factor 4 brings the peak to Dmax. With XTail 100, InitLen 200 and Dmax 8, x = 150 gives xi =
// 0.25 and a thickness of 0.1875 * 32 = 6.
double InitialThickness(const SheetHeader& h, double x) {
  const double xi = (x - h.XTail) / h.InitLen;
  // Beyond the deposit the thickness is zero, not NaN, so the drawn surface there lies on the bed.
  if (!(xi >= 0 && xi <= 1)) return 0;
  return (xi - xi * xi) * (4 * h.Dmax);
}

// Without times it takes the first block, the last and three between, spaced by index and not by
// time: 11 blocks give 0, 2, 5, 7 and 10. The set sorts the indices and drops repeats, so a short
// sheet, or two times nearest to the same block, gives fewer. The sheet must hold at least one
// block.
std::vector<std::size_t> ChooseBlocks(const OutputSheet& sheet, const std::vector<double>& times) {
  const std::size_t n = sheet.blocks.size();
  std::set<std::size_t> chosen;
  if (times.empty()) {
    constexpr std::size_t kBetween = 3;
    chosen.insert(0);
    chosen.insert(n - 1);
    for (std::size_t k = 1; k <= kBetween; ++k) chosen.insert(k * (n - 1) / (kBetween + 1));
  } else {
    for (double t : times) {
      std::size_t best = 0;
      for (std::size_t k = 1; k < n; ++k) {
        // Strictly nearer, so a tie keeps the lower index: with blocks at 0, 2 and 4 min, a time
        // of 3 picks the one at 2. A time beyond the run is not refused but takes the nearest
        // block.
        if (std::fabs(sheet.blocks[k].time - t) < std::fabs(sheet.blocks[best].time - t)) best = k;
      }
      chosen.insert(best);
    }
  }
  return std::vector<std::size_t>(chosen.begin(), chosen.end());
}

// An empty result means there is nothing to report: no bed, no finite node, or a bed that covers
// the flow, ends included. The text is returned and not recorded, so the caller decides where it
// is shown.
std::string BedShortfall(const OutputSheet& sheet, const std::vector<std::size_t>& blocks,
                         const BedLine& bed) {
  double lo = 0, hi = 0;
  if (bed.Empty() || !FlowExtent(sheet, blocks, lo, hi)) return {};
  if (lo >= bed.loc.front() && hi <= bed.loc.back()) return {};
  return "the bed covers " + ShortestText(bed.loc.front()) + " m to " +
         ShortestText(bed.loc.back()) + " m but the flow reaches " + ShortestText(lo) + " m to " +
         ShortestText(hi) + " m; the mud surface is left out where the bed does not reach";
}

// Draws the bed, then one mud surface per block as bed elevation plus exaggerated thickness. The
// bed itself keeps its true heights: a bed at 5 m under 2 m of mud, exaggerated 3 times, puts the
// surface at 11 m.
Figure ElevationFigure(const OutputSheet& sheet, const BedLine& bed,
                       const std::vector<std::size_t>& blocks, Warnings& warnings,
                       double exaggeration) {
  Figure figure;
  Panel panel;
  panel.xTitle = QStringLiteral("Distance (m)");
  panel.yTitle = QStringLiteral("Elevation (m)");
  double lo = 0, hi = 0;
  // Without a bed or a finite node the caller gets bare axes. None of the notes and warnings below
  // are added in that case.
  if (bed.Empty() || !FlowExtent(sheet, blocks, lo, hi)) {
    figure.panels.push_back(panel);
    return figure;
  }
  // The bed a little beyond the flow on both sides, as far as the bed goes.
  const double margin = std::max((hi - lo) * 0.1, 1.0);
  // The margin is a tenth of the flow's length but at least 1 m: a flow from 100 to 300 m shows
  // the bed from 80 to 320 m. It stops at the bed's ends because ElevationAt gives NaN beyond
  // them.
  const double from = std::max(lo - margin, bed.loc.front());
  const double to = std::min(hi + margin, bed.loc.back());
  Series bedSeries;
  bedSeries.label = QStringLiteral("Bed");
  bedSeries.colour = kBedColour;
  bedSeries.points.emplace_back(from, bed.ElevationAt(from));
  // The ends of the line are interpolated at exactly `from` and `to`, so the bed's own points are
  // taken strictly between them and none is doubled.
  for (std::size_t i = 0; i < bed.loc.size(); ++i) {
    if (bed.loc[i] > from && bed.loc[i] < to) {
      bedSeries.points.emplace_back(bed.loc[i], bed.elev[i]);
    }
  }
  bedSeries.points.emplace_back(to, bed.ElevationAt(to));
  panel.series.push_back(bedSeries);

  // Colours follow the position in `blocks`, not the block's index, so the elevation, thickness
  // and map figures agree in colour when given the same list.
  std::size_t colour = 0;
  for (std::size_t k : blocks) {
    const ProfileBlock& b = sheet.blocks[k];
    Series s;
    s.label = BlockLabel(b);
    s.colour = SeriesColour(colour++);
    for (std::size_t i = 0; i < b.x.size(); ++i) {
      s.points.emplace_back(b.x[i],
                            bed.ElevationAt(b.x[i]) + Thickness(sheet.header, b, i) * exaggeration);
    }
    panel.series.push_back(std::move(s));
  }
  figure.panels.push_back(std::move(panel));
  if (exaggeration != 1) {
    figure.notes.push_back(QStringLiteral("Thickness exaggerated ") +
                           QString::number(exaggeration, 'g', 6) +
                           QStringLiteral(" times above the bed."));
  }
  if (const std::string text = BedShortfall(sheet, blocks, bed); !text.empty()) {
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(Capitalised(text)));
  }
  NoteTimeZero(sheet, blocks, figure);
  NoteBadValues(sheet, blocks, figure, warnings);
  NoteClosing(sheet, figure, warnings);
  return figure;
}

// Needs no bed, so the surface is the thickness itself, without exaggeration. A bad node stays in
// the series as a point that is not a number; NoteBadValues is what tells the reader of it.
Figure ThicknessFigure(const OutputSheet& sheet, const std::vector<std::size_t>& blocks,
                       Warnings& warnings) {
  Figure figure;
  Panel panel;
  panel.xTitle = QStringLiteral("Distance (m)");
  panel.yTitle = QStringLiteral("Thickness (m)");
  panel.yFromZero = true;
  std::size_t colour = 0;
  for (std::size_t k : blocks) {
    const ProfileBlock& b = sheet.blocks[k];
    Series s;
    s.label = BlockLabel(b);
    s.colour = SeriesColour(colour++);
    for (std::size_t i = 0; i < b.x.size(); ++i) {
      s.points.emplace_back(b.x[i], Thickness(sheet.header, b, i));
    }
    panel.series.push_back(std::move(s));
  }
  figure.panels.push_back(std::move(panel));
  NoteTimeZero(sheet, blocks, figure);
  NoteBadValues(sheet, blocks, figure, warnings);
  NoteClosing(sheet, figure, warnings);
  return figure;
}

// `cells` runs parallel to the sheet's blocks, which supply just the times. The values come from
// the cells at time zero too, so the label is the plain time without the initial deposit's suffix.
Figure YieldStrengthFigure(const OutputSheet& sheet, const std::vector<CellStrengthBlock>& cells,
                           const std::vector<std::size_t>& blocks) {
  Figure figure;
  Panel panel;
  panel.xTitle = QStringLiteral("Distance (m)");
  panel.yTitle = QStringLiteral("Yield strength (Pa)");
  panel.yFromZero = true;
  std::size_t colour = 0;
  for (std::size_t k : blocks) {
    // An index beyond either list is skipped without a message, and it uses up no colour.
    if (k >= cells.size() || k >= sheet.blocks.size()) continue;
    const CellStrengthBlock& b = cells[k];
    Series s;
    s.label = Minutes(sheet.blocks[k].time);
    s.colour = SeriesColour(colour++);
    // Constant over each cell: a step at every cell boundary.
    for (std::size_t j = 0; j < b.yield.size(); ++j) {
      // A cell from 10 to 12 m at 500 Pa gives (10, 500) and (12, 500); the line on to the next
      // cell's first point makes the step. xFrom and xTo must be at least as long as yield.
      s.points.emplace_back(b.xFrom[j], b.yield[j]);
      s.points.emplace_back(b.xTo[j], b.yield[j]);
    }
    panel.series.push_back(std::move(s));
  }
  figure.panels.push_back(std::move(panel));
  return figure;
}

// Splits one sheet into two panels over the same times, so location and velocity must hold at
// least as many entries as time.
Figure FrontFigure(const FrontSheet& sheet, Warnings& warnings) {
  Figure figure;
  Panel location, velocity;
  location.xTitle = velocity.xTitle = QStringLiteral("Time (min)");
  location.yTitle = QStringLiteral("Front location (m)");
  velocity.yTitle = QStringLiteral("Front velocity (m/s)");
  velocity.yFromZero = true;
  Series loc, vel;
  loc.colour = SeriesColour(0);
  vel.colour = SeriesColour(5);
  std::size_t bad = 0;
  for (std::size_t i = 0; i < sheet.time.size(); ++i) {
    loc.points.emplace_back(sheet.time[i], sheet.location[i]);
    vel.points.emplace_back(sheet.time[i], sheet.velocity[i]);
    // A row counts once, however many of its three values are bad.
    if (!std::isfinite(sheet.time[i]) || !std::isfinite(sheet.location[i]) ||
        !std::isfinite(sheet.velocity[i])) {
      ++bad;
    }
  }
  location.series.push_back(std::move(loc));
  velocity.series.push_back(std::move(vel));
  figure.panels.push_back(std::move(location));
  figure.panels.push_back(std::move(velocity));
  if (bad > 0) {
    const std::string text =
        std::to_string(bad) + " front row(s) hold values that are not numbers; they are left out";
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(text));
  }
  NoteClosing(sheet, figure, warnings);
  return figure;
}

// Gives one panel of runout per varied input and, for exactly two inputs, one more with an input
// on either axis. panelFor builds both kinds: an empty `yk` means runout on the y axis. A case's
// values are read by the input's index, so they must be in the order of summary.inputs. The counts
// of cases left out are made separately, after the lambda.
Figure RunoutFigure(const SweepSummary& summary, const std::optional<RunoutTarget>& target,
                    Warnings& warnings, const SweepMarks& marks) {
  Figure figure;
  const std::size_t inputs = summary.inputs.size();
  std::size_t unknown = 0, noRunout = 0;
  const auto styleOf = [](const std::string& outcome) -> const OutcomeStyle* {
    for (const OutcomeStyle& s : kOutcomes) {
      if (outcome == s.outcome) return &s;
    }
    return nullptr;
  };
  // Marked once by name, so that a million cases with fifty thousand fits are not a search each.
  std::vector<bool> fitting(summary.cases.size(), false);
  if (!marks.fitting.empty()) {
    // Holds views into the names of `marks`, not copies; it is needed just until the flags are
    // set. Cases that share a name are marked together.
    const std::unordered_set<std::string_view> names(marks.fitting.begin(), marks.fitting.end());
    for (std::size_t i = 0; i < summary.cases.size(); ++i) {
      fitting[i] = names.count(summary.cases[i].name) > 0;
    }
  }
  const auto panelFor = [&](std::size_t xk, std::optional<std::size_t> yk) {
    const auto logged = [&](std::size_t k) {
      return std::find(marks.logInputs.begin(), marks.logInputs.end(), summary.inputs[k]) !=
             marks.logInputs.end();
    };
    Panel panel;
    panel.xTitle = InputTitle(summary.inputs[xk]);
    panel.yTitle = yk ? InputTitle(summary.inputs[*yk]) : QStringLiteral("Runout (m)");
    panel.xLog = logged(xk);
    panel.yLog = yk && logged(*yk);
    panel.padded = true;
    // Runout from zero, so that the cases without one, on the bottom edge, read as none.
    panel.yFromZero = !yk;
    // Gives the target line its two ends. It is widened before a case can be dropped for lack of a
    // runout, so the line also spans those cases.
    double xLo = INFINITY, xHi = -INFINITY;
    for (const OutcomeStyle& style : kOutcomes) {
      Series s;
      s.colour = style.colour;
      s.marker = style.marker;
      s.line = false;
      std::size_t count = 0;
      for (const SweepSummary::Case& c : summary.cases) {
        if (c.outcome != style.outcome) continue;
        const double x = c.values[xk];
        if (std::isfinite(x)) {
          xLo = std::min(xLo, x);
          xHi = std::max(xHi, x);
        }
        // NaN stands for no runout. In a runout panel it is kept as the y value, and the label
        // says that such cases lie on the axis.
        const double runout = style.hasRunout ? c.runout : NAN;
        // Drops a case that should have a runout but lacks one, in the runout panels alone; the
        // two-input panel keeps its point, with an empty label.
        if (style.hasRunout && !std::isfinite(runout) && !yk) continue;
        if (yk) {
          s.points.emplace_back(x, c.values[*yk]);
          // Filled in step with the points, so that label i belongs to point i; the empty string
          // holds the place of a missing runout. A runout of 1234.6 is labelled 1235.
          s.pointLabels.push_back(std::isfinite(runout) ? QString::number(runout, 'f', 0)
                                                        : QString());
        } else {
          s.points.emplace_back(x, runout);
        }
        ++count;
      }
      if (count == 0) continue;
      QString name = QString::fromLatin1(style.outcome).replace('_', ' ');
      if (!style.hasRunout && !yk) name += QStringLiteral(", no runout: on the axis");
      s.label = name + QStringLiteral(" (") + QString::number(count) + QStringLiteral(")");
      panel.series.push_back(std::move(s));
    }
    // These rings come on top of the point a case has in the series of its outcome, so the legend
    // counts it in both.
    Series fits;
    fits.colour = Qt::black;
    fits.line = false;
    fits.marker = Marker::Ring;
    for (std::size_t i = 0; i < summary.cases.size(); ++i) {
      if (!fitting[i]) continue;
      const SweepSummary::Case& c = summary.cases[i];
      fits.points.emplace_back(c.values[xk], yk ? c.values[*yk] : c.runout);
    }
    if (!fits.points.empty()) {
      fits.label = QStringLiteral("fits the target (") + QString::number(fits.points.size()) +
                   QStringLiteral(")");
      panel.series.push_back(std::move(fits));
    }
    // The target is a runout and has no place on the panel of two inputs. Without a finite x the
    // range stays inverted and the line would have no ends. An observed 500 m with a tolerance of
    // 50 m gives a band from 450 to 550 m.
    if (target && !yk && xLo <= xHi) {
      Band band;
      band.y0 = target->observed - target->tolerance;
      band.y1 = target->observed + target->tolerance;
      band.colour = QColor(0xcc, 0xcc, 0xcc, 0x90);
      band.label = QStringLiteral("observed runout ± tolerance");
      panel.bands.push_back(band);
      Series line;
      line.colour = Qt::black;
      line.style = Qt::DashLine;
      line.points = {QPointF(xLo, target->observed), QPointF(xHi, target->observed)};
      panel.series.insert(panel.series.begin(), std::move(line));
    }
    return panel;
  };
  // Counted here and not in panelFor, which runs once per panel and would count the same case
  // again for each input.
  for (const SweepSummary::Case& c : summary.cases) {
    const OutcomeStyle* style = styleOf(c.outcome);
    if (!style) ++unknown;
    else if (style->hasRunout && !std::isfinite(c.runout)) ++noRunout;
  }
  for (std::size_t k = 0; k < inputs; ++k) figure.panels.push_back(panelFor(k, std::nullopt));
  // With three or more inputs a single pair would not show the whole choice of inputs, so they get
  // their runout panels alone.
  if (inputs == 2) {
    figure.panels.push_back(panelFor(0, 1));
    figure.notes.push_back(QStringLiteral(
        "Last panel: the two varied inputs of each case, labelled with its runout in metres."));
    figure.notes.push_back(
        QStringLiteral("A label that would cover another, or leave the panel, is left out."));
  }
  if (inputs == 0) {
    warnings.push_back(
        "the summary names no varied input: there is nothing to plot runout against");
  }
  if (unknown > 0) {
    const std::string text =
        std::to_string(unknown) + " case(s) with an outcome this figure does not know are left out";
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(text));
  }
  if (noRunout > 0) {
    const std::string text =
        std::to_string(noRunout) + " case(s) without a runout value are left out";
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(Capitalised(text)));
  }
  return figure;
}

}  // namespace dorv

namespace dorv {

namespace {

// The map's panel: axes in the path's own units, its shape kept.
Panel MapPanel(const BedPath& path) {
  // The common ground of MapFigure and PathMapFigure, which add their own series after the path
  // and its start. sourcePoints must not be empty, since its first entry is read for the start.
  Panel panel;
  if (path.geographic) {
    panel.xTitle = QStringLiteral("Longitude (°)");
    panel.yTitle = QStringLiteral("Latitude (°)");
    double lo = INFINITY, hi = -INFINITY;
    for (const PathPoint& p : path.sourcePoints) {
      lo = std::min(lo, p.mapY);
      hi = std::max(hi, p.mapY);
    }
    // A degree of longitude is cos(latitude) of a degree of latitude on the ground.
    const double c = std::cos((lo + hi) / 2 * M_PI / 180);
    // Taken at the latitude midway between the path's extremes. At 60 degrees the cosine is 0.5,
    // so xPerY is 2: two degrees of longitude cover the ground of one of latitude. Near a pole the
    // cosine nears zero, and the ratio is held at 100.
    panel.xPerY = c > 0.01 ? 1 / c : 100;
  } else {
    // Both spellings of the metre are shortened to m; another unit is shown by the name the path
    // gives.
    const QString unit = path.mapUnits == "metre" || path.mapUnits == "meter"
                             ? QStringLiteral("m")
                             : QString::fromStdString(path.mapUnits);
    panel.xTitle = QStringLiteral("Map x (") + unit + QStringLiteral(")");
    panel.yTitle = QStringLiteral("Map y (") + unit + QStringLiteral(")");
    panel.xPerY = 1;
  }
  panel.padded = true;
  Series line;
  line.label = QStringLiteral("Path");
  line.colour = QColor(0x80, 0x80, 0x80);
  // A polyline, where the path has one, is drawn in place of the source points. Its x and y lists
  // must be equally long.
  if (!path.polylineX.empty()) {
    for (std::size_t k = 0; k < path.polylineX.size(); ++k) {
      line.points.emplace_back(path.polylineX[k], path.polylineY[k]);
    }
  } else {
    for (const PathPoint& p : path.sourcePoints) line.points.emplace_back(p.mapX, p.mapY);
  }
  panel.series.push_back(std::move(line));
  Series start;
  start.label = QStringLiteral("Start of the path (0 m)");
  start.colour = Qt::black;
  start.line = false;
  start.marker = Marker::Cross;
  double x = 0, y = 0;
  // The cross is placed through MapAt, the same conversion MapFigure uses for the nodes. If it
  // finds no position, the series stays in the panel without a point.
  if (path.MapAt(path.sourcePoints.front().location, x, y)) start.points.emplace_back(x, y);
  panel.series.push_back(std::move(start));
  return panel;
}

// The length is rounded to whole metres. The text ends with a full stop because MapFigure adds a
// second sentence to it.
QString PathNote(const BedPath& path) {
  QString note = QStringLiteral("Path from ") + QString::fromStdString(path.sourcePath) +
                 QStringLiteral(", ") + QString::number(path.lengthM, 'f', 0) +
                 QStringLiteral(" m long");
  if (path.geographic) note += QStringLiteral(" on the ellipsoid");
  return note + QStringLiteral(".");
}

}  // namespace

// Places the nodes by turning their distance along the bed into map coordinates, so the sheet's
// distances and the path's must share one origin. Where the flow is shows on the map, but not how
// thick it is.
Figure MapFigure(const OutputSheet& sheet, const std::vector<std::size_t>& blocks,
                 const BedPath& path, Warnings& warnings) {
  Figure figure;
  Panel panel = MapPanel(path);
  std::size_t colour = 0, beyond = 0;
  for (std::size_t k : blocks) {
    const ProfileBlock& b = sheet.blocks[k];
    Series s;
    s.label = BlockLabel(b);
    s.colour = SeriesColour(colour++);
    s.line = false;
    s.marker = Marker::Disc;
    for (std::size_t i = 0; i < b.x.size(); ++i) {
      double x = 0, y = 0;
      // Skipped before the lookup, so that a position that is not a number does not count as
      // beyond the path; NoteBadValues reports it instead.
      if (!std::isfinite(b.x[i])) continue;
      if (!path.MapAt(b.x[i], x, y)) {
        ++beyond;
        continue;
      }
      s.points.emplace_back(x, y);
    }
    panel.series.push_back(std::move(s));
  }
  figure.panels.push_back(std::move(panel));
  figure.notes.push_back(PathNote(path) +
                         QStringLiteral(" Each disc is a node of the flow at the time given."));
  if (beyond > 0) {
    const std::string text =
        std::to_string(beyond) +
        " node position(s) beyond the ends of the bed's path are not on the map";
    warnings.push_back(text);
    figure.notes.push_back(QString::fromStdString(Capitalised(text)));
  }
  NoteBadValues(sheet, blocks, figure, warnings);
  NoteClosing(sheet, figure, warnings);
  return figure;
}

// Uses the map coordinates stored with the bed points, so no lookup can fail here. With no sheet
// involved, there are no notes on the run and no warnings.
Figure PathMapFigure(const BedPath& path) {
  Figure figure;
  Panel panel = MapPanel(path);
  Series points;
  points.label =
      QStringLiteral("Bed points (") + QString::number(path.points.size()) + QStringLiteral(")");
  points.colour = kBedColour;
  points.line = false;
  points.marker = Marker::Disc;
  for (const PathPoint& p : path.points) points.points.emplace_back(p.mapX, p.mapY);
  panel.series.push_back(std::move(points));
  figure.panels.push_back(std::move(panel));
  figure.notes.push_back(PathNote(path));
  return figure;
}

// `path` may be null: the bed is then drawn alone, and the note says so. With a path, its source
// points are added too, which lets the reader compare the finished bed with what it was made from.
Figure BedFigure(const BedLine& bed, const BedPath* path) {
  Figure figure;
  Panel panel;
  panel.xTitle = QStringLiteral("Distance along the path (m)");
  panel.yTitle = QStringLiteral("Elevation (m)");
  if (path) {
    Series source, missing;
    source.colour = QColor(0x9a, 0x9a, 0x9a);
    source.line = false;
    source.marker = Marker::Dot;
    missing.colour = SeriesColour(5);
    missing.line = false;
    missing.marker = Marker::Cross;
    // One pass sorts the points into two series by whether their elevation is finite. A missing
    // one keeps its location and its non-finite height, which the label describes as lying on the
    // axis.
    for (const PathPoint& p : path->sourcePoints) {
      (std::isfinite(p.elevation) ? source : missing).points.emplace_back(p.location, p.elevation);
    }
    // Both labels read the number of points, so they must be made before the series are moved into
    // the panel.
    source.label = QStringLiteral("Source points (") + QString::number(source.points.size()) +
                   QStringLiteral(")");
    missing.label = QStringLiteral("No data, on the axis (") +
                    QString::number(missing.points.size()) + QStringLiteral(")");
    panel.series.push_back(std::move(source));
    if (!missing.points.empty()) panel.series.push_back(std::move(missing));
  }
  Series line;
  line.label =
      QStringLiteral("Bed (") + QString::number(bed.loc.size()) + QStringLiteral(" points)");
  line.colour = kBedColour;
  // A bed of 200 points still shows a disc at each of them; from 201 on the line stands alone, as
  // the discs would run together.
  line.marker = bed.loc.size() <= 200 ? Marker::Disc : Marker::None;
  for (std::size_t i = 0; i < bed.loc.size(); ++i)
    line.points.emplace_back(bed.loc[i], bed.elev[i]);
  panel.series.push_back(std::move(line));
  figure.panels.push_back(std::move(panel));
  if (path) {
    // Builds one sentence from the steps that were taken. A spacing of zero or less, or a
    // smoothing or simplifying length that is not finite, leaves its clause out; a spacing of 10
    // with a smoothing of 50 adds ", sampled every 10 m, smoothed over 50 m".
    QString made = QStringLiteral("Made by dorv-bed from the ") +
                   QString::fromStdString(path->sourceKind) + QStringLiteral(" ") +
                   QString::fromStdString(path->sourcePath);
    if (path->spacingM > 0) {
      made += QStringLiteral(", sampled every ") + QString::number(path->spacingM, 'g', 6) +
              QStringLiteral(" m");
    }
    if (std::isfinite(path->smoothM)) {
      made += QStringLiteral(", smoothed over ") + QString::number(path->smoothM, 'g', 6) +
              QStringLiteral(" m");
    }
    if (std::isfinite(path->simplifyM)) {
      made += QStringLiteral(", simplified to ") + QString::number(path->simplifyM, 'g', 6) +
              QStringLiteral(" m");
    }
    figure.notes.push_back(made + QStringLiteral("."));
  } else {
    figure.notes.push_back(QStringLiteral("No path file beside the bed: its points only."));
  }
  return figure;
}

}  // namespace dorv
