/*
 * Draws the input values for a set of sampled runs. RowDrawer turns generator output into
 * fractions and, through SampledValue, into values, drawing again where the check refuses one.
 * DrawSample collects every row, then lays them out as Saltelli blocks or imposes rank
 * correlations on whole columns. DrawSampleRows gives a stretch of the same table, which holds
 * only while both routes take the same draws from the generator in the same order. Results are
 * stored row by row, one value per input.
 */
#include "stats/SampleDesign.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "stats/Sobol.h"

namespace dorv {

// With `log` the fraction is spread evenly over the logarithm, so both ends must be above zero: 1
// to 100 at 0.5 gives 10, where the linear form gives 50.5.
double RangePoint(double lo, double hi, bool log, double f) {
  if (log) return std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * f);
  return lo + (hi - lo) * f;
}

double SampledValue(const SampledInput& input, double f) {
  double x = 0;
  switch (input.kind) {
    case SampledInput::Kind::Choice: {
      // Cuts 0..1 into n equal parts and returns the index from 0: with three choices 0.7 gives 2.
      // The minimum keeps a fraction of 1 on the last choice.
      const std::size_t n = input.choices;
      return static_cast<double>(
          std::min(n - 1, static_cast<std::size_t>(f * static_cast<double>(n))));
    }
    case SampledInput::Kind::Distribution: {
      // Kept off 0 and 1, where the normal's quantile is infinite.
      constexpr double kEdge = 0x1.0p-54;
      x = DistributionQuantile(input.dist, std::clamp(f, kEdge, 1 - kEdge));
      break;
    }
    case SampledInput::Kind::Range: x = RangePoint(input.lo, input.hi, input.log, f); break;
  }
  return input.whole ? std::round(x) : x;
}

std::size_t DesignRows(const SampleDesign& design) {
  if (design.inputs.empty()) return 0;
  const auto n = static_cast<std::size_t>(std::max(design.count, 0));
  // Saltelli needs k + 2 rows for each base row of k inputs: 100 base rows of 3 inputs make 500.
  return design.kind == DesignKind::Saltelli ? n * (design.inputs.size() + 2) : n;
}

// Fills `inputs` with the distinct inputs the correlations name, ascending, and returns their
// matrix row by row in that order. Pairs not named stay at 0. One correlation between inputs 4 and
// 1 gives {1, 4} and a 2 by 2 matrix.
std::vector<double> CorrelationTarget(const std::vector<RankCorrelation>& correlations,
                                      std::vector<std::size_t>& inputs) {
  inputs.clear();
  for (const RankCorrelation& c : correlations) {
    for (std::size_t d : {c.a, c.b}) {
      if (std::find(inputs.begin(), inputs.end(), d) == inputs.end()) inputs.push_back(d);
    }
  }
  std::sort(inputs.begin(), inputs.end());
  const std::size_t k = inputs.size();
  std::vector<double> m(k * k, 0.0);
  for (std::size_t i = 0; i < k; ++i) m[i * k + i] = 1;
  const auto at = [&](std::size_t d) {
    return static_cast<std::size_t>(std::find(inputs.begin(), inputs.end(), d) - inputs.begin());
  };
  for (const RankCorrelation& c : correlations) {
    const std::size_t i = at(c.a), j = at(c.b);
    m[i * k + j] = m[j * k + i] = c.rho;
  }
  return m;
}

namespace {

// Draws the design's rows in order, each row every column of the design: the inputs', then for
// Saltelli's B once more. The whole draw and a run of rows drawn alone take the generator's
// draws alike.
class RowDrawer {
 public:
  // Keeps references to both arguments, which must outlive the drawer. The shuffles take their
  // draws from rng_ before any row does, so they are part of the sequence that a replay has to
  // repeat.
  RowDrawer(const SampleDesign& design, const DrawCheck& check)
      : design_(design),
        check_(check),
        inputs_(design.inputs.size()),
        columns_(inputs_ * (design.kind == DesignKind::Saltelli ? 2 : 1)),
        lhs_(design.kind != DesignKind::Random),
        n_(design.count),
        rng_(design.seed),
        strata_(columns_),
        fractions_(columns_),
        values_(columns_) {
    // Latin hypercube: every column's range cut into n strata, each stratum used once, in an
    // order of its own per column.
    if (lhs_) {
      for (auto& order : strata_) order = Shuffled(n_, rng_);
    }
  }

