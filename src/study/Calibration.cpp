#include "study/Calibration.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

#include "formats/NumberFormat.h"
#include "numerics/Scheme.h"

namespace dorv::study {

namespace {

std::string Fixed(double x, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  return buf;
}

std::string Describe(const SweepPlan& plan, const Row& row) {
  std::string s = "case " + std::to_string(row.number) + ":";
  for (std::size_t d = 0; d < plan.vary.size() && d < row.values.size(); ++d)
    s += " " + plan.vary[d].name + "=" + row.values[d];
  s += "  runout " + Fixed(row.runout, 1) + " m, stop " + Fixed(row.stopTime, 2) +
       " min, deepest " + Fixed(row.maxFinalDepth, 2) + " m";
  // The extent of the deposit where it is fitted.
  if (plan.targets.tail) s += ", tail " + Fixed(row.tail, 1) + " m";
  if (plan.targets.length) s += ", length " + Fixed(row.depositLength, 1) + " m";
  if (plan.targets.profile) s += ", profile RMS " + Fixed(row.profileRms, 3) + " m";
  if (plan.targets.velocity)
    s += ", greatest front speed " + Fixed(row.maxFrontVelocity, 2) + " m/s";
  return s;
}

// A fit whose deposit had not come to rest, with the test that ended it.
std::string RestMark(const Row& row) {
  if (row.atRest.value_or(true)) return {};
  return "  [not at rest: " + (row.stopReason.empty() ? std::string("?") : row.stopReason) + "]";
}

}  // namespace

double ValueOf(const std::string& text) {
  double v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

std::string TargetText(const Targets& t) {
  std::string s;
  for (const TargetMeasure& m : kTargetMeasures) {
    if (!(t.*m.target)) continue;
    if (!s.empty()) s += ", ";
    if (m.kind == TargetMeasure::kProfile) {
      s += std::string(m.words) + " " + t.profilePath + " (RMS " + ShortestText(t.profileScale) +
           " m" + (t.profileErrors() ? ", each point ± its error" : "") + ")";
      continue;
    }
    s += std::string(m.words) + " " + ShortestText(*(t.*m.target)) + " " + m.unit;
    if (const std::optional<double>& sigma = t.*m.sigma)
      s += " ± " + ShortestText(*sigma) + " " + m.unit;
  }
  return s + " within " + ShortestText(t.tolerance) + " %";
}

bool Usable(const Row& row) { return row.measured && IsAnswer(row.outcome); }

std::optional<double> Misfit(const Targets& targets, const Row& row) {
  if (!Usable(row)) return std::nullopt;
  double worst = 0;
  for (const TargetMeasure& t : kTargetMeasures) {
    const std::optional<double>& target = targets.*t.target;
    if (!target) continue;
    // A measure the row does not have (a column of a later version) is the worst of all.
    worst = std::max(worst,
                     TargetMisfit(row.*TargetValue(targets, t), *target, TargetScale(targets, t)));
  }
  return worst;
}

bool Fits(const Targets& targets, const Row& row) {
  const auto m = Misfit(targets, row);
  return m && *m <= targets.tolerance;
}

std::string RankingReport(const SweepPlan& plan, const std::vector<Row>& rows) {
  const Targets& t = plan.targets;
  NoAnswers none;
  // With uncertainties the likeliest case comes first; a fit is within one standard deviation of
  // every target (within the tolerance of one given without).
  const std::vector<GaussianTarget> terms = GaussianTargets(t);
  const auto ranked = RankedByMisfit(
      rows,
      [&](const Row& r) -> std::optional<double> {
        if (terms.empty()) return Misfit(t, r);
        if (!Usable(r)) return std::nullopt;
        return -LogLikelihood(r, terms);
      },
      [](const Row& a, const Row& b) { return a.number < b.number; }, none);
  const auto said = [&](double m) {
    return terms.empty() ? "  (misfit " + Fixed(m, 3) + " %)" : "  (loglik " + Fixed(-m, 3) + ")";
  };
  const std::size_t unsound = none.unsound, refused = none.refused, stopped = none.other;
  std::string s = "Target: " + TargetText(t) + "\n";
  if (ranked.empty()) {
    s += "No case ran to its end, so none can be compared.\n";
  } else {
    s += "Best: " + Describe(plan, *ranked.front().second) + said(ranked.front().first) +
         RestMark(*ranked.front().second) + "\n";
    std::vector<std::size_t> fitting;
    for (std::size_t k = 0; k < ranked.size(); ++k) {
      if (terms.empty() ? ranked[k].first <= t.tolerance : Fits(t, *ranked[k].second))
        fitting.push_back(k);
    }
    const std::size_t fits = fitting.size();
    s += std::to_string(fits) + " of " + std::to_string(rows.size()) + " cases fit within " +
         (terms.empty() ? "the tolerance" : "one standard deviation of every target") +
         (fits ? ":" : ".") + "\n";
    std::size_t moving = 0, slowed = 0;
    for (const std::size_t k : fitting) {
      const Row& r = *ranked[k].second;
      s += "  " + Describe(plan, r) + said(ranked[k].first) + RestMark(r) + "\n";
      if (r.atRest.value_or(true)) continue;
      moving += r.stopReason == StopReasonKey(StopReason::EndTime);
      slowed += r.stopReason == StopReasonKey(StopReason::FrontSlowed);
    }
    // A fit still in motion is no deposit: its runout is where the end time, or the out-of-gas
    // test at the front, caught it.
    if (moving && plan.untilRest.on)
      s += std::to_string(moving) + " of " + std::to_string(fits) +
           " fitting cases were still moving at the ceiling of their run until rest: their "
           "runout depends on it.\n";
    else if (moving)
      s += std::to_string(moving) + " of " + std::to_string(fits) +
           " fitting cases were still moving at the end time: their runout depends on EndTime.\n";
    if (slowed)
      s += std::to_string(slowed) + " of " + std::to_string(fits) +
           " fitting cases ended when the front slowed below the out-of-gas velocity while the "
           "deposit still moved: their runout is where the front slowed, not where the mud "
           "stopped.\n";
  }
  if (unsound) s += std::to_string(unsound) + " unsound cases are no answer (see summary.csv).\n";
  if (refused) s += std::to_string(refused) + " cases were refused by the input checks.\n";
  if (stopped) s += std::to_string(stopped) + " cases were stopped before their end.\n";
  return s;
}

SearchRounds::SearchRounds(const SweepPlan& plan) : plan_(plan) {
  std::vector<std::size_t> ranges;
  for (std::size_t d = 0; d < plan.vary.size(); ++d) {
    if (plan.vary[d].range) ranges.push_back(d);
  }
  if (!ranges.empty()) dim_ = ranges.front();
  if (ranges.size() > 1) dim2_ = ranges[1];
  // Every combination of the listed inputs, the first varying slowest, has a search of its own.
  std::vector<std::string> group(plan.vary.size());
  const auto fill = [&](auto&& self, std::size_t d) -> void {
    if (d == plan.vary.size()) {
      groups_.push_back(group);
      return;
    }
    if (d == dim_ || d == dim2_) return self(self, d + 1);
    for (const std::string& value : plan.vary[d].list) {
      group[d] = value;
      self(self, d + 1);
    }
  };
  fill(fill, 0);
}

std::size_t SearchRounds::GroupOf(const std::vector<std::string>& values) const {
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    bool same = values.size() == groups_[g].size();
    for (std::size_t d = 0; same && d < values.size(); ++d)
      same = d == dim_ || d == dim2_ || values[d] == groups_[g][d];
    if (same) return g;
  }
  return groups_.size();
}

std::vector<std::vector<SearchRounds::Point>> SearchRounds::Points(
    const std::vector<Row>& rows) const {
  std::vector<std::vector<Point>> pts(groups_.size());
  for (const Row& r : rows) {
    const std::size_t g = GroupOf(r.values);
    if (g < pts.size()) pts[g].push_back({ValueOf(r.values[dim_]), &r});
  }
  for (auto& p : pts) {
    std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) {
      return a.x < b.x || (a.x == b.x && a.row->number < b.row->number);
    });
  }
  return pts;
}

