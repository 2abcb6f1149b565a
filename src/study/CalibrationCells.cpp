// The search over two ranges: cells of a coarse grid halved where the fitting region may pass.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "formats/NumberFormat.h"
#include "study/Calibration.h"

namespace dorv::study {

// The values a search over two ranges may take: each range's coarse steps halved `level` times,
// numbered 0 .. last along each input, in the range's own spacing.
class SearchRounds::Lattice {
 public:
  struct Axis {
    const Vary* vary = nullptr;
    int coarse = 2;  // values of the coarse grid
    int level = 0;   // halvings that bring a coarse step within the resolution
    std::int64_t last = 1;
    double scale = 1;  // values are cut to the decimals a tenth of the resolution needs
  };

  Lattice(const SweepPlan& plan, std::size_t dim, std::size_t dim2, std::size_t groups) {
    const Search& search = plan.search;
    const std::size_t dims[2] = {dim, dim2};
    // About the square root of the one-input coarse round along each input: a grid of 49 for
    // the default of 30.
    const int fallback = static_cast<int>(std::ceil(std::sqrt(search.coarse))) + 1;
    int n[2];
    for (int a = 0; a < 2; ++a) {
      const Vary& v = plan.vary[dims[a]];
      n[a] = std::max(2, v.count > 0 ? v.count : fallback);
    }
    // The coarse grid of every search within the budget.
    const auto cost = [&] {
      return static_cast<double>(n[0]) * n[1] * static_cast<double>(groups);
    };
    // Neither count can exceed what the budget holds beside two of the other: cut there at once,
    // where the one-by-one cuts would have come, so that huge counts take no time.
    const double most = std::floor(search.budget / (2.0 * static_cast<double>(groups)));
    for (int& k : n) k = static_cast<int>(std::min<double>(k, std::max(2.0, most)));
    while (cost() > search.budget && (n[0] > 2 || n[1] > 2)) --n[n[0] >= n[1] && n[0] > 2 ? 0 : 1];
    // One resolution for both inputs, as the same part of each range in its own spacing (a ratio
    // on a log range). A region's edge takes cells in proportion to its length over the
    // resolution, each halving doubling them: a thirty-second of each range by default, a few
    // hundred runs for a band across both. A --resolution is the first input's step, as over one
    // range.
    const Vary& first = plan.vary[dim];
    part_ = search.resolution ? *search.resolution / (first.hi - first.lo) : 1.0 / 32;
    for (int a = 0; a < 2; ++a) {
      Axis& x = axis[a];
      x.vary = &plan.vary[dims[a]];
      x.coarse = n[a];
      const Vary& v = *x.vary;
      // The smallest step: at the low end of a log range.
      const double resolution =
          v.log ? v.lo * std::expm1(part_ * std::log(v.hi / v.lo)) : (v.hi - v.lo) * part_;
      x.scale = std::pow(10.0, std::max(0.0, std::ceil(-std::log10(resolution / 10))));
      while (x.level < 24 && std::ldexp(1.0 / (n[a] - 1), -x.level) > part_) ++x.level;
      x.last = static_cast<std::int64_t>(n[a] - 1) << x.level;
    }
  }

  // The cell from i0 to i1 along input a is wider than the resolution: it may be halved.
  bool Halves(int a, std::int64_t i0, std::int64_t i1) const {
    const Axis& x = axis[a];
    if (i1 - i0 < 2 || !(static_cast<double>(i1 - i0) > part_ * static_cast<double>(x.last)))
      return false;
    // A node count has no value between two neighbours.
    return !x.vary->integer || Value(a, i1) - Value(a, i0) > 1;
  }

  std::int64_t Step(int a) const { return std::int64_t{1} << axis[a].level; }