  // Row k's values (Values()), every one when `keep`, else only what the checks need. `replay`
  // skips the checks a distribution passes everywhere. A fault when a value cannot be drawn.
  std::optional<DrawFault> Row(int k, bool keep, bool replay, std::vector<int>* redraws) {
    // All fractions of the row are drawn before any check, so redraws come after them in the
    // generator's sequence.
    for (std::size_t c = 0; c < columns_; ++c) fractions_[c] = Fraction(c, k);
    bool filled = false;
    // Runs at most once per row: a second pass would put the refused values back over the redrawn
    // ones.
    const auto fill = [&] {
      if (filled) return;
      for (std::size_t c = 0; c < columns_; ++c) values_[c] = SampledValue(Input(c), fractions_[c]);
      filled = true;
    };
    if (keep) fill();
    for (std::size_t c = 0; c < columns_; ++c) {
      const SampledInput& input = Input(c);
      if (input.kind != SampledInput::Kind::Distribution) continue;
      // Skipping is possible because a check that passes takes no draws, so the generator stays in
      // step with the full draw.
      if (replay && input.passesEverywhere && fractions_[c] < 1.0) continue;
      fill();
      // The half of the row, A's or B's, that column c belongs to: with 3 inputs, column 4 gives
      // columns 3 to 5. It is a view, so the check sees redrawn values.
      const std::span<const double> row(values_.data() + c / inputs_ * inputs_, inputs_);
      std::string why = check_(c % inputs_, values_[c], row);
      for (int draws = 1; !why.empty(); ++draws) {
        // The first draw counts towards kMaxDraws. The stratum is reported from 1, with 0 for a
        // purely random design.
        if (draws == kMaxDraws) {
          const int stratum = lhs_ ? strata_[c][static_cast<std::size_t>(k)] + 1 : 0;
          return DrawFault{c % inputs_, stratum, std::move(why)};
        }
        // Same column and row, so a Latin hypercube value is redrawn within its own stratum and
        // each stratum stays used once.
        values_[c] = SampledValue(input, Fraction(c, k));
        if (redraws) ++(*redraws)[c % inputs_];
        why = check_(c % inputs_, values_[c], row);
      }
    }
    return std::nullopt;
  }

  const std::vector<double>& Values() const { return values_; }
  std::size_t Columns() const { return columns_; }
  std::mt19937_64& Rng() { return rng_; }

 private:
  const SampledInput& Input(std::size_t c) const { return design_.inputs[c % inputs_]; }
  double Fraction(std::size_t c, int k) {
    // Takes one generator draw per call. In stratum 2 of 4, a draw of 0.5 becomes 0.625.
    double f = UnitFromBits(rng_());
    if (lhs_) f = (strata_[c][static_cast<std::size_t>(k)] + f) / n_;
    return f;
  }

  const SampleDesign& design_;
  const DrawCheck& check_;
  std::size_t inputs_, columns_;
  bool lhs_;
  int n_;
  std::mt19937_64 rng_;
  std::vector<std::vector<int>> strata_;
  std::vector<double> fractions_;
  std::vector<double> values_;
};

// Design row `block` of a Saltelli row from its A and B values (`columns`, A's then B's): A, B,
// then A with input i from B.
void AppendSaltelliRow(const std::vector<double>& columns, std::size_t inputs, std::size_t block,
                       std::vector<double>& out) {
  // With 3 inputs, block 3 takes A's values except for input 1, which comes from B.
  for (std::size_t d = 0; d < inputs; ++d) {
    const bool fromB = block == 1 || block == 2 + d;
    out.push_back(columns[fromB ? inputs + d : d]);
  }
}

}  // namespace

