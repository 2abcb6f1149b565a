/*
 * Turns a sweep's description, given as arguments or as a TOML file, into a plan, and the plan
 * into numbered cases and the inputs each one runs with. ParseVary, ParseSample and LoadProfile
 * each fill a part of the plan, CheckPlan judges how the parts fit together, and MakeCases then
 * expands them. A case holds only its values as text, by position: value d belongs to
 * plan.vary[d], so the order of the varied inputs must not change between MakeCases and the
 * functions that apply a case to the base inputs. SweepToml writes a plan in the form
 * ReadSweepToml reads back through the same parsers.
 */
#include "app/sweep/SweepPlan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>

#include <toml++/toml.h>

#include "formats/Numbers.h"
#include "formats/Provenance.h"

namespace dorv::sweep {

namespace {

// An entry without a box is the rheology, which is a choice and not a number; the rest of the code
// tells the two apart by testing the box alone.
struct Named {
  const char* name;
  std::optional<Box> box;
};

// The inputs a sweep may vary, by the names the parameter file and dorv-batch's messages use.
const Named kNames[] = {
    {"XTail", Box::txtXTail},
    {"InitLen", Box::txtInitLen},
    {"Dmax", Box::txtDmax},
    {"GammaR", Box::txtGammaR},
    {"HBExp", Box::txtHBExp},
    {"TauY", Box::txtTauY},
    {"RhoMud", Box::txtRhoMud},
    {"rhoambient", Box::txtrhoambient},
    {"ArtVisc", Box::txtArtVisc},
    {"Nodes", Box::txtNodes},
    {"DeltaT", Box::txtDeltaT},
    {"EndTime", Box::txtEndTime},
    {"WriteOutPeriod", Box::txtWriteOutPeriod},
    {"rheology", std::nullopt},
};

// Empty parts are kept: "50,,100" gives three parts, and an empty text gives one empty part. The
// result therefore has at least one element, which ParseSample relies on when it reads parts[0].
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Strips spaces and tabs only; a text of nothing else becomes empty.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Compares two texts without regard to case. The characters pass through unsigned char because
// tolower is undefined for negative values other than EOF, which a signed char above 127 would
// give.
bool Lower(const std::string& a, const char* b) {
  std::string x = a, y = b;
  std::transform(x.begin(), x.end(), x.begin(), [](unsigned char c) { return std::tolower(c); });
  std::transform(y.begin(), y.end(), y.begin(), [](unsigned char c) { return std::tolower(c); });
  return x == y;
}

// Accepts each rheology's key and one long name, in any case. Parsing, case building and reading
// the TOML file all go through here, so a spelling added here works in all of them.
std::optional<Rheology> RheologyNamed(const std::string& text) {
  for (const RheologyInfo* r = RheologiesBegin(); r != RheologiesEnd(); ++r) {
    if (Lower(text, r->key)) return r->id;
  }
  if (Lower(text, "herschel-bulkley")) return Rheology::HerschelBulkley;
  return std::nullopt;
}

// Takes the text only if all of it is one integer that fits an int: "10x", "" and "99999999999"
// are refused. A negative number passes, so the callers check for at least 1 themselves.
std::optional<int> Count(const std::string& text) {
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, n);
  if (ec != std::errc() || p != end) return std::nullopt;
  return n;
}

// Uniform in [0, 1) from 53 bits, the same on every platform (unlike the standard distributions).
double Unit(std::uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

// A point of a range at fraction f of its width, in its own spacing.
double AtFraction(const Vary& v, double f) {
  // Equal fractions are equal ratios here: from 1 to 100, f = 0.5 gives 10, not 50.5. The
  // logarithms need lo above zero, which ParseVary has made sure of.
  if (v.log) return std::exp(std::log(v.lo) + (std::log(v.hi) - std::log(v.lo)) * f);
  return v.lo + (v.hi - v.lo) * f;
}

// The values of a grid axis.
std::vector<std::string> AxisValues(const Vary& v) {
  // A list is used as typed, repeats included: 50,50 makes two cases.
  if (!v.range) return v.list;
  std::vector<std::string> values;
  for (int i = 0; i < v.count; ++i) {
    // The ends are taken as given, since exp(log(hi)) need not return hi exactly. Testing i == 0
    // first also keeps a count of 1 from dividing by zero. For 50:500:10, i = 1 gives 50 + 450 *
    // 1/9 = 100.
    const double x = i == 0             ? v.lo
                     : i == v.count - 1 ? v.hi
                                        : AtFraction(v, static_cast<double>(i) / (v.count - 1));
    // For Nodes=1:3:5 the points 1, 1.5, 2, 2.5, 3 round to 1, 2, 2, 3, 3, and three values
    // remain. The points rise, so comparing with the last one kept finds every repeat.
    std::string text = ValueText(v, x);
    // Rounding whole numbers can make neighbours meet; a case is run once.
    if (values.empty() || values.back() != text) values.push_back(std::move(text));
  }
  return values;
}

// A value of one input drawn at fraction f of its range (or of its list).
std::string Drawn(const Vary& v, double f) {
  if (!v.range) {
    const auto n = v.list.size();
    // Each list entry gets an equal share of [0, 1): with three entries f = 0.5 gives index 1. The
    // min is needed because a Latin hypercube fraction can round up to exactly 1, which would
    // index past the end.
    return v.list[std::min(n - 1, static_cast<std::size_t>(f * static_cast<double>(n)))];
  }
  return ValueText(v, AtFraction(v, f));
}

}  // namespace

std::string TargetOptions() {
  std::string s;
  for (std::size_t k = 0; k < std::size(kTargetMeasures); ++k) {
    // The last option is joined with "or", the ones between with commas: "a, b or c".
    if (k > 0) s += k + 1 == std::size(kTargetMeasures) ? " or " : ", ";
    s += kTargetMeasures[k].option;
  }
  return s;
}

// The size that a percent tolerance is taken of. The target must be set, as it is dereferenced
// before the kind is looked at, for a profile too. A location counts as travel from the tail's
// start: a target of 1200 with the tail at 200 has a scale of 1000.
double TargetScale(const Targets& targets, const TargetMeasure& measure) {
  const double target = *(targets.*measure.target);
  if (measure.kind == TargetMeasure::kLocation) return std::fabs(target - targets.tailStart);
  if (measure.kind == TargetMeasure::kProfile) return targets.profileScale;
  return std::fabs(target);
}

// Returns an empty text for a usable target. Apart from a profile the target must be set; the
// words in where open most of the messages.
std::string TargetFault(const Targets& targets, const TargetMeasure& measure,
                        const std::string& where) {
  // The profile's file was checked as it was read.
  if (measure.kind == TargetMeasure::kProfile) return {};
  const double target = *(targets.*measure.target);
  const std::string named = where + " " + NumberText(target) + ": ";
  if (!std::isfinite(target)) return named + "a target must be a finite number";
  if (measure.kind != TargetMeasure::kLocation && target < 0)
    return named + (measure.kind == TargetMeasure::kTime ? "a time" : "a length") +
           " cannot be below zero";
  // Written as a negated comparison so that a scale that is not a number is refused along with
  // zero.
  if (measure.kind == TargetMeasure::kLocation && !(TargetScale(targets, measure) > 0))
    return named + "the tail starts there (XTail " + NumberText(targets.tailStart) +
           "): a tolerance is a percent of its travel, and it would travel nothing";
  // A tolerance in percent of zero would be zero. Negative values have already been turned away
  // above.
  if (measure.kind != TargetMeasure::kLocation && !(std::fabs(target) > 0))
    return "a target must not be zero";
  return {};
}

// Targets are changed only after the file has been both parsed and hashed, so a failure leaves
// them as they were. The hash goes into the sweep's description, where ReadSweepToml uses it to
// notice that the file has changed.
std::string LoadProfile(Targets& targets, const std::string& path) {
  auto observed = std::make_shared<ObservedProfile>();
  const std::string fault = ReadObservedProfile(path, *observed);
  if (!fault.empty()) return fault;
  const std::optional<std::string> sha = FileSha256(path);
  if (!sha) return path + ": cannot be read";
  // The number is only a mark that a profile was given: DescriptionTable asks whether it has a
  // value. The fit itself is described by the other profile fields.
  targets.profile = 0;
  targets.profilePath = path;
  targets.profileSha256 = *sha;
  // Must come before the move below, which leaves observed null.
  targets.profileScale = ProfileScale(*observed);
  targets.observed = std::move(observed);
  return {};
}

// Without a format or precision, to_chars writes the shortest text that parses back to the same
// double and ignores the locale, so 0.1 stays "0.1" and the decimal sign is a point everywhere.
std::string NumberText(double value) {
  char buf[64];
  const auto [p, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, p) : std::string();
}

// A value computed from a range for a whole-number input is rounded here, halves away from zero:
// 2.5 becomes 3.
std::string ValueText(const Vary& vary, double value) {
  if (vary.integer) return NumberText(std::round(value));
  return NumberText(value);
}

// Reads NAME=VALUES as a list or a range; error is set only when nothing is returned. A range
// without a count passes, because a search or a random sample needs none, and CheckPlan asks for
// one when the sample is a grid. The values' text is kept so that the description can repeat it.
std::optional<Vary> ParseVary(const std::string& arg, std::string& error) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos) {
    error = "'" + arg + "': expected NAME=VALUES, e.g. TauY=50,100,200 or TauY=50:500:10";
    return std::nullopt;
  }
  Vary v;
  v.name = Trim(arg.substr(0, eq));
  v.text = Trim(arg.substr(eq + 1));
  const Named* named = nullptr;
  for (const Named& n : kNames) {
    std::string bare = v.name;
    // Box names work as well as bare ones, so txtTauY means TauY. The rheology has no box and so
    // takes no prefix.
    if (n.box && bare.size() > 3 && bare.rfind("txt", 0) == 0) bare = bare.substr(3);
    if (Lower(bare, n.name)) named = &n;
  }
  if (!named) {
    error = "'" + v.name + "' is not an input a sweep can vary; these can: ";
    // The entry without a box gets no comma after it, which ends the list properly only while that
    // entry is last in kNames.
    for (const Named& n : kNames) error += std::string(n.name) + (n.box ? ", " : "");
    return std::nullopt;
  }
  v.box = named->box;
  v.integer = named->box == Box::txtNodes;
  const std::string where = "'" + arg + "': ";
  if (v.text.empty()) {
    error = where + "no values";
    return std::nullopt;
  }
  if (!v.box) {
    for (const std::string& item : Split(v.text, ',')) {
      const std::string t = Trim(item);
      if (!RheologyNamed(t)) {
        error = where + "the rheology is hb or bilinear, not '" + t + "'";
        return std::nullopt;
      }
      v.list.push_back(t);
    }
    return v;
  }
  // Without a colon it is a list, even for a single number. Each item is checked as a number but
  // kept as typed.
  if (v.text.find(':') == std::string::npos) {
    for (const std::string& item : Split(v.text, ',')) {
      const std::string t = Trim(item);
      if (!ParseNumber(t)) {
        error = where + "'" + t + "' is not a number";
        return std::nullopt;
      }
      v.list.push_back(t);
    }
    return v;
  }
  const std::vector<std::string> parts = Split(v.text, ':');
  if (parts.size() < 2 || parts.size() > 4) {
    error = where + "a range is FROM:TO:COUNT, with :log for logarithmic steps";
    return std::nullopt;
  }
  const auto lo = ParseNumber(parts[0]), hi = ParseNumber(parts[1]);
  if (!lo || !hi) {
    error = where + "the ends of a range must be numbers";
    return std::nullopt;
  }
  v.range = true;
  v.lo = *lo;
  v.hi = *hi;
  // next is the first part not yet read. In 50:500:log there is no count and it stays at 2; in
  // 50:500:10:log the count moves it to 3. A count after the spacing, as in 50:500:log:10, ends up
  // in the loop below and is refused.
  std::size_t next = 2;
  if (parts.size() > 2 && parts[2] != "log" && parts[2] != "lin") {
    const auto n = Count(Trim(parts[2]));
    if (!n) {
      error = where + "'" + parts[2] + "' is not a count of values";
      return std::nullopt;
    }
    if (*n < 1) {
      error = where + "a range needs a count of at least 1";
      return std::nullopt;
    }
    v.count = *n;
    next = 3;
  }
  for (; next < parts.size(); ++next) {
    if (parts[next] == "log") {
      v.log = true;
    } else if (parts[next] != "lin") {
      error = where + "'" + parts[next] + "' is neither log nor lin";
      return std::nullopt;
    }
  }
  // Every value of the range, and its steps, must be numbers a case can take.
  if (!std::isfinite(v.lo) || !std::isfinite(v.hi) || !std::isfinite(v.hi - v.lo)) {
    // Two finite ends can still have an infinite width: from -1e308 to 1e308 it is 2e308, more
    // than a double holds, and AtFraction would return infinity or no number.
    error = where + "a range's ends and its width must be finite numbers";
    return std::nullopt;
  }
  // Equal ends are allowed only with a count of 1, so 5:5:1 is the single value 5.
  if (!(v.lo < v.hi) && !(v.count == 1 && v.lo == v.hi)) {
    error = where + "a range goes from a smaller to a greater value";
    return std::nullopt;
  }
  if (v.log && !(v.lo > 0)) {
    error = where + "a logarithmic range needs values above zero";
    return std::nullopt;
  }
  return v;
}