  double Value(int a, std::int64_t i) const {
    const Axis& x = axis[a];
    if (i <= 0) return x.vary->lo;
    if (i >= x.last) return x.vary->hi;
    const double v = Along(a, static_cast<double>(i) / static_cast<double>(x.last));
    // A resolution so fine that the decimals overflow keeps the value as it is.
    const double cut = std::round(v * x.scale) / x.scale;
    return std::isfinite(cut) ? cut : v;
  }

  const std::string& Text(int a, std::int64_t i) const {
    auto [at, fresh] = texts_[a].try_emplace(i);
    if (fresh) at->second = ValueText(*axis[a].vary, Value(a, i));
    return at->second;
  }

  Axis axis[2];

 private:
  // The value at fraction f of a range, in its own spacing.
  double Along(int a, double f) const {
    const Vary& v = *axis[a].vary;
    if (!v.log) return v.lo + (v.hi - v.lo) * f;
    return std::exp(std::log(v.lo) + (std::log(v.hi) - std::log(v.lo)) * f);
  }

  double part_ = 1;  // the resolution, as a part of each range
  mutable std::unordered_map<std::int64_t, std::string> texts_[2];
};

// A cell not halved (yet): its corners' rows, null where not run.
struct SearchRounds::Leaf {
  std::size_t group;
  std::int64_t i0, i1, j0, j1;
  const Row* corner[4];
  bool fine;  // within the resolution along both inputs
};

namespace {

using Spot = std::pair<std::int64_t, std::int64_t>;
using Key = std::tuple<std::size_t, std::string, std::string>;

// How a cell stands, by its usable corners, as a pair of neighbours does over one range: rank 0
// on the edge of the fitting region, 1 when it brackets every target it does not meet, 2 when
// the change across it is enough to reach them, and -1 when no fit can be inside or every
// corner fits; with how close the nearest corner comes, relative to what the tolerance is a
// percent of.
struct Verdict {
  int rank = -1;
  double closeness = 0;
  bool fits = false;  // a corner fits
};

Verdict Judge(const Targets& targets, const Row* const (&corner)[4]) {
  Verdict v;
  std::vector<const Row*> corners;
  for (const Row* r : corner) {
    if (r && Usable(*r)) corners.push_back(r);
  }
  const std::size_t fitting = static_cast<std::size_t>(std::count_if(
      corners.begin(), corners.end(), [&](const Row* r) { return Fits(targets, *r); }));
  v.fits = fitting > 0;
  if (fitting == corners.size()) return v;
  int rank = 1;
  bool reachable = true;
  for (const TargetMeasure& m : kTargetMeasures) {
    if (!(targets.*m.target)) continue;
    const double target = *(targets.*m.target);
    const double scale = TargetScale(targets, m);
    const double tol = scale * targets.tolerance / 100;
    const auto value = TargetValue(targets, m);
    bool below = false, above = false;
    double near = INFINITY, lo = INFINITY, hi = -INFINITY;
    for (const Row* r : corners) {
      const double e = r->*value - target;
      (e < 0 ? below : above) = true;
      near = std::min(near, std::fabs(e));
      lo = std::min(lo, r->*value);
      hi = std::max(hi, r->*value);
    }
    int stand = 0;
    if (below && above) {
      stand = 1;
    } else if (near <= tol + (hi - lo)) {
      stand = 2;
    }
    if (stand == 0) reachable = false;
    rank = std::max(rank, stand);
    v.closeness = std::max(v.closeness, near / scale);
  }
  if (fitting > 0) {
    v.rank = 0;
  } else if (reachable) {
    v.rank = rank;
  }
  return v;
}

// The values that halve a cell along the inputs it may be halved along.
std::vector<Spot> Halving(bool x, bool y, std::int64_t i0, std::int64_t i1, std::int64_t j0,
                          std::int64_t j1) {
  const std::int64_t im = (i0 + i1) / 2, jm = (j0 + j1) / 2;
  std::vector<Spot> spots;
  if (x) spots.insert(spots.end(), {{im, j0}, {im, j1}});
  if (y) spots.insert(spots.end(), {{i0, jm}, {i1, jm}});
  if (x && y) spots.push_back({im, jm});
  return spots;
}

}  // namespace

std::vector<SearchRounds::Leaf> SearchRounds::Leaves(const Lattice& lat,
                                                     const std::vector<Row>& rows) const {
  std::map<Key, const Row*> runs;
  for (const Row& r : rows) {
    const std::size_t g = GroupOf(r.values);
    if (g < groups_.size()) runs.try_emplace(Key{g, r.values[dim_], r.values[*dim2_]}, &r);
  }
  const auto run = [&](std::size_t g, Spot s) -> const Row* {
    const auto at = runs.find(Key{g, lat.Text(0, s.first), lat.Text(1, s.second)});
    return at == runs.end() ? nullptr : at->second;
  };
  struct Span {
    std::size_t group;
    std::int64_t i0, i1, j0, j1;
  };
  std::vector<Span> todo;
  for (std::size_t g = groups_.size(); g-- > 0;) {
    for (int ci = lat.axis[0].coarse - 1; ci-- > 0;) {
      for (int cj = lat.axis[1].coarse - 1; cj-- > 0;)
        todo.push_back({g, ci * lat.Step(0), (ci + 1) * lat.Step(0), cj * lat.Step(1),
                        (cj + 1) * lat.Step(1)});
    }
  }
  std::vector<Leaf> leaves;
  // A cell whose halving has been run is its halves: the tree is read back from the rows alone,
  // so that a stopped search goes on as it would have.
  while (!todo.empty()) {
    const Span c = todo.back();
    todo.pop_back();
    const bool x = lat.Halves(0, c.i0, c.i1);
    const bool y = lat.Halves(1, c.j0, c.j1);
    const std::int64_t im = (c.i0 + c.i1) / 2, jm = (c.j0 + c.j1) / 2;
    bool halved = x || y;
    for (const Spot& spot : Halving(x, y, c.i0, c.i1, c.j0, c.j1))
      halved = halved && run(c.group, spot);
    if (halved) {
      const std::int64_t is[3] = {c.i0, x ? im : c.i1, c.i1};
      const std::int64_t js[3] = {c.j0, y ? jm : c.j1, c.j1};
      for (int a = x ? 1 : 0; a >= 0; --a) {
        for (int b = y ? 1 : 0; b >= 0; --b)
          todo.push_back({c.group, is[a], is[a + 1], js[b], js[b + 1]});
      }
      continue;
    }
    leaves.push_back({c.group,
                      c.i0,
                      c.i1,
                      c.j0,
                      c.j1,
                      {run(c.group, {c.i0, c.j0}), run(c.group, {c.i1, c.j0}),
                       run(c.group, {c.i0, c.j1}), run(c.group, {c.i1, c.j1})},
                      !(x || y)});
  }
  return leaves;
}

std::vector<Case> SearchRounds::NextCells(const std::vector<Row>& rows, int nextNumber) {
  const Lattice lat(plan_, dim_, *dim2_, groups_.size());
  const Search& search = plan_.search;
  const Targets& targets = plan_.targets;
  std::vector<Case> round;
  std::vector<double> expected;  // how long each new case may run
  std::set<std::vector<std::string>> known;
  for (const Row& r : rows) known.insert(r.values);
  const auto add = [&](std::size_t g, Spot s, double time) {
    std::vector<std::string> values = groups_[g];
    values[dim_] = lat.Text(0, s.first);
    values[*dim2_] = lat.Text(1, s.second);
    if (!known.insert(values).second) return;
    Case c;
    c.number = nextNumber + static_cast<int>(round.size());
    c.values = std::move(values);
    round.push_back(std::move(c));
    expected.push_back(time);
  };

  // The coarse grid first, and again for what a stopped first round left out.
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    for (int ci = 0; ci < lat.axis[0].coarse; ++ci) {
      for (int cj = 0; cj < lat.axis[1].coarse; ++cj)
        add(g, {ci * lat.Step(0), cj * lat.Step(1)}, 0);
    }
  }
  if (!round.empty()) {
    ++round_;
    return round;
  }