std::vector<Case> SearchRounds::NextRound(const std::vector<Row>& rows, int nextNumber) {
  if (dim2_) return NextCells(rows, nextNumber);
  const Vary& v = plan_.vary[dim_];
  const Search& search = plan_.search;
  const int used = static_cast<int>(rows.size());
  std::vector<Case> round;
  std::set<std::vector<std::string>> known;
  for (const Row& r : rows) known.insert(r.values);
  const double resolution = search.resolution ? *search.resolution : (v.hi - v.lo) / 1000;
  // Values are cut to the decimals a tenth of the resolution needs, so that they read well.
  const double scale = std::pow(10.0, std::max(0.0, std::ceil(-std::log10(resolution / 10))));
  const auto add = [&](std::size_t g, double x) {
    // A resolution so fine that the decimals overflow keeps the value as it is.
    if (const double cut = std::round(x * scale) / scale;
        x != v.lo && x != v.hi && std::isfinite(cut))
      x = cut;
    std::vector<std::string> values = groups_[g];
    values[dim_] = ValueText(v, x);
    if (!known.insert(values).second) return;
    Case c;
    c.number = nextNumber + static_cast<int>(round.size());
    c.values = std::move(values);
    round.push_back(std::move(c));
  };
  const auto coord = [&](double x) { return v.log ? std::log(x) : x; };
  const auto fromCoord = [&](double u) { return v.log ? std::exp(u) : u; };

  if (rows.empty()) {
    round_ = 1;
    const int groups = static_cast<int>(groups_.size());
    const int n = std::min(v.count > 0 ? v.count : search.coarse,
                           std::max(2, search.budget / std::max(1, groups)));
    for (std::size_t g = 0; g < groups_.size(); ++g) {
      for (int i = 0; i < n; ++i) {
        const double f = n == 1 ? 0.0 : static_cast<double>(i) / (n - 1);
        add(g, i == 0       ? v.lo
               : i == n - 1 ? v.hi
                            : fromCoord(coord(v.lo) + (coord(v.hi) - coord(v.lo)) * f));
      }
    }
    return round;
  }

  const std::vector<std::vector<Point>> pts = Points(rows);
  const Targets& targets = plan_.targets;
  const auto fits = [&](const Row& r) { return Fits(targets, r); };
  // How a pair of neighbours stands to one target: 1 when they bracket it, 2 when the change
  // between them is enough to reach it, 0 when no value between them can meet it; and how close
  // the nearer comes, relative to what its tolerance is a percent of.
  struct Stand {
    int rank;
    double closeness;
  };
  const auto stand = [&](const TargetMeasure& m, const Row& a, const Row& b) {
    const double target = *(targets.*m.target);
    const double scale = TargetScale(targets, m);
    const double tol = scale * targets.tolerance / 100;
    const auto value = TargetValue(targets, m);
    const double ea = a.*value - target, eb = b.*value - target;
    const double closeness = std::min(std::fabs(ea), std::fabs(eb));
    int rank = 0;
    if ((ea < 0) != (eb < 0)) {
      rank = 1;
    } else if (closeness <= tol + std::fabs(a.*value - b.*value)) {
      rank = 2;
    }
    return Stand{rank, closeness / scale};
  };

  // Each pair of neighbours that may hide a fit, with its priority: an edge of a fitting stretch
  // first, then a crossing of the target, then a change large enough to reach it.
  struct Pair {
    int rank;
    double closeness;
    std::size_t group;
    std::size_t at;
  };
  std::vector<Pair> pairs;
  for (std::size_t g = 0; g < pts.size(); ++g) {
    const std::vector<Point>& p = pts[g];
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
      if (!(p[i + 1].x - p[i].x > resolution)) continue;
      // Across unsound or refused cases, judged by the usable cases on either side.
      std::size_t l = i, r = i + 1;
      while (l > 0 && !Usable(*p[l].row)) --l;
      while (r + 1 < p.size() && !Usable(*p[r].row)) ++r;
      if (!Usable(*p[l].row) || !Usable(*p[r].row)) continue;
      const Row& a = *p[l].row;
      const Row& b = *p[r].row;
      // A fit between them must meet every target: the pair ranks as its farthest target.
      int rank = 1;
      bool reachable = true;
      double closeness = 0;
      for (const TargetMeasure& m : kTargetMeasures) {
        if (!(targets.*m.target)) continue;
        const Stand st = stand(m, a, b);
        if (st.rank == 0) reachable = false;
        rank = std::max(rank, st.rank);
        closeness = std::max(closeness, st.closeness);
      }
      if (fits(a) != fits(b)) {
        rank = 0;
      } else if (fits(a) || !reachable) {
        continue;
      }
      pairs.push_back({rank, closeness, g, i});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) {
    return p.rank < q.rank || (p.rank == q.rank && p.closeness < q.closeness);
  });
  int room = search.budget - used;
  if (room <= 0) {
    budgetSpent_ = !pairs.empty();
    return round;
  }
  // Each pair is cut into quarters, or into as few parts as bring it below the resolution, so
  // that the last round already reaches it.
  constexpr int kParts = 4;
  for (const Pair& pair : pairs) {
    if (room <= 0) {
      budgetSpent_ = true;
      break;
    }
    const std::vector<Point>& p = pts[pair.group];
    const double ua = coord(p[pair.at].x), ub = coord(p[pair.at + 1].x);
    const double width = p[pair.at + 1].x - p[pair.at].x;
    int parts = std::clamp(static_cast<int>(std::ceil(width / resolution)), 2, kParts);
    parts = std::min(parts, room + 1);
    const std::size_t before = round.size();
    for (int k = 1; k < parts; ++k) add(pair.group, fromCoord(ua + (ub - ua) * k / parts));
    room -= static_cast<int>(round.size() - before);
  }
  if (!round.empty()) ++round_;
  // A round lasts as long as its slowest cases: those start first, judged by how long their
  // neighbours ran (longest-first keeps every core busy to the end).
  const auto expected = [&](const Case& c) {
    const std::size_t g = GroupOf(c.values);
    if (g >= pts.size()) return 0.0;
    const double x = ValueOf(c.values[dim_]);
    const auto right = std::lower_bound(pts[g].begin(), pts[g].end(), x,
                                        [](const Point& p, double v) { return p.x < v; });
    double t = 0;
    if (right != pts[g].end() && right->row->measured) t = std::max(t, right->row->stopTime);
    if (right != pts[g].begin() && std::prev(right)->row->measured)
      t = std::max(t, std::prev(right)->row->stopTime);
    return t;
  };
  std::stable_sort(round.begin(), round.end(),
                   [&](const Case& a, const Case& b) { return expected(a) > expected(b); });
  return round;
}

