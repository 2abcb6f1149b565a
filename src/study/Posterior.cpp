/*
 * Carries a population of cases from the prior of the varied inputs to their posterior, and writes
 * up the result. PosteriorFault has to pass a plan before PosteriorRounds is built on it, as later
 * code relies on its checks. NextRound then turns rows into points and log-likelihoods for smc_
 * and hands back cases to run, until it returns none; ReportPosterior reads the population left in
 * smc_ together with the same rows. Points live in a working coordinate, rows and cases hold texts
 * in the input's own units, and ToWorking and FromWorking lead from one to the other.
 */
#include "study/Posterior.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "results/CsvFields.h"
#include "stats/Sampling.h"
#include "study/Calibration.h"
#include "study/PosteriorFiles.h"

namespace dorv::study {

namespace {

// The logarithm of a density or likelihood of zero. Added to finite terms it stays -inf, so one
// input outside its prior rules out the whole point.
constexpr double kNone = -std::numeric_limits<double>::infinity();

// The one test for both directions, so that ToWorking and FromWorking stay each other's inverse.
bool LogCoordinate(const Vary& v) {
  return (v.range && v.log) || (v.dist && v.dist->kind == DistributionKind::Lognormal);
}

// The prior's standard deviation in the working coordinate: the fallback step's scale.
double PriorScale(const Vary& v) {
  // A flat density of width w has the standard deviation w / sqrt(12). For a logarithmic range the
  // width is that of the logarithms: 1 to 100 gives 4.605 / 3.464 = 1.33.
  if (v.range) {
    const double lo = ToWorking(v, v.lo), hi = ToWorking(v, v.hi);
    return (hi - lo) / std::sqrt(12.0);
  }
  const Distribution& d = *v.dist;
  switch (d.kind) {
    case DistributionKind::Uniform: return (d.b - d.a) / std::sqrt(12.0);
    case DistributionKind::Normal: return d.b;
    // d.b is a factor, not a width in the input's units: a factor of 2 is a standard deviation of
    // 0.693 in the logarithm.
    case DistributionKind::Lognormal: return std::log(d.b);
    // Here a is the low end, b the mode and c the high end. For 0, 1 and 2 the variance is (0 + 1
    // + 4 - 0 - 0 - 2) / 18 = 0.167, the result 0.408.
    case DistributionKind::Triangular:
      return std::sqrt((d.a * d.a + d.b * d.b + d.c * d.c - d.a * d.b - d.a * d.c - d.b * d.c) /
                       18);
  }
  return 1;
}

// Signs-and-digits text for the reports: four significant digits.
std::string Short(double x) {
  if (!std::isfinite(x)) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", x);
  return buf;
}

// Text as wide as its column or wider is not cut but gets one space, so that it does not run into
// the next column.
std::string Padded(const std::string& text, std::size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

// Lets the sweep's own sample syntax read the count and the seed: "200:7" is parsed as
// "random:200:7". The parser's reason for a refusal is dropped, and the caller learns only that
// there is no sample.
std::optional<Sample> ParsePopulation(const std::string& text) {
  if (text.empty()) {
    Sample s;
    s.kind = SampleKind::Random;
    s.count = kDefaultPopulation;
    return s;
  }
  std::string error;
  const std::optional<Sample> s = ParseSample("random:" + text, error);
  if (!s || s->count < 2) return std::nullopt;
  return s;
}

// Tells the first fault found, not all of them. The checks of `vary` are also preconditions of the
// functions below.
std::string PosteriorFault(const SweepPlan& plan,
                           const std::function<std::string(std::string_view option)>& named) {
  const PosteriorPlan& p = plan.posterior;
  if (!p.on) return {};
  const std::string budget = named("--budget") + " " + std::to_string(p.budget);
  if (p.budget <= 0) return budget + ": a calibration's budget is a count of cases above zero";
  if (p.budget > kMaxCases)
    return budget + ": a calibration runs at most " + std::to_string(kMaxCases) +
           " cases, as a sweep holds";
  // The first population is paid from the same budget as the moves: NextRound starts its count of
  // used cases at that size.
  if (p.budget < plan.sample.count)
    return budget + ": a calibration's first round is its population of " +
           std::to_string(plan.sample.count) + " cases drawn from the prior";
  if (plan.sample.kind != SampleKind::Random || plan.sample.count < 2)
    return "--calibrate draws a population of at least 2 cases at random from the prior";
  // Written as negated comparisons so that a NaN share is refused too.
  if (!(p.moves >= 1) || !(p.essFraction > 0 && p.essFraction < 1))
    return "--calibrate: at least one move a temperature, and an effective sample share between "
           "0 and 1";
  if (plan.search.on) return "--calibrate and --search do not go together";
  if (!plan.correlate.empty())
    return "--calibrate: the prior's inputs are independent; give no --correlate with it";
  for (const Vary& v : plan.vary) {
    const std::string where = "--calibrate: '" + v.name + "=" + v.text + "'";
    if (v.integer)
      return where +
             " is a whole number, which the moves' small steps cannot take; keep it the "
             "base case's";
    // PriorScale, LogPriorDensity and PriorQuantile dereference v.dist whenever there is no range,
    // so an input with neither must be stopped here.
    if (!v.range && !v.dist)
      return where +
             " is a list; the prior is a range (FROM:TO, with :log for a logarithmic one) "
             "or a distribution, which the moves can step through";
    // A range with equal ends would make its prior's spread zero, and with it the fallback step of
    // the moves.
    if (v.range && !(v.lo < v.hi)) return where + " is a range of no width";
  }
  // The loop only words the message: it lists the options that take VALUE:SD, leaving out the
  // profile measure.
  if (!plan.targets.anySigma()) {
    std::string options;
    for (const TargetMeasure& m : kTargetMeasures) {
      if (m.kind == TargetMeasure::kProfile) continue;
      options += options.empty() ? "" : ", ";
      options += named(m.option) + " VALUE:SD";
    }
    return "--calibrate needs a target with its uncertainty, of which the likelihood is made: " +
           options;
  }
  return {};
}

// On a log scale a value of zero gives -inf and a negative one NaN; LogPriorDensity turns both
// away by its first test.
double ToWorking(const Vary& v, double value) { return LogCoordinate(v) ? std::log(value) : value; }

double FromWorking(const Vary& v, double y) { return LogCoordinate(v) ? std::exp(y) : y; }

// Gives the density of the working coordinate, not of the value. A logarithmic range is therefore
// flat, and a log-normal prior a plain normal one, with no extra term for the change of variable.
double LogPriorDensity(const Vary& v, double y) {
  if (!std::isfinite(y)) return kNone;
  if (v.range) {
    const double lo = ToWorking(v, v.lo), hi = ToWorking(v, v.hi);
    return y >= lo && y <= hi ? 0.0 : kNone;
  }
  const Distribution& d = *v.dist;
  switch (d.kind) {
    case DistributionKind::Uniform: return y >= d.a && y <= d.b ? 0.0 : kNone;
    case DistributionKind::Normal: {
      const double z = (y - d.a) / d.b;
      return -z * z / 2;
    }
    case DistributionKind::Lognormal: {
      // d.a is the median and d.b the factor of one standard deviation: with 10 and 2, a value of
      // 20 gives z = 1 and a log density of -0.5.
      const double z = (y - std::log(d.a)) / std::log(d.b);
      return -z * z / 2;
    }
    case DistributionKind::Triangular: {
      // 2 (x - lo) / ((hi - lo)(mode - lo)) rising, 2 (hi - x) / ((hi - lo)(hi - mode)) falling.
      const double lo = d.a, mode = d.b, hi = d.c;
      // The density is zero at an end, which thus counts as outside unless the mode lies there.
      // With lo = mode = 0 and hi = 4, y = 0 skips both slopes, one of which would divide by zero,
      // and gets log(2 / 4) = -0.69.
      if (!(y > lo && y < hi) && !(y == mode)) return kNone;
      if (y < mode) return std::log(2 * (y - lo) / ((hi - lo) * (mode - lo)));
      if (y > mode) return std::log(2 * (hi - y) / ((hi - lo) * (hi - mode)));
      return std::log(2 / (hi - lo));
    }
  }
  return kNone;
}

// A range is interpolated in the working coordinate, so the median of a logarithmic range from 1
// to 100 is 10, not 50.5.
double PriorQuantile(const Vary& v, double q) {
  if (v.range)
    return FromWorking(v, ToWorking(v, v.lo) + q * (ToWorking(v, v.hi) - ToWorking(v, v.lo)));
  return DistributionQuantile(*v.dist, q);
}

namespace {

// fallbackScale gets one entry per varied input in the order of plan.vary, which is also the order
// of a point's coordinates.
SmcSettings SettingsOf(const SweepPlan& plan) {
  SmcSettings s;
  // The clamp keeps a negative count from turning into a huge unsigned size.
  s.population = static_cast<std::size_t>(std::max(plan.sample.count, 0));
  s.seed = plan.sample.seed;
  s.moves = plan.posterior.moves;
  s.essFraction = plan.posterior.essFraction;
  // A twentieth of the prior's spread: small enough to be taken by a narrow posterior.
  for (const Vary& v : plan.vary) s.fallbackScale.push_back(PriorScale(v) / 20);
  return s;
}

}  // namespace

// The plan is held by reference and the prior given to smc_ captures `this`, so the plan must
// outlive this object and the object must stay where it was built. plan_ is set first because
// LogPrior reads it.
PosteriorRounds::PosteriorRounds(const SweepPlan& plan)
    : plan_(plan),
      terms_(GaussianTargets(plan.targets)),
      smc_(SettingsOf(plan), [this](const std::vector<double>& y) { return LogPrior(y); }) {}

// These texts are what a case carries, and what NextRound compares with a row to tell whether that
// case has been run.
std::vector<std::string> PosteriorRounds::Texts(const std::vector<double>& point) const {
  std::vector<std::string> values;
  for (std::size_t d = 0; d < plan_.vary.size(); ++d)
    values.push_back(ValueText(plan_.vary[d], FromWorking(plan_.vary[d], point[d])));
  return values;
}

// A text that is no number becomes NaN and keeps its place, so the coordinates stay in step with
// plan_.vary. `values` must hold at least one text per varied input.
std::vector<double> PosteriorRounds::Point(const std::vector<std::string>& values) const {
  std::vector<double> point;
  for (std::size_t d = 0; d < plan_.vary.size(); ++d)
    point.push_back(ToWorking(plan_.vary[d], ParseNumber(values[d]).value_or(std::nan(""))));
  return point;
}

// Log densities add up because the inputs are independent, which PosteriorFault ensures by
// refusing a correlation.
double PosteriorRounds::LogPrior(const std::vector<double>& point) const {
  double sum = 0;
  for (std::size_t d = 0; d < plan_.vary.size(); ++d)
    sum += LogPriorDensity(plan_.vary[d], point[d]);
  // Comes before the check of the inputs, so that no texts are made from a point already outside
  // the prior.
  if (!std::isfinite(sum)) return kNone;
  // Truncated where the input form refuses a value, as a drawn sample is.
  if (std::holds_alternative<ValidationFault>(CaseInputs(plan_, Texts(point)))) return kNone;
  return sum;
}

// Replays the calibration from its start at each call and stops at the first round that lacks a
// row. The caller runs the returned cases, adds their rows and calls again; no progress is carried
// over from the previous call. The replay grows with the history, but it repeats only the
// sampler's steps, not the cases.
std::vector<Case> PosteriorRounds::NextRound(const std::vector<Row>& rows) {
  budgetSpent_ = false;
  std::vector<const Row*> byNumber;
  for (const Row& r : rows) {
    // Case numbers index the table directly, and gaps stay null. Of two rows with the same number
    // the later one counts.
    if (r.number <= 0) continue;
    const auto n = static_cast<std::size_t>(r.number);
    if (n >= byNumber.size()) byNumber.resize(n + 1, nullptr);
    byNumber[n] = &r;
  }
  const auto rowOf = [&](int number) -> const Row* {
    const auto n = static_cast<std::size_t>(number);
    return n < byNumber.size() ? byNumber[n] : nullptr;
  };
  // The first cell is the total log-likelihood, the others the single misfits. A case without a
  // finite total gets -inf, which gives it no share in the posterior.
  const auto logLikOf = [&](const Row& r) {
    const double l = LikelihoodCells(r, terms_).front();
    return std::isfinite(l) ? l : kNone;
  };
  // The whole history again from the first population: each round follows from the rows alone.
  const std::vector<Case> first = DrawCases(plan_).cases;
  // Set anew rather than added to, since the replay below counts every round again.
  used_ = static_cast<int>(first.size());
  std::vector<std::vector<double>> points;
  std::vector<double> logLik;
  std::vector<std::uint64_t> ids;
  for (const Case& c : first) {
    const Row* r = rowOf(c.number);
    // One lacking row brings back the whole first population, including cases that have their rows
    // already.
    if (!r) return first;
    points.push_back(Point(c.values));
    logLik.push_back(logLikOf(*r));
    ids.push_back(static_cast<std::uint64_t>(c.number));
  }
  smc_.Start(std::move(points), std::move(logLik), std::move(ids));
  while (!smc_.Done()) {
    const std::vector<TemperedSmc::Proposal>& proposals = smc_.Propose();
    const std::size_t left = static_cast<std::size_t>(std::max(plan_.posterior.budget - used_, 0));
    // Cuts the round to what the budget still holds: with a budget of 500, 450 cases used and 80
    // proposals, 50 are made, numbered 451 to 500.
    const std::size_t made = std::min(proposals.size(), left);
    std::vector<Case> round;
    std::vector<double> l;
    std::vector<std::uint64_t> id;
    bool missing = false;
    for (std::size_t k = 0; k < made; ++k) {
      Case c{used_ + 1 + static_cast<int>(k), Texts(proposals[k].point)};
      const Row* r = rowOf(c.number);
      // A row counts only if its texts equal the proposal's. A row with this number but other
      // values belongs to another history, and the round is asked for again.
      missing = missing || !r || r->values != c.values;
      // With a row lacking, `l` is shorter than `id`, but the return below then comes before
      // Accept can see the two lists.
      if (r) l.push_back(logLikOf(*r));
      id.push_back(static_cast<std::uint64_t>(c.number));
      round.push_back(std::move(c));
    }
    if (missing) return round;
    // Reached only when each case made has its matching row, so `l` and `id` are of equal length
    // and in the order of the proposals. Both are empty when no budget was left.
    smc_.Accept(l, id);
    used_ += static_cast<int>(made);
    if (made < proposals.size()) {
      // Tells an empty result for want of budget from one where the sampler is done.
      budgetSpent_ = true;
      return {};
    }
  }
  return {};
}

// Expects `rounds` as NextRound left it when it returned no more cases, and the same rows: the
// members' ids are looked up here as case numbers.
PosteriorReport ReportPosterior(const SweepPlan& plan, const PosteriorRounds& rounds,
                                const std::vector<Row>& rows) {
  PosteriorReport report;
  const TemperedSmc& smc = rounds.Smc();
  const std::vector<GaussianTarget> terms = GaussianTargets(plan.targets);
  std::vector<const Row*> byNumber;
  for (const Row& r : rows) {
    // Rows without a positive number all fall into slot 0 here, instead of being skipped as in
    // NextRound.
    const auto n = static_cast<std::size_t>(std::max(r.number, 0));
    if (n >= byNumber.size()) byNumber.resize(n + 1, nullptr);
    byNumber[n] = &r;
  }
  const std::vector<double> weights = smc.Weights();
  const std::vector<std::uint64_t>& ids = smc.Ids();
  const std::size_t members = ids.size(), dims = plan.vary.size();
  // Members may share an id, and then point to the same row. One whose id has no row stays null,
  // which the loops below test for.
  std::vector<const Row*> member(members, nullptr);
  for (std::size_t i = 0; i < members; ++i) {
    if (ids[i] < byNumber.size()) member[i] = byNumber[ids[i]];
  }

  // posterior.csv
  std::string& csv = report.csv;
  csv = "member,case";
  for (const Vary& v : plan.vary) csv += "," + QuotedField(v.name);
  csv += ",weight,";
  csv += kLogLikColumn;
  for (const GaussianTarget& t : terms) csv += std::string(",") + kMisfitPrefix + t.name;
  // Used for the header and for each row alike; the two must leave out the same columns or the
  // cells would shift against their names.
  const auto reported = [](const SummaryColumn& c) {
    return c.kind != SummaryColumn::kWall && c.kind != SummaryColumn::kMessage &&
           std::string_view(c.name) != "version";
  };
  for (const SummaryColumn& c : kSummaryColumns) {
    if (reported(c)) csv += std::string(",") + c.name;
  }
  csv += "\n";
  for (std::size_t i = 0; i < members; ++i) {
    const Row* r = member[i];
    // A member without a row is left out, but the others keep their numbers, so the member column
    // can have gaps.
    if (!r) continue;
    csv += std::to_string(i + 1) + "," + std::to_string(r->number);
    for (const std::string& v : r->values) {
      csv += ',';
      csv += QuotedField(v);
    }
    csv += "," + ShortestText(weights[i]);
    for (double cell : LikelihoodCells(*r, terms)) {
      csv += ",";
      // A cell that is not finite is left empty after its comma, which keeps the later columns in
      // place.
      if (std::isfinite(cell)) csv += ShortestText(cell);
    }
    for (const SummaryColumn& c : kSummaryColumns) {
      if (!reported(c)) continue;
      csv += ",";
      switch (c.kind) {
        case SummaryColumn::kOutcome: csv += r->outcome; break;
        case SummaryColumn::kTimed:
        case SummaryColumn::kMeasured:
          if (const std::optional<double> v = CellNumber(*r, c)) csv += ShortestText(*v);
          break;
        case SummaryColumn::kWord: csv += QuotedField(r->*c.text); break;
        case SummaryColumn::kFlag:
          if (const std::optional<bool> f = CellFlag(*r, c)) csv += *f ? "true" : "false";
          break;
        default: break;
      }
    }
    csv += "\n";
  }

  // Each input's values and working coordinates over the members.
  std::vector<std::vector<double>> values(dims), working(members, std::vector<double>(dims, 0));
  // The two tables are laid out the opposite way: values[d] is one input over the members, as the
  // quantiles take it, and working[i] one member's point, as the moments take it. A member without
  // a row fills both with NaN.
  for (std::size_t i = 0; i < members; ++i) {
    for (std::size_t d = 0; d < dims; ++d) {
      const double x =
          member[i] ? ParseNumber(member[i]->values[d]).value_or(std::nan("")) : std::nan("");
      values[d].push_back(x);
      working[i][d] = ToWorking(plan.vary[d], x);
    }
  }
  const double ess = EffectiveSampleSize(weights);
  const bool reached = smc.Temperature() >= 1;
  const std::size_t stages = smc.Stages().size();
  std::string& text = report.summary;
  text = "Calibration by likelihood-tempered sequential Monte Carlo: " + std::to_string(members) +
         " members, " + std::to_string(rounds.Used()) + " cases of a budget of " +
         std::to_string(plan.posterior.budget) + "\n";
  std::string state;
  if (reached) {
    state = "temperature 1 reached in " + std::to_string(stages) +
            (stages == 1 ? " stage" : " stages") +
            ": the population is the posterior of the observations' own uncertainty";
  } else {
    state = "the budget ended at temperature " + Short(smc.Temperature()) + " after " +
            std::to_string(stages) + (stages == 1 ? " stage" : " stages") +
            ": the population is still wider than the observations' uncertainty allows; a "
            "larger --budget goes on from here";
  }
  text += state + "\n";
  text += "Effective sample size " + Short(ess) + " of " + std::to_string(members) + "\n";
  text += "Targets: " + TargetText(plan.targets) + "\n\n";
  text += Padded("Input", 16) + Padded("prior median", 14) + Padded("5 %", 11) +
          Padded("95 %", 11) + Padded("posterior median", 18) + Padded("5 %", 11) + "95 %\n";
  // ReadPosteriorFolder compares this header field by field and refuses any other, so the two must
  // change together. The order is by rising quantile, whereas the text table puts the median
  // first.
  report.inputs =
      "input,prior_q05,prior_median,prior_q95,posterior_q05,posterior_median,posterior_q95\n";
  report.closing.push_back("posterior of " + std::to_string(members) + " members: " + state +
                           "; effective sample size " + Short(ess) + ", " +
                           std::to_string(rounds.Used()) + " cases");
  for (std::size_t d = 0; d < dims; ++d) {
    const Vary& v = plan.vary[d];
    const double p05 = PriorQuantile(v, 0.05), p50 = PriorQuantile(v, 0.5),
                 p95 = PriorQuantile(v, 0.95);
    const double q05 = WeightedQuantile(values[d], weights, 0.05),
                 q50 = WeightedQuantile(values[d], weights, 0.5),
                 q95 = WeightedQuantile(values[d], weights, 0.95);
    text += Padded(v.name, 16) + Padded(Short(p50), 14) + Padded(Short(p05), 11) +
            Padded(Short(p95), 11) + Padded(Short(q50), 18) + Padded(Short(q05), 11) + Short(q95) +
            "\n";
    report.inputs += QuotedField(v.name);
    for (double x : {p05, p50, p95, q05, q50, q95}) {
      report.inputs += ',';
      report.inputs += ShortestText(x);
    }
    report.inputs += "\n";
    report.closing.push_back("  " + v.name + " " + Short(q50) + " (5-95 % " + Short(q05) + " .. " +
                             Short(q95) + "), prior " + Short(p50) + " (" + Short(p05) + " .. " +
                             Short(p95) + ")");
  }
  // A single input has no pairs, and report.correlations then stays empty.
  if (dims > 1) {
    std::vector<double> mean, cov;
    WeightedMoments(working, weights, dims, mean, cov);
    const std::vector<double> r = CorrelationOf(cov, dims);
    text += "\nCorrelations of the posterior (of the logarithm of an input on a log scale):\n";
    report.correlations = "input_a,input_b,correlation\n";
    for (std::size_t a = 0; a < dims; ++a) {
      // Starting at a + 1 gives each pair once and skips the diagonal. The matrix is stored row by
      // row: with three inputs, the pair 1 and 2 is r[5].
      for (std::size_t b = a + 1; b < dims; ++b) {
        const std::string line =
            plan.vary[a].name + ", " + plan.vary[b].name + ": " + Short(r[a * dims + b]);
        text += "  " + line + "\n";
        report.closing.push_back("  correlation " + line);
        report.correlations += QuotedField(plan.vary[a].name) + "," +
                               QuotedField(plan.vary[b].name) + "," +
                               ShortestText(r[a * dims + b]) + "\n";
      }
    }
  }

  // The flow curve tau = TauY [1 + (rate / GammaR)^HBExp] over the members, for a mud of the
  // Herschel-Bulkley rheology whose law is varied.
  const auto varied = [&](Box box) -> std::optional<std::size_t> {
    for (std::size_t d = 0; d < dims; ++d) {
      if (plan.vary[d].box == box) return d;
    }
    return std::nullopt;
  };
  const bool rheologyVaried =
      std::any_of(plan.vary.begin(), plan.vary.end(), [](const Vary& v) { return v.IsRheology(); });
  const auto tauY = varied(Box::txtTauY), gammaR = varied(Box::txtGammaR),
             hbExp = varied(Box::txtHBExp);
  // A curve is made only if the whole population follows this one law and at least one of its
  // three parameters varies; otherwise report.flowCurve stays empty.
  if (plan.base.rheology == Rheology::HerschelBulkley && !rheologyVaried &&
      (tauY || gammaR || hbExp)) {
    // A varied parameter is taken from member i, a fixed one from the base case, so each member
    // has a full set of three.
    const auto of = [&](std::optional<std::size_t> d, const std::string& base, std::size_t i) {
      return d ? values[*d][i] : ParseNumber(base).value_or(std::nan(""));
    };
    report.flowCurve = "shear_rate_per_s,tau_q05_pa,tau_median_pa,tau_q95_pa,relative_width\n";
    std::vector<FlowCurvePoint> curve;
    std::vector<double> tau(members);
    // Ten steps a decade: k = 0 is 0.01, k = 20 is 1 and k = 50 is 1000 1/s.
    for (int k = 0; k <= 50; ++k) {
      const double rate = std::pow(10.0, -2 + k / 10.0);
      for (std::size_t i = 0; i < members; ++i) {
        const double ty = of(tauY, plan.base.TauY, i), gr = of(gammaR, plan.base.GammaR, i),
                     n = of(hbExp, plan.base.HBExp, i);
        // With ty = 10, gr = 5 and n = 0.5, a rate of 20 gives 10 * (1 + 2) = 30.
        tau[i] = ty * (1 + std::pow(rate / gr, n));
      }
      // The quantiles are taken at each rate on its own, so the edges of the band need not be the
      // curve of any one member.
      const double q05 = WeightedQuantile(tau, weights, 0.05),
                   q50 = WeightedQuantile(tau, weights, 0.5),
                   q95 = WeightedQuantile(tau, weights, 0.95);
      // Relative to the median, so that low and high stresses compare: a band from 8 to 12 around
      // 10 is 0.4 wide.
      const double width = (q95 - q05) / q50;
      report.flowCurve += ShortestText(rate) + "," + ShortestText(q05) + "," + ShortestText(q50) +
                          "," + ShortestText(q95) + "," + ShortestText(width) + "\n";
      curve.push_back({rate, q05, q50, q95, width});
    }
    const std::optional<std::size_t> at = BestConstrained(curve);
    const FlowCurvePoint b = at ? curve[*at] : FlowCurvePoint{};
    const double bestWidth = b.width, bestRate = b.rate;
    const double best[3] = {b.q05, b.median, b.q95};
    const std::string line = "best constrained at " + Short(bestRate) + " 1/s: " + Short(best[1]) +
                             " Pa (5-95 % " + Short(best[0]) + " .. " + Short(best[2]) + ", " +
                             Short(100 * bestWidth) + " % of it wide)";
    text +=
        "\nFlow curve tau = TauY [1 + (rate / GammaR)^HBExp] (flow_curve.csv, 0.01 to 1000 "
        "1/s):\n  " +
        line + "\n";
    report.closing.push_back("  flow curve " + line);
  }

  text += "\nStages (temperature, effective sample size weighted to it, moves accepted):\n";
  for (std::size_t s = 0; s < stages; ++s) {
    const TemperedSmc::Stage& st = smc.Stages()[s];
    text += "  " + std::to_string(s + 1) + ": " + Short(st.temperature) + ", " + Short(st.ess) +
            ", " + std::to_string(st.accepted) + " of " + std::to_string(st.proposed) + "\n";
  }
  return report;
}

}  // namespace dorv::study