// A sample without a seed keeps the default one of Sample, so lhs:20 draws the same cases each
// time. A grid takes no further parts: grid:5 is refused.
std::optional<Sample> ParseSample(const std::string& text, std::string& error) {
  const std::vector<std::string> parts = Split(text, ':');
  Sample s;
  if (parts[0] == "grid" && parts.size() == 1) return s;
  if (parts[0] == "lhs") {
    s.kind = SampleKind::Lhs;
  } else if (parts[0] == "random") {
    s.kind = SampleKind::Random;
  } else {
    error = "'" + text + "': a sample is lhs:N[:SEED] or random:N[:SEED]";
    return std::nullopt;
  }
  const auto n = parts.size() >= 2 ? Count(parts[1]) : std::nullopt;
  if (parts.size() < 2 || parts.size() > 3 || !n) {
    error = "'" + text + "': a sample is lhs:N[:SEED] or random:N[:SEED]";
    return std::nullopt;
  }
  if (*n < 1) {
    error = "'" + text + "': a sample needs at least one case";
    return std::nullopt;
  }
  s.count = *n;
  if (parts.size() == 3) {
    const char* end = parts[2].data() + parts[2].size();
    const auto [p, ec] = std::from_chars(parts[2].data(), end, s.seed);
    if (ec != std::errc() || p != end) {
      error = "'" + text + "': the seed is a whole number";
      return std::nullopt;
    }
  }
  return s;
}