std::string SearchRounds::IntervalReport(const std::vector<Row>& rows) const {
  if (dim2_) return RegionReport(rows);
  const Vary& v = plan_.vary[dim_];
  const std::vector<std::vector<Point>> all = Points(rows);
  const auto fits = [&](const Row& r) { return Fits(plan_.targets, r); };
  std::string body;
  int intervals = 0, unsound = 0;
  for (const Row& r : rows) unsound += r.outcome == kUnsound;
  for (std::size_t g = 0; g < all.size(); ++g) {
    const std::vector<Point>& pts = all[g];
    std::string indent = "  ";
    if (all.size() > 1) {
      body += "  with";
      for (std::size_t d = 0; d < plan_.vary.size(); ++d) {
        if (d != dim_) body += " " + plan_.vary[d].name + "=" + groups_[g][d];
      }
      body += ":\n";
      indent = "    ";
    }
    int here = 0;
    for (std::size_t i = 0; i < pts.size();) {
      if (!fits(*pts[i].row)) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j + 1 < pts.size() && fits(*pts[j + 1].row)) ++j;
      ++intervals;
      ++here;
      body += indent + v.name + " " + pts[i].row->values[dim_];
      if (j > i) body += " .. " + pts[j].row->values[dim_];
      body += "  (" + std::to_string(j - i + 1) + (j > i ? " runs" : " run") + " fit:";
      for (std::size_t k = i; k <= j && k < i + 8; ++k) {
        body += ' ';
        body += std::to_string(pts[k].row->number);
      }
      if (j >= i + 8) body += " ...";
      body += "; nearest runs outside at ";
      body += i > 0 ? pts[i - 1].row->values[dim_] : std::string("the range's start");
      body += " and ";
      body += j + 1 < pts.size() ? pts[j + 1].row->values[dim_] : std::string("the range's end");
      body += ")\n";
      i = j + 1;
    }
    if (all.size() > 1 && here == 0) body += indent + "no value fits\n";
  }
  std::string s = "Search over " + v.name + " " + ShortestText(v.lo) + " .. " + ShortestText(v.hi) +
                  " for " + TargetText(plan_.targets) + ": " + std::to_string(rows.size()) +
                  " runs in " + std::to_string(round_) + " rounds";
  if (budgetSpent_)
    s += " (the budget of " + std::to_string(plan_.search.budget) + " runs is spent)";
  s += ".\n";
  if (intervals == 0) {
    s += "No value fits.\n";
  } else {
    s += std::to_string(intervals) + (intervals == 1 ? " interval fits:\n" : " intervals fit:\n") +
         body;
  }
  if (unsound) s += std::to_string(unsound) + " runs were unsound and are no answer.\n";
  return s;
}

}  // namespace dorv::study