  struct Pick {
    int rank;
    double closeness;
    const Leaf* leaf;
  };
  const std::vector<Leaf> leaves = Leaves(lat, rows);
  std::vector<Pick> picks;
  for (const Leaf& leaf : leaves) {
    const Verdict v = Judge(targets, leaf.corner);
    if (!leaf.fine && v.rank >= 0) picks.push_back({v.rank, v.closeness, &leaf});
  }
  std::stable_sort(picks.begin(), picks.end(), [](const Pick& p, const Pick& q) {
    return p.rank < q.rank || (p.rank == q.rank && p.closeness < q.closeness);
  });
  int room = search.budget - static_cast<int>(rows.size());
  if (room <= 0) {
    budgetSpent_ = !picks.empty();
    return round;
  }
  for (const Pick& pick : picks) {
    const Leaf& c = *pick.leaf;
    const bool x = lat.Halves(0, c.i0, c.i1);
    const bool y = lat.Halves(1, c.j0, c.j1);
    const std::vector<Spot> spots = Halving(x, y, c.i0, c.i1, c.j0, c.j1);
    int fresh = 0;
    for (const Spot& s : spots) {
      std::vector<std::string> values = groups_[c.group];
      values[dim_] = lat.Text(0, s.first);
      values[*dim2_] = lat.Text(1, s.second);
      fresh += !known.count(values);
    }
    // A cell is halved whole or not at all, so that its halves have every corner.
    if (fresh > room) {
      budgetSpent_ = true;
      break;
    }
    double time = 0;
    for (const Row* r : c.corner) {
      if (r && r->measured) time = std::max(time, r->stopTime);
    }
    for (const Spot& s : spots) add(c.group, s, time);
    room -= fresh;
  }
  if (!round.empty()) ++round_;
  // Longest first, judged by the corners' runs, keeps every core busy to the end of a round.
  std::vector<std::size_t> order(round.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return expected[a] > expected[b]; });
  std::vector<Case> sorted;
  sorted.reserve(round.size());
  for (std::size_t k : order) sorted.push_back(std::move(round[k]));
  // The numbers follow the order the cases are run in.
  for (std::size_t k = 0; k < sorted.size(); ++k)
    sorted[k].number = nextNumber + static_cast<int>(k);
  return sorted;
}