// The seed is written even when it was left at its default, so the cases of a saved sweep do not
// depend on that default staying the same. ParseSample reads each form back.
std::string SampleText(const Sample& s) {
  if (s.kind == SampleKind::Grid) return "grid";
  return std::string(s.kind == SampleKind::Lhs ? "lhs:" : "random:") + std::to_string(s.count) +
         ":" + std::to_string(s.seed);
}

// Counted before a case is made: a grid of 10^12 cases is never built.
std::string CaseCountFault(const SweepPlan& plan) {
  if (plan.search.on) return {};  // its budget bounds it
  // A double, because the product of a few long axes would overflow an int.
  double cases = plan.sample.kind == SampleKind::Grid ? 1 : plan.sample.count;
  if (plan.sample.kind == SampleKind::Grid) {
    // Counts the points before AxisValues drops repeats, so a whole-number range may count for
    // more than it yields: Nodes=1:3:5 counts 5 and gives 3.
    for (const Vary& v : plan.vary) cases *= v.range ? v.count : static_cast<double>(v.list.size());
  }
  if (!(cases > kMaxCases)) return {};
  return "the sweep has " + NumberText(cases) + " cases; a sweep holds at most " +
         std::to_string(kMaxCases);
}

// Returns the first fault found, or an empty text. It covers rules that hold between parts of the
// plan; each part has been checked by its own parser.
std::string CheckPlan(const SweepPlan& plan) {
  if (plan.vary.empty()) return "nothing is varied: give at least one --vary NAME=VALUES";
  for (std::size_t i = 0; i < plan.vary.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      // Compares boxes, not names, so TauY and txtTauY count as the same input. Two rheology
      // entries both have no box, compare equal and are caught too.
      if (plan.vary[i].box == plan.vary[j].box)
        return "'" + plan.vary[i].name + "' is varied twice";
    }
  }
  if (plan.search.on) {
    int ranges = 0;
    for (const Vary& v : plan.vary) ranges += v.range;
    if (ranges == 0)
      return "--search varies one input over a range (e.g. --vary TauY=50:500); others may be "
             "lists, each value searched on its own";
    if (ranges > 2)
      return "--search varies one or two inputs over ranges (e.g. --vary TauY=50:500 --vary "
             "GammaR=0.1:10:log); others may be lists, each value searched on its own";
    if (!plan.targets.any())
      return "--search needs --target-runout or another target (" + TargetOptions() + ")";
    if (plan.sample.kind != SampleKind::Grid) return "--search and --sample do not go together";
    if (plan.search.budget < 2) return "--budget must allow at least 2 runs";
    // Leaves before the grid's rules, since a search's ranges need no count and its number of runs
    // is limited by the budget.
    return {};
  }
  if (plan.sample.kind == SampleKind::Grid) {
    for (const Vary& v : plan.vary) {
      if (v.range && v.count == 0)
        return "'" + v.name + "=" + v.text + "': a grid needs a count (FROM:TO:COUNT)";
    }
  }
  return CaseCountFault(plan);
}