SampleDraw DrawSample(const SampleDesign& design, const DrawCheck& check) {
  SampleDraw draw;
  const std::size_t inputs = design.inputs.size();
  draw.redraws.assign(inputs, 0);
  if (inputs == 0 || design.count < 1) return draw;
  const auto n = static_cast<std::size_t>(design.count);
  RowDrawer drawer(design, check);
  const std::size_t m = drawer.Columns();
  std::vector<std::vector<double>> columns(m, std::vector<double>(n));
  for (std::size_t r = 0; r < n; ++r) {
    draw.fault = drawer.Row(static_cast<int>(r), true, false, &draw.redraws);
    // On a fault the draw goes back without values, but with the redraws counted so far.
    if (draw.fault) return draw;
    for (std::size_t c = 0; c < m; ++c) columns[c][r] = drawer.Values()[c];
  }
  // A Saltelli row's k + 2 design rows follow each other, as SaltelliCase numbers them.
  if (design.kind == DesignKind::Saltelli) {
    draw.values.reserve(DesignRows(design) * inputs);
    std::vector<double> row(m);
    for (std::size_t r = 0; r < n; ++r) {
      for (std::size_t c = 0; c < m; ++c) row[c] = columns[c][r];
      for (std::size_t block = 0; block < inputs + 2; ++block)
        AppendSaltelliRow(row, inputs, block, draw.values);
    }
    // Leaves before the correlations, which therefore do not act on a Saltelli design.
    return draw;
  }
  if (!design.correlations.empty()) {
    std::vector<std::size_t> correlated;
    const std::vector<double> target = CorrelationTarget(design.correlations, correlated);
    std::vector<std::vector<double>> values;
    for (std::size_t d : correlated) values.push_back(columns[d]);
    // Works on copies, written back only on success; otherwise the columns stay as drawn. It goes
    // on with the drawer's generator, after all the rows.
    if (ImanConover(values, target, drawer.Rng())) {
      for (std::size_t j = 0; j < correlated.size(); ++j) columns[correlated[j]] = values[j];
    }
  }
  draw.values.reserve(n * inputs);
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t d = 0; d < inputs; ++d) draw.values.push_back(columns[d][r]);
  }
  return draw;
}

std::vector<double> DrawSampleRows(const SampleDesign& design, const DrawCheck& check,
                                   std::size_t first, std::size_t count) {
  std::vector<double> values;
  const std::size_t inputs = design.inputs.size();
  const std::size_t end = std::min(DesignRows(design), first + count);
  // Also catches a design without inputs, which has no rows, before anything divides by `inputs`.
  if (first >= end) return values;
  // Appended to the rows drawn so far, none of which the whole draw then has.
  const auto whole = [&] {
    const SampleDraw all = DrawSample(design, check);
    const std::size_t stop = std::min(end, all.values.size() / inputs);
    for (std::size_t r = first; r < stop; ++r) {
      const auto at = all.values.begin() + static_cast<std::ptrdiff_t>(r * inputs);
      values.insert(values.end(), at, at + static_cast<std::ptrdiff_t>(inputs));
    }
    return values;
  };
  // Correlating works on whole columns, so no row can be made without all the others.
  if (!design.correlations.empty()) return whole();
  const bool saltelli = design.kind == DesignKind::Saltelli;
  RowDrawer drawer(design, check);
  const std::size_t block = saltelli ? inputs + 2 : 1;
  // Base rows that cover the wanted design rows, the end rounded up. With 3 inputs a block is 5
  // rows, so design rows 7 to 11 need base rows 1 and 2.
  const std::size_t rowFirst = first / block;
  const std::size_t rowEnd = (end + block - 1) / block;
  // Earlier rows are drawn only to bring the generator to the right place, redraws included.
  for (std::size_t r = 0; r < rowFirst; ++r) {
    if (drawer.Row(static_cast<int>(r), false, true, nullptr)) return whole();
  }
  for (std::size_t r = rowFirst; r < rowEnd; ++r) {
    if (drawer.Row(static_cast<int>(r), true, true, nullptr)) return whole();
    const std::vector<double>& row = drawer.Values();
    if (!saltelli) {
      values.insert(values.end(), row.begin(), row.end());
      continue;
    }
    for (std::size_t b = 0; b < block; ++b) {
      // SaltelliCase counts from 1, hence the subtraction. The first and last base rows may lie
      // partly outside the wanted range, so each block is tested.
      const auto at = static_cast<std::size_t>(
          SaltelliCase(static_cast<int>(r), static_cast<int>(b), static_cast<int>(inputs)) - 1);
      if (at >= first && at < end) AppendSaltelliRow(row, inputs, b, values);
    }
  }
  return values;
}

}  // namespace dorv