std::vector<SearchRounds::Cell> SearchRounds::FitCells(const std::vector<Row>& rows) const {
  std::vector<Cell> cells;
  if (!dim2_) return cells;
  const Lattice lat(plan_, dim_, *dim2_, groups_.size());
  for (const Leaf& leaf : Leaves(lat, rows)) {
    const Verdict v = Judge(plan_.targets, leaf.corner);
    if (v.fits || v.rank > 0)
      cells.push_back({leaf.group,
                       {lat.Value(0, leaf.i0), lat.Value(1, leaf.j0)},
                       {lat.Value(0, leaf.i1), lat.Value(1, leaf.j1)}});
  }
  return cells;
}

std::string SearchRounds::RegionReport(const std::vector<Row>& rows) const {
  const Lattice lat(plan_, dim_, *dim2_, groups_.size());
  const Vary& v = *lat.axis[0].vary;
  const Vary& w = *lat.axis[1].vary;
  const std::vector<Leaf> leaves = Leaves(lat, rows);
  int unsound = 0;
  for (const Row& r : rows) unsound += r.outcome == kUnsound;
  std::string s = "Search over " + v.name + " " + ShortestText(v.lo) + " .. " + ShortestText(v.hi) +
                  " and " + w.name + " " + ShortestText(w.lo) + " .. " + ShortestText(w.hi) +
                  " for " + TargetText(plan_.targets) + ": " + std::to_string(rows.size()) +
                  " runs in " + std::to_string(round_) + " rounds";
  if (budgetSpent_)
    s += " (the budget of " + std::to_string(plan_.search.budget) + " runs is spent)";
  s += ".\n";
  std::string body;
  std::size_t total = 0;
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    std::string indent = "  ";
    if (groups_.size() > 1) {
      body += "  with";
      for (std::size_t d = 0; d < plan_.vary.size(); ++d) {
        if (d != dim_ && d != *dim2_) body += " " + plan_.vary[d].name + "=" + groups_[g][d];
      }
      body += ":\n";
      indent = "    ";
    }
    // The fitting cells by strips of the first input, its coarse steps halved while there are
    // at most kStrips, each strip's stretches of the second input merged where they touch. A
    // cell wider than a strip is in each strip it spans.
    constexpr std::int64_t kStrips = 24;
    std::int64_t width = lat.Step(0);
    while (width > 1 && (lat.axis[0].last / width) * 2 <= kStrips) width /= 2;
    std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>> strips(
        static_cast<std::size_t>(lat.axis[0].last / width));
    std::int64_t box[4] = {lat.axis[0].last, 0, lat.axis[1].last, 0};
    std::size_t cells = 0;
    std::set<const Row*> fitting;
    for (const Leaf& leaf : leaves) {
      if (leaf.group != g) continue;
      const Verdict verdict = Judge(plan_.targets, leaf.corner);
      if (!verdict.fits && verdict.rank <= 0) continue;
      for (const Row* r : leaf.corner) {
        if (r && Fits(plan_.targets, *r)) fitting.insert(r);
      }
      ++cells;
      for (std::int64_t k = leaf.i0 / width; k * width < leaf.i1; ++k)
        strips[static_cast<std::size_t>(k)].push_back({leaf.j0, leaf.j1});
      box[0] = std::min(box[0], leaf.i0);
      box[1] = std::max(box[1], leaf.i1);
      box[2] = std::min(box[2], leaf.j0);
      box[3] = std::max(box[3], leaf.j1);
    }
    total += cells;
    if (cells == 0) {
      if (groups_.size() > 1) body += indent + "no value fits\n";
      continue;
    }
    body += indent + std::to_string(fitting.size()) +
            (fitting.size() == 1 ? " run fits" : " runs fit") + ", in " + std::to_string(cells) +
            (cells == 1 ? " cell" : " cells") + " within " + v.name + " " + lat.Text(0, box[0]) +
            " .. " + lat.Text(0, box[1]) + " and " + w.name + " " + lat.Text(1, box[2]) + " .. " +
            lat.Text(1, box[3]) + ":\n";
    for (std::size_t k = 0; k < strips.size(); ++k) {
      auto& spans = strips[k];
      if (spans.empty()) continue;
      std::sort(spans.begin(), spans.end());
      const std::int64_t i0 = static_cast<std::int64_t>(k) * width;
      body += indent + "  " + v.name + " " + lat.Text(0, i0) + " .. " + lat.Text(0, i0 + width) +
              ": " + w.name;
      for (std::size_t a = 0; a < spans.size();) {
        std::size_t b = a;
        std::int64_t end = spans[a].second;
        while (b + 1 < spans.size() && spans[b + 1].first <= end)
          end = std::max(end, spans[++b].second);
        body += (a ? ", " : " ") + lat.Text(1, spans[a].first) + " .. " + lat.Text(1, end);
        a = b + 1;
      }
      body += "\n";
    }
  }
  if (total == 0) {
    s += "No value fits.\n";
  } else {
    s += "The fitting region, by the cells that fit or may hold a fit within the resolution:\n" +
         body;
  }
  if (unsound) s += std::to_string(unsound) + " runs were unsound and are no answer.\n";
  return s;
}

}  // namespace dorv::study