// Numbers the cases from 1 in the order they are made. The same plan gives the same list, so a
// case number stands for the same values whenever the list is made again.
std::vector<Case> MakeCases(const SweepPlan& plan) {
  std::vector<Case> cases;
  const std::size_t dims = plan.vary.size();
  if (dims == 0) return cases;
  if (plan.sample.kind == SampleKind::Grid) {
    std::vector<std::vector<std::string>> axes;
    std::size_t total = 1;
    for (const Vary& v : plan.vary) {
      axes.push_back(AxisValues(v));
      total *= axes.back().size();
    }
    // A range without a count has an empty axis, and reading axes[d][0] below would be out of
    // bounds.
    if (total == 0) return cases;
    std::vector<std::size_t> at(dims, 0);
    for (std::size_t k = 0; k < total; ++k) {
      Case c;
      c.number = static_cast<int>(k) + 1;
      for (std::size_t d = 0; d < dims; ++d) c.values.push_back(axes[d][at[d]]);
      cases.push_back(std::move(c));
      // Counts up like an odometer, the last input turning fastest. With axes of 2 and 3 values,
      // cases 1 to 3 hold the first value of the first axis, and case 4 starts its second value
      // with the other axis back at its first.
      for (std::size_t d = dims; d-- > 0;) {
        if (++at[d] < axes[d].size()) break;
        at[d] = 0;
      }
    }
    return cases;
  }
  // The order of draws is part of the result: first all the shuffles, then one number per input,
  // case by case. Adding, dropping or moving a draw changes the cases that a saved seed stands
  // for.
  std::mt19937_64 rng(plan.sample.seed);
  const int n = plan.sample.count;
  // Latin hypercube: every input's range cut into n strata, each stratum used once, in an order
  // of its own per input.
  std::vector<std::vector<int>> strata(dims);
  if (plan.sample.kind == SampleKind::Lhs) {
    for (auto& order : strata) {
      order.resize(static_cast<std::size_t>(n));
      std::iota(order.begin(), order.end(), 0);
      // A Fisher-Yates shuffle written out, because std::shuffle may give different orders with
      // different standard libraries. Unit stays below 1, so j is between 0 and i.
      for (int i = n - 1; i > 0; --i) {
        const auto j = static_cast<int>(Unit(rng()) * (i + 1));
        std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
      }
    }
  }
  for (int k = 0; k < n; ++k) {
    Case c;
    c.number = k + 1;
    for (std::size_t d = 0; d < dims; ++d) {
      double f = Unit(rng());
      // Moves the draw into this case's stratum. With n = 4, stratum 2 and a draw of 0.5, f is 2.5
      // / 4 = 0.625, which in the range 50:450 is 300.
      if (plan.sample.kind == SampleKind::Lhs) f = (strata[d][static_cast<std::size_t>(k)] + f) / n;
      c.values.push_back(Drawn(plan.vary[d], f));
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// Gives the case as texts, for a parameter file. If there are fewer values than varied inputs, the
// remaining inputs keep their base texts.
InputTexts CaseTexts(const SweepPlan& plan, const std::vector<std::string>& values) {
  InputTexts in = plan.base;
  for (std::size_t d = 0; d < plan.vary.size() && d < values.size(); ++d) {
    const Vary& v = plan.vary[d];
    if (!v.box) {
      if (const auto rh = RheologyNamed(values[d])) in.rheology = *rh;
      continue;
    }
    in.Text(*v.box) = values[d];
    // The run rounds a given count; the parameter file's text must be a whole number.
    const std::optional<double> count = v.integer ? ParseNumber(values[d]) : std::nullopt;
    // Replaces the typed text by its whole number, halves going to the even neighbour: 100.5
    // becomes 100.
    if (count) in.Text(*v.box) = NumberText(RoundHalfEven(*count));
  }
  return in;
}

// Finds the case's rheology without building its inputs; the base's applies when the rheology is
// not varied.
Rheology CaseRheology(const SweepPlan& plan, const std::vector<std::string>& values) {
  for (std::size_t d = 0; d < plan.vary.size() && d < values.size(); ++d) {
    if (plan.vary[d].box) continue;
    if (const auto rh = RheologyNamed(values[d])) return *rh;
  }
  return plan.base.rheology;
}

// Looks at the base as well as at the varied rheologies, without making any case.
bool MayRunHerschelBulkley(const SweepPlan& plan) {
  if (plan.base.rheology == Rheology::HerschelBulkley) return true;
  for (const Vary& v : plan.vary) {
    if (v.box) continue;
    for (const std::string& value : v.list) {
      if (RheologyNamed(value) == Rheology::HerschelBulkley) return true;
    }
  }
  return false;
}

// A rheology without an implicit preparation runs classic whatever the plan asks for, so one sweep
// over both rheologies can mix schemes.
SchemeVariant CaseScheme(const SweepPlan& plan, Rheology rheology) {
  return RheologyOf(rheology).prepareImplicit ? plan.scheme : SchemeVariant::Classic;
}

// Unlike CaseTexts, this hands the varied values over as numbers beside the unchanged base texts.
// A case that ParseInputs refuses comes back as the fault, not as an exception.
std::variant<RunInputs, ValidationFault> CaseInputs(const SweepPlan& plan,
                                                    const std::vector<std::string>& values) {
  InputTexts in = plan.base;
  BoxNumbers given;
  for (std::size_t d = 0; d < plan.vary.size() && d < values.size(); ++d) {
    const Vary& v = plan.vary[d];
    if (v.box) {
      // Values were checked as numbers when the sweep was described, or written from numbers
      // as the shortest text that reads back the same.
      given[static_cast<int>(*v.box)] = ParseNumber(values[d]);
    } else if (const auto rh = RheologyNamed(values[d])) {
      in.rheology = *rh;
    }
  }
  return ParseInputs(in, false, given);
}

namespace {

// The base inputs a case is built on; the sheet folder and names are the sweep's own.
const Box kBaseBoxes[] = {
    Box::txtXTail,  Box::txtInitLen, Box::txtDmax,           Box::txtBedFile,    Box::txtGammaR,
    Box::txtHBExp,  Box::txtTauY,    Box::txtRhoMud,         Box::txtArtVisc,    Box::txtNodes,
    Box::txtDeltaT, Box::txtEndTime, Box::txtWriteOutPeriod, Box::txtrhoambient,
};

toml::table DescriptionTable(const SweepPlan& plan, bool identityOnly) {
  toml::table base;
  // The key is the box name without its first three letters, "XTail" for txtXTail. ReadSweepToml
  // cuts it the same way and walks the same array, so a box added there becomes required in every
  // file that is read.
  for (Box b : kBaseBoxes) base.insert(std::string(BoxName(b)).substr(3), plan.base.Text(b));
  base.insert("rheology", RheologyOf(plan.base.rheology).key);
  // Always named, the scheme a Herschel-Bulkley case runs with; classic for a sweep that has none,
  // which every scheme runs alike. A file of an earlier version without it means classic.
  base.insert("scheme",
              SchemeKey(MayRunHerschelBulkley(plan) ? plan.scheme : SchemeVariant::Classic));
  toml::table t;
  if (!identityOnly && !plan.paramFile.empty()) t.insert("param_file", plan.paramFile);
  // Which program wrote the file; any version may go on with it.
  if (!identityOnly) t.insert("version", ProgramVersion());
  t.insert("base", std::move(base));
  toml::array vary;
  // Name and values go in as they were typed, for ParseVary to read again. For Identity this means
  // that 50,100 and 50, 100 describe different sweeps.
  for (const Vary& v : plan.vary) vary.push_back(toml::table{{"name", v.name}, {"values", v.text}});
  t.insert("vary", std::move(vary));
  t.insert("sample", SampleText(plan.sample));
  // Targets rank a grid's rows but choose a search's cases; a profile also fills a column.
  const bool profile = plan.targets.profile.has_value();
  // With identityOnly, a grid's other targets and its tolerance are left out, so they may change
  // without making it another sweep. For a search they stay in, since they steer which cases are
  // run.
  if (plan.search.on || !identityOnly || profile) {
    toml::table cal;
    for (const TargetMeasure& m : kTargetMeasures) {
      // The profile's stored number says nothing about the fit, so its path and hash are written
      // below in its place.
      if (!(plan.targets.*m.target) || m.kind == TargetMeasure::kProfile) continue;
      if (plan.search.on || !identityOnly) cal.insert(m.key, *(plan.targets.*m.target));
    }
    if (profile) {
      cal.insert("target_profile", plan.targets.profilePath);
      cal.insert("target_profile_sha256", plan.targets.profileSha256);
    }
    if (plan.search.on || !identityOnly) cal.insert("tolerance_percent", plan.targets.tolerance);
    if (plan.search.on) {
      cal.insert("search", true);
      cal.insert("budget", plan.search.budget);
      cal.insert("coarse", plan.search.coarse);
      // Written only when given, so that reading the file back leaves it unset otherwise.
      if (plan.search.resolution) cal.insert("resolution", *plan.search.resolution);
    }
    t.insert("calibration", std::move(cal));
  }
  return t;
}

}  // namespace

std::string SweepToml(const SweepPlan& plan) {
  std::ostringstream s;
  s << "# dorv-sweep: the description of this folder's sweep. Run it again, or go on with it, by\n"
       "#   dorv-sweep --sweep sweep.toml --out-dir <this folder>\n\n";
  s << DescriptionTable(plan, false) << "\n";
  return s.str();
}

// Two plans with the same text here are the same sweep. The program version and the parameter
// file's name are left out, so neither tells sweeps apart.
std::string Identity(const SweepPlan& plan) {
  std::ostringstream s;
  s << DescriptionTable(plan, true);
  return s.str();
}

// Builds a plan from a file, putting the path before each message. Of the rules for a whole plan
// only the number of cases is checked; CheckPlan and TargetFault are left to the caller.
std::optional<SweepPlan> ReadSweepToml(const std::string& path, std::string& error) {
  toml::table t;
  try {
    t = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    std::ostringstream s;
    s << path << ":" << e.source().begin.line << ": " << e.description();
    error = s.str();
    return std::nullopt;
  }
  SweepPlan plan;
  const auto fail = [&](const std::string& what) {
    error = path + ": " + what;
    return std::nullopt;
  };
  if (const auto p = t["param_file"].value<std::string>()) plan.paramFile = *p;
  const toml::table* base = t["base"].as_table();
  if (!base) return fail("no [base] table");
  for (Box b : kBaseBoxes) {
    const std::string key = std::string(BoxName(b)).substr(3);
    // Base values must be TOML strings, even the numbers: TauY = "50" is read, TauY = 50 is
    // refused. That keeps the text exactly as it was given.
    const auto v = (*base)[key].value<std::string>();
    if (!v) return fail("[base] has no text '" + key + "'");
    plan.base.Text(b) = *v;
  }
  const auto rh = (*base)["rheology"].value<std::string>();
  if (!rh || !RheologyNamed(*rh)) return fail("[base] rheology is \"hb\" or \"bilinear\"");
  plan.base.rheology = *RheologyNamed(*rh);
  if (const auto scheme = (*base)["scheme"].value<std::string>()) {
    if (!SchemeNamed(*scheme)) return fail("[base] scheme is \"classic\" or \"implicit\"");
    plan.scheme = *SchemeNamed(*scheme);
  }
  const toml::array* vary = t["vary"].as_array();
  if (!vary) return fail("no [[vary]] entries");
  for (const toml::node& n : *vary) {
    const toml::table* v = n.as_table();
    const auto name = v ? (*v)["name"].value<std::string>() : std::nullopt;
    const auto values = v ? (*v)["values"].value<std::string>() : std::nullopt;
    if (!name || !values) return fail("each [[vary]] has a name and values");
    std::string why;
    // Puts the entry back into the form of an argument, so a file goes through the same checks as
    // the command line.
    auto parsed = ParseVary(*name + "=" + *values, why);
    if (!parsed) return fail(why);
    plan.vary.push_back(std::move(*parsed));
  }
  if (const auto s = t["sample"].value<std::string>()) {
    std::string why;
    const auto sample = ParseSample(*s, why);
    if (!sample) return fail(why);
    plan.sample = *sample;
  }
  // Needs the base read above. TargetScale measures a location's travel from here; a base text
  // that is no number counts as 0.
  plan.targets.tailStart = ParseNumber(plan.base.XTail).value_or(0);
  if (const toml::table* cal = t["calibration"].as_table()) {
    for (const auto& [key, value] : *cal) {
      const std::string_view k = key.str();
      // Only keys that start with target_ are held to the known names, so a misspelt target is an
      // error and is not silently dropped. Other unknown keys are ignored.
      if (k.rfind("target_", 0) != 0) continue;
      const bool known = k == "target_profile_sha256" ||
                         std::any_of(std::begin(kTargetMeasures), std::end(kTargetMeasures),
                                     [&](const TargetMeasure& m) { return k == m.key; });
      if (!known) {
        std::string keys;
        for (const TargetMeasure& m : kTargetMeasures) {
          if (!keys.empty()) keys += ", ";
          keys += m.key;
        }
        return fail("[calibration] " + std::string(k) +
                    ": no such measure to fit (the targets are " + keys + ")");
      }
    }
    if ((*cal)["target_profile"]) {
      const auto file = (*cal)["target_profile"].value<std::string>();
      const auto sha = (*cal)["target_profile_sha256"].value<std::string>();
      if (!file || !sha)
        return fail(
            "[calibration] target_profile is the file of a profile, with its "
            "target_profile_sha256");
      // The file is read anew and its hash compared with the recorded one, so a sweep is not
      // continued against a profile with other contents.
      const std::string fault = LoadProfile(plan.targets, *file);
      if (!fault.empty()) return fail(fault);
      if (plan.targets.profileSha256 != *sha)
        return fail("[calibration] target_profile " + *file +
                    " is not the file this sweep fitted: its SHA-256 has changed");
    }
    for (const TargetMeasure& m : kTargetMeasures) {
      if (m.kind == TargetMeasure::kProfile) continue;
      // A whole number such as 1200 is accepted as a double too. A key that is present but gives
      // no number is reported below, while an absent key leaves the target unset.
      plan.targets.*m.target = (*cal)[m.key].value<double>();
      if ((*cal)[m.key] && !(plan.targets.*m.target))
        return fail(std::string("[calibration] ") + m.key + " is a number");
    }
    plan.targets.tolerance = (*cal)["tolerance_percent"].value_or(plan.targets.tolerance);
    plan.search.on = (*cal)["search"].value_or(false);
    plan.search.budget = (*cal)["budget"].value_or(plan.search.budget);
    plan.search.coarse = (*cal)["coarse"].value_or(plan.search.coarse);
    plan.search.resolution = (*cal)["resolution"].value<double>();
  }
  // Has to follow the calibration table, because a search is exempt from the limit and search.on
  // is only known by now.
  if (const std::string many = CaseCountFault(plan); !many.empty()) return fail(many);
  return plan;
}

}  // namespace dorv::sweep
