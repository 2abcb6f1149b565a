/*
 * Turns the description of a sweep, given as option texts or as sweep.toml, into a SweepPlan,
 * checks it, and makes its cases. The Parse functions and ReadSweepToml fill the plan, CheckPlan
 * refuses what cannot run, DrawCases or MakeCaseRange lays out the values as texts, and CaseInputs
 * turns one case's texts into the inputs of a run. The order matters: the design code looks up
 * correlated inputs by place and relies on CheckPlan having found them. DescriptionTable writes
 * the plan back, whole for sweep.toml or cut down to an identity that tells whether existing rows
 * still belong to it.
 */
#include "study/SweepPlan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>

#include <toml++/toml.h>

#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "formats/Provenance.h"
#include "setup/PhysicsInputs.h"
#include "stats/SampleDesign.h"
#include "study/Posterior.h"
#include "study/PosteriorSample.h"
#include "study/PosteriorToml.h"

namespace dorv::study {

namespace {

// An input's public name and the input box it fills; the rheology has no box, so an empty box
// stands for it throughout this code.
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

// Keeps empty parts: "a,,b" gives "a", "" and "b", and an empty text gives one empty part. Callers
// may therefore read parts[0] without a test.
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

// Strips blanks and tabs at both ends; a text of nothing else becomes empty.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Compares two texts ignoring case; it does not convert one. The characters pass through unsigned
// char because tolower is undefined for a negative value other than EOF.
bool Lower(const std::string& a, const char* b) {
  std::string x = a, y = b;
  std::transform(x.begin(), x.end(), x.begin(), [](unsigned char c) { return std::tolower(c); });
  std::transform(y.begin(), y.end(), y.begin(), [](unsigned char c) { return std::tolower(c); });
  return x == y;
}

// Tries the keys of the rheology table first, then the one spelled-out name accepted beside them,
// ignoring case in both.
std::optional<Rheology> RheologyNamed(const std::string& text) {
  for (const RheologyInfo* r = RheologiesBegin(); r != RheologiesEnd(); ++r) {
    if (Lower(text, r->key)) return r->id;
  }
  if (Lower(text, "herschel-bulkley")) return Rheology::HerschelBulkley;
  return std::nullopt;
}

// The whole text must be the number: "10.5" and "10x" give nothing, as does one too large for an
// int. A negative count does get through, so callers test the lower bound themselves.
std::optional<int> Count(const std::string& text) {
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, n);
  if (ec != std::errc() || p != end) return std::nullopt;
  return n;
}

// The values of a grid axis.
std::vector<std::string> AxisValues(const Vary& v) {
  if (!v.range) return v.list;
  std::vector<std::string> values;
  for (int i = 0; i < v.count; ++i) {
    // The two ends are taken as given instead of being computed, so rounding cannot shift them.
    // TauY=50:500:10 asks RangePoint for the shares 1/9 to 8/9 between them. With a count of 1 the
    // first branch takes the lower end, and the division by count - 1 = 0 is not reached.
    double x = v.hi;
    if (i == 0) {
      x = v.lo;
    } else if (i < v.count - 1) {
      x = RangePoint(v.lo, v.hi, v.log, static_cast<double>(i) / (v.count - 1));
    }
    // Nodes=1:3:5 steps through 1, 1.5, 2, 2.5 and 3, whose texts are 1, 2, 2, 3 and 3; three
    // values remain. The axis can thus be shorter than v.count. Comparing with the last text is
    // enough because the values rise.
    std::string text = ValueText(v, x);
    // Rounding whole numbers can make neighbours meet; a case is run once.
    if (values.empty() || values.back() != text) values.push_back(std::move(text));
  }
  return values;
}

// How one distribution is written: its keyword, how many numbers follow it, and the form shown to
// the user when they do not fit.
struct DistributionForm {
  const char* key;
  DistributionKind kind;
  std::size_t numbers;
  const char* form;
};

const DistributionForm kDistributions[] = {
    {"normal", DistributionKind::Normal, 2, "normal:MEAN:SD"},
    {"lognormal", DistributionKind::Lognormal, 2, "lognormal:MEDIAN:FACTOR"},
    {"uniform", DistributionKind::Uniform, 2, "uniform:LO:HI"},
    {"triangular", DistributionKind::Triangular, 3, "triangular:LO:MODE:HI"},
};

// A distribution's parameters, or why they are none; `form` is one of kDistributions.
std::string ParseDistribution(const DistributionForm& form, const std::vector<std::string>& parts,
                              Distribution& d) {
  // parts still holds the keyword in front, hence one more part than numbers.
  if (parts.size() != form.numbers + 1) return std::string("a distribution is ") + form.form;
  double x[3] = {0, 0, 0};
  for (std::size_t k = 0; k < form.numbers; ++k) {
    const auto n = ParseNumber(Trim(parts[k + 1]));
    if (!n || !std::isfinite(*n))
      return std::string(form.form) + ": '" + parts[k + 1] + "' is not a finite number";
    x[k] = *n;
  }
  // Filled before the numbers are judged, so after a fault the contents of d must not be used;
  // ParseVary copies d into the input only on success.
  d = {form.kind, x[0], x[1], x[2]};
  switch (form.kind) {
    case DistributionKind::Normal:
      if (!(x[1] > 0)) return "a normal distribution's SD must be above zero";
      break;
    case DistributionKind::Lognormal:
      if (!(x[0] > 0)) return "a lognormal distribution's MEDIAN must be above zero";
      if (!(x[1] > 1)) return "a lognormal distribution's FACTOR (exp(sigma)) must be above 1";
      break;
    case DistributionKind::Uniform:
      // Two finite ends can still lie an infinite width apart: -1e308 and 1e308 differ by more
      // than a double holds.
      if (!(x[0] < x[1]) || !std::isfinite(x[1] - x[0]))
        return "a uniform distribution goes from a smaller to a greater value, a finite width apart";
      break;
    case DistributionKind::Triangular:
      if (!(x[0] < x[2]) || !(x[0] <= x[1] && x[1] <= x[2]) || !std::isfinite(x[2] - x[0]))
        return "a triangular distribution needs LO <= MODE <= HI, LO below HI, a finite width apart";
      break;
  }
  return {};
}

// The varied input of that name, by its box (or the rheology), as --vary takes names.
const Named* NamedInput(const std::string& name) {
  // Accepts the box's own name as well, so "txtTauY" and "tauy" both find TauY. The prefix itself
  // must be in lower case, and it is not stripped for the rheology, which has no box.
  for (const Named& n : kNames) {
    std::string bare = name;
    if (n.box && bare.size() > 3 && bare.rfind("txt", 0) == 0) bare = bare.substr(3);
    if (Lower(bare, n.name)) return &n;
  }
  return nullptr;
}

// Where `name` is among the varied inputs; npos when it is not one.
std::size_t VaryIndex(const SweepPlan& plan, const std::string& name) {
  // Physics options are matched by their exact name, the others through NamedInput, which ignores
  // case. So "tauy" in a correlation finds an input varied as "TauY".
  const std::string bare = Trim(name);
  if (IsPhysicsName(bare)) {
    for (std::size_t d = 0; d < plan.vary.size(); ++d) {
      if (plan.vary[d].physics == bare) return d;
    }
    return std::string::npos;
  }
  const Named* named = NamedInput(bare);
  for (std::size_t d = 0; named && d < plan.vary.size(); ++d) {
    // The test for an empty physics name matters for the rheology: it and the physics options both
    // have no box, and comparing boxes alone would take one for the other.
    if (plan.vary[d].box == named->box && plan.vary[d].physics.empty()) return d;
  }
  return std::string::npos;
}

}  // namespace

// Joins the options of the measures as a sentence does, with commas and "or" before the last.
std::string TargetOptions() {
  std::string s;
  for (std::size_t k = 0; k < std::size(kTargetMeasures); ++k) {
    if (k > 0) s += k + 1 == std::size(kTargetMeasures) ? " or " : ", ";
    s += kTargetMeasures[k].option;
  }
  return s;
}

// Returns a pointer to the member of a row that holds the measure. A profile whose points carry
// errors of their own is judged by its profileZ column instead of the usual one.
double SummaryRow::*TargetValue(const Targets& targets, const TargetMeasure& measure) {
  if (measure.kind == TargetMeasure::kProfile && targets.profileErrors())
    return &SummaryRow::profileZ;
  return measure.value;
}

// The scale is what the tolerance is a percent of. Given an uncertainty, it is chosen so that the
// tolerance comes out as exactly that uncertainty: sigma 2 at 5 percent gives 2 * 100 / 5 = 40,
// and 5 percent of 40 is 2. The measure must have a target, and the tolerance must not be zero.
double TargetScale(const Targets& targets, const TargetMeasure& measure) {
  if (measure.kind == TargetMeasure::kProfile && targets.profileErrors())
    return 100 / targets.tolerance;
  if (const std::optional<double>& sigma = targets.*measure.sigma)
    return *sigma * 100 / targets.tolerance;
  const double target = *(targets.*measure.target);
  // A location is measured by the travel to it, not by its coordinate: a target of 120 from a tail
  // that starts at 100 has a scale of 20.
  if (measure.kind == TargetMeasure::kLocation) return std::fabs(target - targets.tailStart);
  if (measure.kind == TargetMeasure::kProfile) return targets.profileScale;
  return std::fabs(target);
}

// Splits VALUE[:SIGMA] at the first colon; without one, substr takes the whole text and the
// uncertainty stays empty. Only the form is read here: sign, zero and finiteness are left to
// TargetFault.
std::optional<std::pair<double, std::optional<double>>> ParseTarget(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::optional<double> value = ParseNumber(Trim(std::string(text.substr(0, colon))));
  if (!value) return std::nullopt;
  if (colon == std::string_view::npos) return std::pair{*value, std::optional<double>()};
  const std::optional<double> sigma = ParseNumber(Trim(std::string(text.substr(colon + 1))));
  if (!sigma) return std::nullopt;
  return std::pair{*value, sigma};
}

// Lists the terms of the Gaussian likelihood, or none when no target has an uncertainty. Once one
// has, the targets without their own join in with the tolerance as theirs: a length of 1000 at 5
// percent counts with a sigma of 5 / 100 * 1000 = 50.
std::vector<GaussianTarget> GaussianTargets(const Targets& targets) {
  std::vector<GaussianTarget> terms;
  if (!targets.anySigma()) return terms;
  for (const TargetMeasure& m : kTargetMeasures) {
    if (!(targets.*m.target)) continue;
    const std::optional<double>& sigma = targets.*m.sigma;
    // A profile with errors at its points is already normalised by them, so its term is fitted to
    // 0 with a sigma of 1 and carries the number of points and their log norm.
    if (m.kind == TargetMeasure::kProfile && targets.profileErrors()) {
      terms.push_back({m.column, &SummaryRow::profileZ, 0, 1, targets.observed->error.size(),
                       ProfileLogNorm(*targets.observed)});
      continue;
    }
    // A profile's RMS difference is fitted to zero.
    const double observed = m.kind == TargetMeasure::kProfile ? 0 : *(targets.*m.target);
    terms.push_back({m.column, m.value, observed,
                     sigma ? *sigma : targets.tolerance / 100 * TargetScale(targets, m)});
  }
  return terms;
}

// Judges one target that has been given; a missing one must be skipped by the caller, since the
// target is dereferenced. `where` opens the message and is the caller's name for the option.
std::string TargetFault(const Targets& targets, const TargetMeasure& measure,
                        const std::string& where) {
  // The profile's file was checked as it was read.
  if (measure.kind == TargetMeasure::kProfile) return {};
  const double target = *(targets.*measure.target);
  const std::optional<double>& sigma = targets.*measure.sigma;
  const std::string named =
      where + " " + ShortestText(target) + (sigma ? ":" + ShortestText(*sigma) : "") + ": ";
  if (!std::isfinite(target)) return named + "a target must be a finite number";
  if (sigma && !(*sigma > 0 && std::isfinite(*sigma)))
    return named + "an uncertainty must be a finite number above zero";
  if (measure.kind != TargetMeasure::kLocation && target < 0)
    return named +
           (measure.kind == TargetMeasure::kTime    ? "a time"
            : measure.kind == TargetMeasure::kSpeed ? "a speed"
                                                    : "a length") +
           " cannot be below zero";
  // With an uncertainty, a tail that did not move and a target of zero are observations.
  if (sigma) return {};
  if (measure.kind == TargetMeasure::kLocation && !(TargetScale(targets, measure) > 0))
    return named + "the tail starts there (XTail " + ShortestText(targets.tailStart) +
           "): a tolerance is a percent of its travel, and it would travel nothing";
  // A percent of zero is zero, so without an uncertainty a target of zero would leave no tolerance
  // at all.
  if (measure.kind != TargetMeasure::kLocation && !(std::fabs(target) > 0))
    return "a target must not be zero";
  return {};
}

// Checks the search step, the targets and the tolerance. `named` gives the words under which the
// user knows an option, so one check can speak of a command line option or, through
// CalibrationKeyed, of a key in a file.
std::string SettingsFault(const SweepPlan& plan, bool toleranceGiven,
                          const std::function<std::string(std::string_view option)>& named) {
  const std::optional<double>& resolution = plan.search.resolution;
  if (resolution && !(*resolution > 0 && std::isfinite(*resolution)))
    return named("--resolution") + " must be a step above zero";
  for (const TargetMeasure& m : kTargetMeasures) {
    if (!(plan.targets.*m.target)) continue;
    if (std::string fault = TargetFault(plan.targets, m, named(m.option)); !fault.empty())
      return fault;
  }
  // Written as a negation so that a NaN is refused too.
  if (!(plan.targets.tolerance > 0)) return named("--tolerance") + " must be above zero";
  if (toleranceGiven && !plan.targets.any()) {
    std::vector<std::string> offered;
    for (const TargetMeasure& m : kTargetMeasures) {
      // An empty name means that the caller does not offer this option, and it is left out of the
      // list.
      if (std::string name = named(m.option); !name.empty()) offered.push_back(std::move(name));
    }
    std::string list;
    for (std::size_t k = 0; k < offered.size(); ++k) {
      if (k > 0) list += k + 1 == offered.size() ? " or " : ", ";
      list += offered[k];
    }
    return named("--tolerance") + " needs a target to be met within it: " + list;
  }
  return {};
}

// Reads the file, then hashes it, and changes the targets only when both have succeeded.
std::string LoadProfile(Targets& targets, const std::string& path) {
  auto observed = std::make_shared<ObservedProfile>();
  const std::string fault = ReadObservedProfile(path, *observed);
  if (!fault.empty()) return fault;
  const std::optional<std::string> sha = FileSha256(path);
  if (!sha) return path + ": cannot be read";
  // A profile has no target number of its own: the zero marks it as given for the code that asks
  // whether a target is there, and it is also the misfit aimed at.
  targets.profile = 0;
  targets.profilePath = path;
  targets.profileSha256 = *sha;
  targets.profileScale = ProfileScale(*observed);
  targets.observed = std::move(observed);
  return {};
}

// The one place where a drawn or stepped number becomes a case's text, so whole inputs are rounded
// here and grids and samples write a value alike.
std::string ValueText(const Vary& vary, double value) {
  if (vary.integer) return ShortestText(std::round(value));
  return ShortestText(value);
}

// Reads NAME=VALUES. The kind of input decides first: physics words and rheologies take lists
// only. For numbers, a text without a colon is a list, one that begins with a distribution's
// keyword is that distribution, and what is left must be a range. On failure `error` quotes the
// whole argument.
std::optional<Vary> ParseVary(const std::string& arg, std::string& error) {
  const auto eq = arg.find('=');
  if (eq == std::string::npos) {
    error = "'" + arg + "': expected NAME=VALUES, e.g. TauY=50,100,200 or TauY=50:500:10";
    return std::nullopt;
  }
  Vary v;
  v.name = Trim(arg.substr(0, eq));
  v.text = Trim(arg.substr(eq + 1));
  const Named* named = NamedInput(v.name);
  // An input with a box, or the rheology, wins over a physics option; the option must be written
  // exactly.
  if (!named && IsPhysicsName(v.name)) v.physics = v.name;
  if (!named && v.physics.empty()) {
    error = "'" + v.name + "' is not an input a sweep can vary; these can: ";
    // The entry without a box gets no comma after it. This relies on it being the last of kNames,
    // as the physics names that follow bring their own.
    for (const Named& n : kNames) error += std::string(n.name) + (n.box ? ", " : "");
    for (const char* n : kPhysicsNames) error += std::string(", ") + n;
    return std::nullopt;
  }
  if (named) v.box = named->box;
  // The node count is the one input rounded to a whole number; ValueText and the sample design
  // follow this flag.
  v.integer = v.box == Box::txtNodes;
  const std::string where = "'" + arg + "': ";
  if (v.text.empty()) {
    error = where + "no values";
    return std::nullopt;
  }
  if (!v.physics.empty() && !IsNumericPhysics(v.physics)) {
    // A list of the option's words, each read as --set reads it.
    for (const std::string& item : Split(v.text, ',')) {
      const std::string t = Trim(item);
      // A scratch set of options: the word is tried on it and the result dropped, so a bad word is
      // told now instead of when its case runs.
      PhysicsOptions p;
      if (const std::string why = SetPhysics(p, v.physics, t); !why.empty()) {
        error = where + why;
        return std::nullopt;
      }
      v.list.push_back(t);
    }
    return v;
  }
  if (v.IsRheology()) {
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
  if (v.text.find(':') == std::string::npos) {
    for (const std::string& item : Split(v.text, ',')) {
      const std::string t = Trim(item);
      if (!ParseNumber(t)) {
        error = where + "'" + t + "' is not a number";
        return std::nullopt;
      }
      // Items stay as the user typed them; they are checked as numbers but not rewritten, and the
      // cases carry the same text.
      v.list.push_back(t);
    }
    return v;
  }
  const std::vector<std::string> parts = Split(v.text, ':');
  for (const DistributionForm& form : kDistributions) {
    // The keyword may be in any case. A first part that is no keyword falls through to the range
    // below.
    if (!Lower(Trim(parts[0]), form.key)) continue;
    Distribution d;
    if (const std::string why = ParseDistribution(form, parts, d); !why.empty()) {
      error = where + why;
      return std::nullopt;
    }
    v.dist = d;
    return v;
  }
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
  std::size_t next = 2;
  // The third part is a count unless it is a scale word. "0.1:10:5:log" has the count 5 and goes
  // on reading at part 3, while "0.1:10:log" sets no count. The latter suits a search or a sample;
  // CheckPlan refuses it for a grid.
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
  // What is left after the ends and the count may only be scale words; linear is the default, so
  // lin needs no action.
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
    error = where + "a range's ends and its width must be finite numbers";
    return std::nullopt;
  }
  // Equal ends are let through for a single value, as in 5:5:1, where no step is taken between
  // them.
  if (!(v.lo < v.hi) && !(v.count == 1 && v.lo == v.hi)) {
    error = where + "a range goes from a smaller to a greater value";
    return std::nullopt;
  }
  // Tested on the lower end alone, which is enough because the upper one is not below it.
  if (v.log && !(v.lo > 0)) {
    error = where + "a logarithmic range needs values above zero";
    return std::nullopt;
  }
  return v;
}

// Reads the --sample text; the posterior form goes to its own parser first, since a folder's name
// may hold colons that Split would cut at.
std::optional<Sample> ParseSample(const std::string& text, std::string& error) {
  if (IsPosteriorSample(text)) return ParsePosteriorSample(text, error);
  const std::vector<std::string> parts = Split(text, ':');
  Sample s;
  if (parts[0] == "grid" && parts.size() == 1) return s;
  if (parts[0] == "lhs") {
    s.kind = SampleKind::Lhs;
  } else if (parts[0] == "random") {
    s.kind = SampleKind::Random;
  } else if (parts[0] == "saltelli") {
    s.kind = SampleKind::Saltelli;
  }
  const auto n = parts.size() >= 2 ? Count(parts[1]) : std::nullopt;
  // A word that is none of the three leaves the kind at Grid and ends here, as does "grid" with
  // anything behind it.
  if (s.kind == SampleKind::Grid || parts.size() < 2 || parts.size() > 3 || !n) {
    error = "'" + text + "': a sample is lhs:N[:SEED], random:N[:SEED] or saltelli:N[:SEED]";
    return std::nullopt;
  }
  if (*n < 1) {
    error = "'" + text + "': a sample needs at least one case";
    return std::nullopt;
  }
  s.count = *n;
  // Without a third part the seed keeps its default.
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

// Writes the form that ParseSample reads. The seed is spelled out even when it was the default, so
// a recorded sample names its draws in full.
std::string SampleText(const Sample& s) {
  if (s.kind == SampleKind::Grid) return "grid";
  if (s.kind == SampleKind::Posterior) return PosteriorSampleText(s);
  const char* kind = s.kind == SampleKind::Lhs      ? "lhs:"
                     : s.kind == SampleKind::Random ? "random:"
                                                    : "saltelli:";
  return std::string(kind) + std::to_string(s.count) + ":" + std::to_string(s.seed);
}

// Reads A,B=RHO. The names are only cut out here; whether they are varied inputs is known once the
// plan is complete, and CorrelationFault looks them up then.
std::optional<Correlation> ParseCorrelation(const std::string& arg, std::string& error) {
  const auto eq = arg.find('=');
  const auto comma = arg.find(',');
  // A comma behind the equals sign does not separate two names, so it counts as missing.
  if (eq == std::string::npos || comma == std::string::npos || comma > eq) {
    error = "'" + arg + "': expected A,B=RHO, e.g. TauY,GammaR=-0.5";
    return std::nullopt;
  }
  Correlation c;
  c.a = Trim(arg.substr(0, comma));
  c.b = Trim(arg.substr(comma + 1, eq - comma - 1));
  const auto rho = ParseNumber(Trim(arg.substr(eq + 1)));
  // The negated comparison refuses a NaN along with -1, 1 and what lies beyond them.
  if (!rho || !(std::fabs(*rho) < 1)) {
    error = "'" + arg + "': a rank correlation RHO is a number between -1 and 1, both excluded";
    return std::nullopt;
  }
  c.rho = *rho;
  return c;
}

// Counted before a case is made: a grid of 10^12 cases is never built.
std::string CaseCountFault(const SweepPlan& plan) {
  if (plan.search.on) return {};  // its budget bounds it
  // Multiplied as a double, so that a huge grid gives a huge number and not a wrapped integer. A
  // Saltelli design runs inputs + 2 blocks of rows: 1000 rows of 3 inputs make 5000 cases.
  double cases = plan.sample.kind == SampleKind::Grid ? 1 : plan.sample.count;
  if (plan.sample.kind == SampleKind::Saltelli) cases *= static_cast<double>(plan.vary.size() + 2);
  if (plan.sample.kind == SampleKind::Grid) {
    // For a grid this is an upper bound: AxisValues may still merge values that round alike.
    for (const Vary& v : plan.vary) cases *= v.range ? v.count : static_cast<double>(v.list.size());
  }
  if (!(cases > kMaxCases)) return {};
  return "the sweep has " + ShortestText(cases) + " cases; a sweep holds at most " +
         std::to_string(kMaxCases);
}

namespace {

// The rank correlations asked for, by the places of their inputs; of inputs that are varied.
std::vector<InputCorrelation> Correlations(const SweepPlan& plan) {
  // Gives VaryIndex's places unchecked, so a name that is not varied would enter as npos.
  // CorrelationFault must have passed before the result is used.
  std::vector<InputCorrelation> pairs;
  for (const Correlation& c : plan.correlate)
    pairs.push_back({VaryIndex(plan, c.a), VaryIndex(plan, c.b), c.rho});
  return pairs;
}

// The checks go from the plan's kind to each pair and then to the pairs together. The last step
// needs valid places, which the loop before it has established.
std::string CorrelationFault(const SweepPlan& plan) {
  if (plan.correlate.empty()) return {};
  if (plan.sample.kind == SampleKind::Saltelli)
    return "--correlate: the Sobol indices of a Saltelli design hold for independent inputs; "
           "correlate the inputs of an lhs or random sample";
  if (plan.search.on || plan.sample.kind == SampleKind::Grid)
    return "--correlate needs a sample: give --sample lhs:N or random:N";
  for (std::size_t k = 0; k < plan.correlate.size(); ++k) {
    const Correlation& c = plan.correlate[k];
    const std::string where = "--correlate " + c.a + "," + c.b + ": ";
    const std::size_t a = VaryIndex(plan, c.a), b = VaryIndex(plan, c.b);
    for (const auto& [d, name] : {std::pair{a, c.a}, std::pair{b, c.b}}) {
      if (d == std::string::npos) return where + "'" + name + "' is not a varied input";
      const Vary& v = plan.vary[d];
      // A posterior's input has neither a range nor a distribution, so it is turned away here as
      // well.
      if (!v.dist && !v.range)
        return where + "'" + name +
               "' is a list; only inputs sampled from a range or a distribution are correlated";
    }
    if (a == b) return where + "an input is not correlated with itself";
    // Pairs are compared by place and in either order, so "TauY,GammaR" and "gammar,tauy" count as
    // the same pair.
    for (std::size_t j = 0; j < k; ++j) {
      const std::size_t ja = VaryIndex(plan, plan.correlate[j].a);
      const std::size_t jb = VaryIndex(plan, plan.correlate[j].b);
      if ((ja == a && jb == b) || (ja == b && jb == a)) return where + "the pair is given twice";
    }
  }
  std::vector<std::size_t> inputs;
  // Pairs that are fine alone can contradict each other: with A,B=0.9 and B,C=0.9, a value of -0.9
  // for A,C leaves the matrix with a negative determinant.
  const std::vector<double> target = CorrelationTarget(Correlations(plan), inputs);
  if (!RankCorrelationPositiveDefinite(target, inputs.size()))
    return "--correlate: the rank correlations together are not positive definite, so no sample "
           "can have them all; weaken some";
  return {};
}

bool HasDistribution(const SweepPlan& plan) {
  return std::any_of(plan.vary.begin(), plan.vary.end(), [](const Vary& v) { return v.dist; });
}

}  // namespace

// Runs the checks whose messages depend on how the caller names options first, then those of the
// plan itself. toleranceGiven says whether the user set the tolerance, since its default needs no
// target.
std::string CheckPlan(const SweepPlan& plan, bool toleranceGiven,
                      const std::function<std::string(std::string_view option)>& named) {
  if (std::string fault = SettingsFault(plan, toleranceGiven, named); !fault.empty()) return fault;
  if (std::string fault = PosteriorFault(plan, named); !fault.empty()) return fault;
  return CheckPlan(plan);
}

// Returns the first fault found, or an empty text. Later checks build on earlier ones:
// correlations are judged before anything is drawn with them, and the number of cases before they
// are built.
std::string CheckPlan(const SweepPlan& plan) {
  if (plan.vary.empty()) return "nothing is varied: give at least one --vary NAME=VALUES";
  for (const Vary& v : plan.vary) {
    // The chosen step is written over DeltaT in CaseTexts, which would hide the varied value.
    if (v.box == Box::txtDeltaT && plan.step != StepChoice::File)
      return std::string("--step ") + StepKey(plan.step) + " chooses each case's step; '" + v.name +
             "' is varied: give --step file to run the varied steps";
  }
  for (std::size_t i = 0; i < plan.vary.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (plan.vary[i].SameInput(plan.vary[j]))
        return "'" + plan.vary[i].name + "' is varied twice";
    }
  }
  for (const Vary& v : plan.vary) {
    // A grid or a search needs values laid out in advance, which a distribution does not offer.
    if (v.dist && (plan.search.on || plan.sample.kind == SampleKind::Grid))
      return "'" + v.name + "=" + v.text +
             "': a distribution is sampled, not laid out on a grid or searched: give --sample "
             "lhs:N, random:N or saltelli:N";
  }
  if (std::string fault = CorrelationFault(plan); !fault.empty()) return fault;
  // A search has its own rules and returns before the grid and sample checks below, so a range
  // without a count is accepted here.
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
    // A search is a sweep: it holds no more cases than one, and its first round, a coarse
    // grid for every combination of the listed values, must fit in the budget.
    if (plan.search.budget > kMaxCases)
      return "--budget " + std::to_string(plan.search.budget) + ": a search runs at most " +
             std::to_string(kMaxCases) + " cases, as a sweep holds";
    // Each combination of listed values is a search of its own. Lists of 3 and 4 values make 12
    // searches, which need 24 runs at least with one range and 48 with two. The product is kept as
    // a double so that long lists cannot overflow it.
    double searches = 1;
    for (const Vary& v : plan.vary) searches *= v.range ? 1 : static_cast<double>(v.list.size());
    const double first = searches * (ranges == 2 ? 4 : 2);
    if (first > plan.search.budget)
      return "--search: the listed values make " + ShortestText(searches) +
             " searches, whose first round takes at least " + ShortestText(first) +
             " runs; the budget is " + std::to_string(plan.search.budget);
    return {};
  }
  if (plan.sample.kind == SampleKind::Grid) {
    for (const Vary& v : plan.vary) {
      if (v.range && v.count == 0)
        return "'" + v.name + "=" + v.text + "': a grid needs a count (FROM:TO:COUNT)";
    }
  }
  // Comes before the trial draw on the next lines, which holds the whole sample in memory.
  if (std::string many = CaseCountFault(plan); !many.empty()) return many;
  // A distribution too much of which its input refuses cannot be drawn.
  if (HasDistribution(plan)) return DrawCases(plan).fault;
  return {};
}

namespace {

// The input form's fault of one drawn value judged alone, every other input given a value that
// passes: "txtTauY: Value must be greater than zero!"; empty when it passes.
std::string DrawnFault(const Vary& v, double x, Rheology rheology) {
  // A physics option's value is judged with the whole case, when it runs.
  if (!v.box) return {};
  InputTexts in{.InitLen = "1",
                .Dmax = "1",
                .GammaR = "1",
                .TauY = "1",
                .RhoMud = "1",
                .rhoambient = "1",
                .DeltaT = "1",
                .EndTime = "1",
                .WriteOutPeriod = "1",
                .rheology = rheology};
  if (!std::isfinite(x)) return std::string(BoxName(*v.box)) + ": not a finite number";
  // The value goes in as a number, past the form's text reading; its full precision is what is
  // judged.
  BoxNumbers given;
  given[static_cast<int>(*v.box)] = x;
  const auto parsed = ParseInputs(in, false, given, BedPoints{});
  if (const auto* fault = std::get_if<ValidationFault>(&parsed))
    return std::string(BoxName(fault->box)) + ": " + fault->message;
  return {};
}

// The rheologies a case of the plan may have.
std::vector<Rheology> PlanRheologies(const SweepPlan& plan) {
  // The base rheology is counted even when the rheology is varied, so a distribution may be tested
  // against one rheology more than its cases use; that errs on the strict side.
  std::vector<Rheology> rheologies{plan.base.rheology};
  for (const Vary& v : plan.vary) {
    if (v.box) continue;
    for (const std::string& name : v.list) {
      if (const auto rh = RheologyNamed(name)) rheologies.push_back(*rh);
    }
  }
  return rheologies;
}

// The plan's sample as a design over its varied inputs, in their order. The checks bound a drawn
// input to an interval (above zero, an exponent's largest, a node count's range): a distribution
// whose two ends pass under every rheology of the plan passes everywhere between.
SampleDesign DesignOf(const SweepPlan& plan) {
  // Translates the plan for the sampler, input by input in the order of plan.vary. The places in
  // the correlations and the columns of the drawn rows both refer to that order.
  SampleDesign design;
  design.kind = plan.sample.kind == SampleKind::Random     ? DesignKind::Random
                : plan.sample.kind == SampleKind::Saltelli ? DesignKind::Saltelli
                                                           : DesignKind::LatinHypercube;
  design.count = plan.sample.count;
  design.seed = plan.sample.seed;
  // The largest double below 1: the upper end is probed just short of 1 itself, where an unbounded
  // distribution such as the normal has no finite value.
  const double top = std::nextafter(1.0, 0.0);
  const std::vector<Rheology> rheologies = PlanRheologies(plan);
  for (const Vary& v : plan.vary) {
    SampledInput& input = design.inputs.emplace_back();
    input.whole = v.integer;
    if (v.dist) {
      input.kind = SampledInput::Kind::Distribution;
      input.dist = *v.dist;
      // Both ends are tried under each rheology, because a limit may differ between them. If one
      // fails, the flag stays false and single draws have to be checked.
      input.passesEverywhere = std::all_of(rheologies.begin(), rheologies.end(), [&](Rheology rh) {
        return DrawnFault(v, SampledValue(input, 0), rh).empty() &&
               DrawnFault(v, SampledValue(input, top), rh).empty();
      });
    } else if (v.range) {
      input.lo = v.lo;
      input.hi = v.hi;
      input.log = v.log;
    } else {
      // A list is sampled by the place of its item; AppendCases and CheckOf turn the place back
      // into the text.
      input.kind = SampledInput::Kind::Choice;
      input.choices = v.list.size();
    }
  }
  if (!plan.correlate.empty()) design.correlations = Correlations(plan);
  return design;
}

// A drawn value judged as its case's input, under the rheology of its row.
DrawCheck CheckOf(const SweepPlan& plan) {
  // The returned check keeps a reference to the plan, which must live as long as it is used.
  return [&plan](std::size_t d, double x, std::span<const double> row) {
    Rheology rheology = plan.base.rheology;
    for (std::size_t g = 0; g < row.size(); ++g) {
      const Vary& v = plan.vary[g];
      if (!v.IsRheology()) continue;
      // In a drawn row the rheology's column holds a place in its list, not a value, hence the
      // lookup.
      if (const auto rh = RheologyNamed(v.list[static_cast<std::size_t>(row[g])])) rheology = *rh;
    }
    return DrawnFault(plan.vary[d], x, rheology);
  };
}

// Drawn rows as cases, numbered from `number`: a list's item by its place, a number as its text.
void AppendCases(const SweepPlan& plan, const std::vector<double>& values, int number,
                 std::vector<Case>& cases) {
  // `values` is one flat run of rows, dims numbers to a case. With dims at zero the loop below
  // would not advance, so that case leaves early.
  const std::size_t dims = plan.vary.size();
  if (dims == 0) return;
  // A last row that is not complete makes no case.
  for (std::size_t at = 0; at + dims <= values.size(); at += dims) {
    Case& c = cases.emplace_back();
    c.number = number++;
    for (std::size_t d = 0; d < dims; ++d) {
      const Vary& v = plan.vary[d];
      const double x = values[at + d];
      // With neither a distribution nor a range, x is the item's place in the list.
      c.values.push_back(v.dist || v.range ? ValueText(v, x) : v.list[static_cast<std::size_t>(x)]);
    }
  }
}

// Explains a draw that was given up, with the input as it was written and the last reason it was
// refused.
std::string DrawFaultText(const SweepPlan& plan, const DrawFault& fault) {
  const Vary& v = plan.vary[fault.input];
  // True for Saltelli too, whose matrices are Latin hypercubes, so both name the stratum that had
  // no passing value. For these, random sampling is offered as a way out as well.
  const bool lhs = plan.sample.kind != SampleKind::Random;
  const std::string stratum = lhs ? " of stratum " + std::to_string(fault.stratum) + " of " +
                                        std::to_string(plan.sample.count)
                                  : "";
  return "'" + v.name + "=" + v.text + "': no value" + stratum + " passed the input's check in " +
         std::to_string(kMaxDraws) + " draws (" + fault.why +
         "): too much of the distribution lies beyond the input's limits" +
         (lhs ? "; sample at random, or narrow it" : "; narrow it");
}

}  // namespace

// Drops the reason when a sample cannot be drawn: the caller just sees no cases. Use DrawCases
// where the fault must be told.
std::vector<Case> MakeCases(const SweepPlan& plan) { return DrawCases(plan).cases; }

// Makes the whole list of cases. A posterior sample is handed on, a grid is counted through, and
// the other kinds go through the sample design. On a fault the list stays empty, and `redraws` has
// one entry for each varied input.
Drawing DrawCases(const SweepPlan& plan) {
  if (plan.sample.kind == SampleKind::Posterior) return DrawPosteriorCases(plan);
  Drawing drawing;
  std::vector<Case>& cases = drawing.cases;
  const std::size_t dims = plan.vary.size();
  drawing.redraws.assign(dims, 0);
  if (dims == 0) return drawing;
  if (plan.sample.kind == SampleKind::Grid) {
    std::vector<std::vector<std::string>> axes;
    std::size_t total = 1;
    for (const Vary& v : plan.vary) {
      axes.push_back(AxisValues(v));
      total *= axes.back().size();
    }
    // One empty axis makes the product zero, and then there is no combination to visit.
    if (total == 0) return drawing;
    std::vector<std::size_t> at(dims, 0);
    for (std::size_t k = 0; k < total; ++k) {
      Case c;
      c.number = static_cast<int>(k) + 1;
      for (std::size_t d = 0; d < dims; ++d) c.values.push_back(axes[d][at[d]]);
      cases.push_back(std::move(c));
      // Counts like an odometer, the last input fastest. With axes a, b and x, y, z the cases run
      // ax, ay, az, bx, by, bz: the last place wraps to its start after z and carries into the one
      // before it.
      for (std::size_t d = dims; d-- > 0;) {
        if (++at[d] < axes[d].size()) break;
        at[d] = 0;
      }
    }
    return drawing;
  }
  // The design and the check both list inputs in plan.vary's order, so the redraw counts can be
  // taken over place by place.
  const SampleDraw draw = DrawSample(DesignOf(plan), CheckOf(plan));
  drawing.redraws = draw.redraws;
  if (draw.fault) {
    drawing.fault = DrawFaultText(plan, *draw.fault);
    return drawing;
  }
  AppendCases(plan, draw.values, 1, cases);
  return drawing;
}

// Counts the cases without making them. For a grid the merged axes are measured, so Nodes=1:3:5
// counts 3 and the total agrees with the cases DrawCases builds.
std::size_t CaseTotal(const SweepPlan& plan) {
  if (plan.vary.empty()) return 0;
  if (plan.sample.kind == SampleKind::Grid) {
    std::size_t total = 1;
    for (const Vary& v : plan.vary) total *= AxisValues(v).size();
    return total;
  }
  // A negative count would turn into a huge one when converted to an unsigned type.
  const auto n = static_cast<std::size_t>(std::max(plan.sample.count, 0));
  return plan.sample.kind == SampleKind::Saltelli ? n * (plan.vary.size() + 2) : n;
}

// Makes the cases from place `first`, counted from 0, so that a long sweep need not be held whole.
// A stretch beyond the end is cut short, and one that begins there is empty.
std::vector<Case> MakeCaseRange(const SweepPlan& plan, std::size_t first, std::size_t count) {
  std::vector<Case> cases;
  const std::size_t dims = plan.vary.size();
  const std::size_t end = std::min(CaseTotal(plan), first + count);
  if (first >= end) return cases;
  if (plan.sample.kind == SampleKind::Grid) {
    std::vector<std::vector<std::string>> axes;
    for (const Vary& v : plan.vary) axes.push_back(AxisValues(v));
    for (std::size_t k = first; k < end; ++k) {
      Case& c = cases.emplace_back();
      c.number = static_cast<int>(k) + 1;
      c.values.resize(dims);
      // Reads the place k as a number with one digit for each axis, the last axis lowest. With
      // axes of 2 and 3 values, k = 4 gives 4 % 3 = 1 and then 4 / 3 = 1, so the second value of
      // both: the case the counting in DrawCases reaches fifth.
      for (std::size_t d = dims, rest = k; d-- > 0; rest /= axes[d].size())
        c.values[d] = axes[d][rest % axes[d].size()];
    }
    return cases;
  }
  // The members are drawn for the whole sample at once.
  if (plan.sample.kind == SampleKind::Posterior) {
    std::vector<Case> all = DrawCases(plan).cases;
    for (std::size_t k = first; k < std::min(end, all.size()); ++k)
      cases.push_back(std::move(all[k]));
    return cases;
  }
  // Places count from 0 and case numbers from 1, so a stretch that starts at place 100 begins with
  // case 101.
  AppendCases(plan, DrawSampleRows(DesignOf(plan), CheckOf(plan), first, end - first),
              static_cast<int>(first) + 1, cases);
  return cases;
}

std::string RedrawReport(const SweepPlan& plan, const Drawing& drawing) {
  // Only distributions are redrawn, so without one there is nothing to tell.
  if (plan.sample.kind == SampleKind::Grid || !HasDistribution(plan)) return {};
  std::string s = "redrawn to pass their inputs' checks:";
  for (std::size_t d = 0; d < plan.vary.size(); ++d) {
    if (!plan.vary[d].dist) continue;
    // The text still ends in the heading's colon before the first entry, which decides between a
    // blank and a comma.
    s += (s.back() == ':' ? " " : ", ") + plan.vary[d].name + " " +
         std::to_string(d < drawing.redraws.size() ? drawing.redraws[d] : 0);
  }
  return s;
}

namespace {

// The case's texts before the sweep chooses its step.
InputTexts VariedTexts(const SweepPlan& plan, const std::vector<std::string>& values) {
  // Starts from the base and overwrites what is varied. Values beyond the varied inputs, or inputs
  // without a value, are passed over.
  InputTexts in = plan.base;
  for (std::size_t d = 0; d < plan.vary.size() && d < values.size(); ++d) {
    const Vary& v = plan.vary[d];
    // Physics options have no text among the inputs; CaseInputs sets them.
    if (!v.physics.empty()) continue;
    if (!v.box) {
      if (const auto rh = RheologyNamed(values[d])) in.rheology = *rh;
      continue;
    }
    in.Text(*v.box) = values[d];
    // The run rounds a given count; the parameter file's text must be a whole number.
    const std::optional<double> count = v.integer ? ParseNumber(values[d]) : std::nullopt;
    // A list may hold a count such as 100.4, which was accepted as a number; its text is replaced
    // by the rounded one.
    if (count) in.Text(*v.box) = ShortestText(RoundHalfEven(*count));
  }
  return in;
}

}  // namespace

// The words used on the command line and in sweep.toml.
const char* StepKey(StepChoice step) {
  return step == StepChoice::Auto ? "auto" : step == StepChoice::Proposal ? "proposal" : "file";
}

// Compares with StepKey's own words, so reading cannot drift from writing. The case of the letters
// counts.
std::optional<StepChoice> StepNamed(std::string_view key) {
  for (StepChoice s : {StepChoice::File, StepChoice::Proposal, StepChoice::Auto}) {
    if (key == StepKey(s)) return s;
  }
  return std::nullopt;
}

// A varied DeltaT forces the step of the file, as CheckPlan refuses any other choice with it.
// Otherwise the automatic step is chosen just when a Herschel-Bulkley case may run with the
// implicit scheme.
StepChoice DefaultStep(const SweepPlan& plan) {
  for (const Vary& v : plan.vary) {
    if (v.box == Box::txtDeltaT) return StepChoice::File;
  }
  const bool implicit = MayRunHerschelBulkley(plan) &&
                        CaseScheme(plan, Rheology::HerschelBulkley) == SchemeVariant::Implicit;
  return implicit ? StepChoice::Auto : StepChoice::File;
}

// Nothing means that the case keeps its own DeltaT. A result can still lack a text and carry the
// reason instead, so callers test `text` before they use it.
std::optional<TimeStepProposal> CaseStep(const SweepPlan& plan,
                                         const std::vector<std::string>& values) {
  if (plan.step == StepChoice::File) return std::nullopt;
  const InputTexts in = VariedTexts(plan, values);
  // Uses the case's own length, node count, viscosity and rheology, so cases of one sweep may get
  // different steps.
  return ProposeStepFor(in.InitLen, in.Nodes, in.ArtVisc, CaseScheme(plan, in.rheology),
                        plan.step == StepChoice::Auto);
}

namespace {

// Percent in ten-thousandths, so that the selection is exact.
constexpr double kCheckStepParts = 1e4;

}  // namespace

// An empty text is the option without a value and means 100 percent. Otherwise a percent sign is
// required, and the number must lie above 0 and at most at 100.
std::optional<double> ParseCheckStep(const std::string& text) {
  if (text.empty()) return 100;
  if (text.back() != '%') return std::nullopt;
  const std::optional<double> p = ParseNumber(text.substr(0, text.size() - 1));
  if (!p || !(*p > 0 && *p <= 100)) return std::nullopt;
  // At least one part in ten thousand, so that case 1 is always checked: a share below it would
  // check nothing.
  const double parts = *p * kCheckStepParts;
  // "2.5%" is 25000 parts and passes; "0.00005%" is half a part and does not. The small margin is
  // there because a decimal such as 0.07 times 10000 need not come out as an exact whole number.
  if (std::round(parts) < 1 || std::fabs(parts - std::round(parts)) > 1e-6) return std::nullopt;
  return *p;
}

// An empty text asks for a run until rest without a ceiling; a ceiling that is given must be a
// usable number, or nothing is returned.
std::optional<UntilRest> ParseUntilRest(const std::string& text) {
  UntilRest rest{true, std::nullopt};
  if (text.empty()) return rest;
  rest.ceiling = ParseNumber(text);
  if (!rest.ceiling || !RestCeilingUsable(*rest.ceiling)) return std::nullopt;
  return rest;
}

// Decides from the case's number and the percent alone, so the same cases are checked whatever
// order they run in and also when a sweep is resumed.
bool StepChecked(const SweepPlan& plan, int number) {
  if (!(plan.checkStepPercent > 0) || number < 1) return false;
  const auto parts =
      static_cast<std::int64_t>(std::llround(plan.checkStepPercent * kCheckStepParts));
  const std::int64_t whole = static_cast<std::int64_t>(100 * kCheckStepParts);
  // Rounds k times the share up, in whole numbers. At 25 percent k = 1 to 4 give 1 and k = 5 gives
  // 2; the value rises at cases 1, 5 and 9, and these are checked.
  const auto ceilOf = [&](std::int64_t k) { return (k * parts + whole - 1) / whole; };
  return ceilOf(number) > ceilOf(number - 1);
}

// The texts of the case as it will run, with the chosen step in place of DeltaT. When a step was
// asked for but none could be proposed, DeltaT stays as it was; CaseInputs is where that becomes a
// fault.
InputTexts CaseTexts(const SweepPlan& plan, const std::vector<std::string>& values) {
  InputTexts in = VariedTexts(plan, values);
  if (const std::optional<TimeStepProposal> step = CaseStep(plan, values); step && step->text)
    in.DeltaT = *step->text;
  return in;
}

// The varied rheology if the case has one, else the base's.
Rheology CaseRheology(const SweepPlan& plan, const std::vector<std::string>& values) {
  for (std::size_t d = 0; d < plan.vary.size() && d < values.size(); ++d) {
    if (!plan.vary[d].IsRheology()) continue;
    if (const auto rh = RheologyNamed(values[d])) return *rh;
  }
  return plan.base.rheology;
}

// The base counts even when the rheology is varied over others, so the answer can be yes for a
// sweep whose cases all run another one.
bool MayRunHerschelBulkley(const SweepPlan& plan) {
  if (plan.base.rheology == Rheology::HerschelBulkley) return true;
  for (const Vary& v : plan.vary) {
    if (!v.IsRheology()) continue;
    for (const std::string& value : v.list) {
      if (RheologyNamed(value) == Rheology::HerschelBulkley) return true;
    }
  }
  return false;
}

// A rheology without an implicit preparation runs the classic scheme, whatever the plan asks for.
SchemeVariant CaseScheme(const SweepPlan& plan, Rheology rheology) {
  return RheologyOf(rheology).prepareImplicit ? plan.scheme : SchemeVariant::Classic;
}

// Builds the inputs of one run, or the fault that stops it. Numbers are passed beside the base's
// texts through `given`, whose entries stand for the varied boxes, while the chosen step goes in
// as a text. A bad value becomes a fault of this case and does not end the sweep.
std::variant<RunInputs, ValidationFault> CaseInputs(const SweepPlan& plan,
                                                    const std::vector<std::string>& values) {
  InputTexts in = plan.base;
  BoxNumbers given;
  PhysicsOptions physics = plan.physics;
  for (std::size_t d = 0; d < plan.vary.size() && d < values.size(); ++d) {
    const Vary& v = plan.vary[d];
    if (!v.physics.empty()) {
      // Read as the sweep was described; the run judges the value.
      SetPhysics(physics, v.physics, values[d]);
    } else if (v.box) {
      // Values were checked as numbers when the sweep was described, or written from numbers
      // as the shortest text that reads back the same; one that is none is no case, never the
      // base's value under the case's name.
      const std::optional<double> x = ParseNumber(values[d]);
      if (!x || !std::isfinite(*x))
        return ValidationFault{"'" + values[d] + "' is not a finite number", *v.box, true};
      given[static_cast<int>(*v.box)] = x;
    } else if (const auto rh = RheologyNamed(values[d])) {
      in.rheology = *rh;
    }
  }
  const std::optional<TimeStepProposal> step = CaseStep(plan, values);
  if (step && step->text) in.DeltaT = *step->text;
  std::variant<RunInputs, ValidationFault> parsed = ParseInputs(in, false, given);
  // ParseInputs is not given the physics options, so they are attached to its result here.
  if (RunInputs* inputs = std::get_if<RunInputs>(&parsed)) inputs->physics = physics;
  // Inputs that give no proposal fail their own checks first, as a rule.
  if (step && !step->text && std::holds_alternative<RunInputs>(parsed))
    return ValidationFault{std::string("--step ") + StepKey(plan.step) + ": " + step->whyNot,
                           Box::txtDeltaT, true};
  return parsed;
}

namespace {

// The base inputs a case is built on; the sheet folder and names are the sweep's own.
const Box kBaseBoxes[] = {
    Box::txtXTail,  Box::txtInitLen, Box::txtDmax,           Box::txtBedFile,    Box::txtGammaR,
    Box::txtHBExp,  Box::txtTauY,    Box::txtRhoMud,         Box::txtArtVisc,    Box::txtNodes,
    Box::txtDeltaT, Box::txtEndTime, Box::txtWriteOutPeriod, Box::txtrhoambient,
};

// The single source of sweep.toml and of the identity. With identityOnly just what shapes the rows
// is kept; paths, version and reader's notes are left out. A key added to the identity
// unconditionally would make existing summaries look like those of another sweep, which is why
// later settings go in only when they differ from the old behaviour.
toml::table DescriptionTable(const SweepPlan& plan, bool identityOnly) {
  toml::table base;
  // The keys are the box names without their first three letters; ReadSweepToml cuts them the same
  // way.
  for (Box b : kBaseBoxes) base.insert(std::string(BoxName(b)).substr(3), plan.base.Text(b));
  base.insert("rheology", RheologyOf(plan.base.rheology).key);
  // Always named, the scheme a Herschel-Bulkley case runs with; classic for a sweep that has none,
  // which every scheme runs alike. A file of an earlier version without it means classic.
  base.insert("scheme",
              SchemeKey(MayRunHerschelBulkley(plan) ? plan.scheme : SchemeVariant::Classic));
  // A file of an earlier version without it ran each case at its own step, and keeps its identity.
  if (!identityOnly || plan.step != StepChoice::File) base.insert("step", StepKey(plan.step));
  // Part of the identity: a case run on to rest has other rows. A file without it ran to EndTime.
  if (plan.untilRest.on) {
    base.insert("until_rest", true);
    if (plan.untilRest.ceiling) base.insert("rest_ceiling_min", *plan.untilRest.ceiling);
    // Only when given, so that every earlier sweep until rest keeps its identity.
    if (plan.untilRest.tolerance)
      base.insert("rest_tolerance", RestToleranceText(*plan.untilRest.tolerance));
  }
  toml::table t;
  if (!identityOnly && !plan.paramFile.empty()) t.insert("param_file", plan.paramFile);
  // Only once some option is on, so that every earlier sweep keeps its identity.
  if (plan.physics.Any()) {
    toml::table physics;
    // Once one option is on, all are written, numbers as TOML numbers and words as strings; the
    // reader takes both forms.
    for (const char* n : kPhysicsNames) {
      if (IsNumericPhysics(n)) {
        physics.insert(n, *ParseNumber(PhysicsText(plan.physics, n)));
      } else {
        physics.insert(n, PhysicsText(plan.physics, n));
      }
    }
    t.insert("physics", std::move(physics));
  }
  // Which program wrote the file; any version may go on with it.
  if (!identityOnly) t.insert("version", ProgramVersion());
  if (!identityOnly && plan.checkStepPercent > 0)
    t.insert("check_step_percent", plan.checkStepPercent);
  t.insert("base", std::move(base));
  toml::array vary;
  for (const Vary& v : plan.vary) {
    // A posterior's inputs are left out, since their text is just a marker. On reading they come
    // back from the calibration's folder by way of the sample.
    if (!v.fromPosterior) vary.push_back(toml::table{{"name", v.name}, {"values", v.text}});
  }
  t.insert("vary", std::move(vary));
  t.insert("sample", SampleText(plan.sample));
  if (!plan.correlate.empty()) {
    toml::array pairs;
    for (const Correlation& c : plan.correlate) {
      pairs.push_back(toml::table{{"inputs", c.a + "," + c.b}, {"rho", c.rho}});
    }
    t.insert("correlate", std::move(pairs));
  }
  // What follows from the rest, for the reader: how the cases are numbered, what was redrawn.
  if (!identityOnly && plan.sample.kind == SampleKind::Saltelli) {
    t.insert("design",
             toml::table{{"kind", "saltelli"},
                         {"rows", plan.sample.count},
                         {"inputs", static_cast<int64_t>(plan.vary.size())},
                         {"matrices", "lhs"},
                         {"case_number",
                          "row * (inputs + 2) + block + 1, rows and blocks from 0; block 0 is A, "
                          "1 is B, 2 + i is AB_i (A with varied input i from B)"}});
  }
  // Draws the whole sample again just to record how often each distribution had to be redrawn.
  if (!identityOnly && plan.sample.kind != SampleKind::Grid && HasDistribution(plan)) {
    const Drawing drawing = DrawCases(plan);
    toml::table redraws;
    for (std::size_t d = 0; d < plan.vary.size(); ++d) {
      if (plan.vary[d].dist) redraws.insert(plan.vary[d].name, drawing.redraws[d]);
    }
    t.insert("redraws", std::move(redraws));
  }
  // Targets rank a grid's rows but choose a search's cases; a profile also fills a column.
  const bool profile = plan.targets.profile.has_value();
  const bool sigma = plan.targets.anySigma();
  // For the identity of a grid or a plain sample, targets without uncertainties are left out: new
  // ones can be tried on existing rows without making it another sweep.
  if (plan.search.on || !identityOnly || profile || sigma) {
    toml::table cal;
    for (const TargetMeasure& m : kTargetMeasures) {
      if (!(plan.targets.*m.target) || m.kind == TargetMeasure::kProfile) continue;
      // A target with an uncertainty fills the likelihood's columns: part of the identity.
      const std::optional<double>& sigma = plan.targets.*m.sigma;
      if (plan.search.on || !identityOnly || sigma) cal.insert(m.key, *(plan.targets.*m.target));
      if (sigma) cal.insert(m.sigmaKey, *sigma);
    }
    // The hash stands beside the path, so a profile edited in place is noticed when the sweep is
    // read again.
    if (profile) {
      cal.insert("target_profile", plan.targets.profilePath);
      cal.insert("target_profile_sha256", plan.targets.profileSha256);
      // A file written before the choice fitted the nodes, and keeps its identity.
      const bool nodes = plan.targets.profileThickness == Targets::Thickness::Nodes;
      if (!identityOnly || !nodes) cal.insert("profile_thickness", nodes ? "node" : "cell_mean");
    }
    // The tolerance is the uncertainty of a target given without one.
    if (plan.search.on || !identityOnly || sigma)
      cal.insert("tolerance_percent", plan.targets.tolerance);
    // Search settings belong to the identity as well, because the budget and the coarse round
    // decide which cases are run.
    if (plan.search.on) {
      cal.insert("search", true);
      cal.insert("budget", plan.search.budget);
      cal.insert("coarse", plan.search.coarse);
      if (plan.search.resolution) cal.insert("resolution", *plan.search.resolution);
    }
    t.insert("calibration", std::move(cal));
  }
  if (!identityOnly && !plan.at.empty())
    t.insert("hazard", toml::table{{"at", LocationsText(plan.at)}});
  InsertPosteriorTables(t, plan, identityOnly);
  return t;
}

}  // namespace

// The full description, headed by lines that TOML reads as comments, so ReadSweepToml takes the
// text as it stands.
std::string SweepToml(const SweepPlan& plan) {
  std::ostringstream s;
  s << "# dorv-sweep: the description of this folder's sweep. Run it again, or go on with it, by\n"
       "#   dorv-sweep --sweep sweep.toml --out-dir <this folder>\n\n";
  s << DescriptionTable(plan, false) << "\n";
  return s.str();
}

// The text that tells two sweeps apart. A TOML table keeps its keys sorted, so the order of the
// insertions above does not affect it.
std::string Identity(const SweepPlan& plan) {
  std::ostringstream s;
  s << DescriptionTable(plan, true);
  return s.str();
}

namespace {

constexpr std::string_view kRecordLine = "# dorv-sweep: the sweep of the summary's rows, sweep ";

// A value as messages show it. Strings are quoted, so the text '1' and the number 1 look
// different.
std::string Shown(const toml::node* node) {
  if (!node) return "nothing";
  std::ostringstream s;
  if (const auto* text = node->as_string()) {
    s << "'" << text->get() << "'";
  } else {
    node->visit([&](const auto& n) { s << n; });
  }
  return s.str();
}

// The differences of two descriptions key by key, [[vary]] and [[correlate]] entry by entry.
void Differences(const toml::node* was, const toml::node* now, const std::string& key,
                 std::vector<std::string>& changes) {
  // A table or an array on one side only is named key by key, as one on both sides is.
  const toml::table* a = was ? was->as_table() : nullptr;
  const toml::table* b = now ? now->as_table() : nullptr;
  // Goes inside when both sides are tables, or one is and the other is absent. A table facing a
  // plain value falls through to the comparison at the end and is shown as one change.
  if ((a || b) && (a || !was) && (b || !now)) {
    // The recorded side's keys come first, then those that only the present side has, so each key
    // is visited once.
    std::vector<std::string> keys;
    if (a) {
      for (const auto& [k, v] : *a) keys.emplace_back(k.str());
    }
    if (b) {
      for (const auto& [k, v] : *b) {
        if (!a || !a->contains(k.str())) keys.emplace_back(k.str());
      }
    }
    for (const std::string& k : keys)
      Differences(a ? a->get(k) : nullptr, b ? b->get(k) : nullptr, key.empty() ? k : key + "." + k,
                  changes);
    return;
  }
  const toml::array* x = was ? was->as_array() : nullptr;
  const toml::array* y = now ? now->as_array() : nullptr;
  if ((x || y) && (x || !was) && (y || !now)) {
    // Entries are matched by place, counted from 1 as in "vary[2].values". One entry put in front
    // therefore shows as a change in each that follows.
    const std::size_t n = std::max(x ? x->size() : 0, y ? y->size() : 0);
    for (std::size_t i = 0; i < n; ++i)
      Differences(x ? x->get(i) : nullptr, y ? y->get(i) : nullptr,
                  key + "[" + std::to_string(i + 1) + "]", changes);
    return;
  }
  // The type is compared as well, so a value that changed from a whole number to a float counts as
  // a difference.
  const bool same = was && now && was->type() == now->type() && Shown(was) == Shown(now);
  if (!same) changes.push_back(key + ": " + Shown(was) + " for the rows, " + Shown(now) + " now");
}

}  // namespace

// The hash goes on a line that begins with #, a comment in TOML, so the record as a whole can be
// parsed again.
std::string IdentityRecord(const SweepPlan& plan) {
  const std::string identity = Identity(plan);
  return std::string(kRecordLine) + Sha256(identity) + "\n" + identity + "\n";
}

// Compares a stored record with the plan as it is now. An empty list means the rows belong to this
// plan; no list means that the record could not be read, with the reason in `error`.
std::optional<std::vector<std::string>> IdentityChanges(std::string_view record,
                                                        const SweepPlan& plan, std::string& error) {
  if (record.substr(0, kRecordLine.size()) != kRecordLine) {
    error = "it does not begin with the line '" + std::string(kRecordLine) + "...'";
    return std::nullopt;
  }
  toml::table was;
  try {
    was = toml::parse(record);
  } catch (const toml::parse_error& e) {
    error = "line " + std::to_string(e.source().begin.line) + ": " + std::string(e.description());
    return std::nullopt;
  }
  // Built with identityOnly, as the record was; the full description would report its notes as
  // differences.
  const toml::table now = DescriptionTable(plan, true);
  std::vector<std::string> changes;
  Differences(&was, &now, "", changes);
  return changes;
}

namespace {

// Far above any description, a list of a million values included.
constexpr std::size_t kMaxSweepFileBytes = std::size_t{64} << 20;

// The key of a text holding a NUL character, which no input text or file name can: a path would
// be cut short at it. Empty when there is none.
std::string KeyWithNul(const toml::node& node, const std::string& key) {
  // Walks tables and arrays depth first and names the first text found by its path, such as
  // "vary[2].name".
  if (const auto* text = node.as_string())
    return text->get().find('\0') == std::string::npos ? std::string() : key;
  if (const auto* table = node.as_table()) {
    for (const auto& [k, v] : *table) {
      const std::string inner =
          key.empty() ? std::string(k.str()) : key + "." + std::string(k.str());
      if (std::string found = KeyWithNul(v, inner); !found.empty()) return found;
    }
  } else if (const auto* array = node.as_array()) {
    for (std::size_t i = 0; i < array->size(); ++i) {
      const std::string inner = key + "[" + std::to_string(i + 1) + "]";
      if (std::string found = KeyWithNul(*array->get(i), inner); !found.empty()) return found;
    }
  }
  return {};
}

}  // namespace

namespace {

// Reads and parses sweep.toml at `path`, bounded; false with why in `error`.
bool ParseSweepFile(const std::string& path, toml::table& t, std::string& error) {
  std::string bytes;
  // Each way of failing gets its own message; the size limit of 64 MiB holds before anything is
  // parsed.
  switch (ReadRegularFile(path, bytes, kMaxSweepFileBytes)) {
    case RegularRead::kRead: break;
    case RegularRead::kCannotRead:
      error = path + ": cannot be read (no such file, or no permission)";
      return false;
    case RegularRead::kFolder:
    case RegularRead::kNotRegular:
      error =
          path + ": it is not a regular file (a folder, a device or a FIFO), so not a sweep file";
      return false;
    case RegularRead::kTooLarge:
      error = path + ": larger than " + std::to_string(kMaxSweepFileBytes >> 20) +
              " MiB, so not a sweep file";
      return false;
  }
  try {
    // Faults of the syntax are told as PATH:LINE, the form in which editors and compilers name a
    // place.
    t = toml::parse(bytes, path);
  } catch (const toml::parse_error& e) {
    std::ostringstream s;
    s << path << ":" << e.source().begin.line << ": " << e.description();
    error = s.str();
    return false;
  }
  return true;
}

// The [calibration] table into the plan's targets and search, as sweep.toml records them; empty
// on success, else what is wrong with it.
std::string ReadCalibration(const toml::table& t, SweepPlan& plan) {
  // Without the table the plan keeps its defaults. A profile is read before the numeric targets,
  // and a fault may leave the plan partly filled, so the caller must discard it.
  if (const toml::table* cal = t["calibration"].as_table()) {
    for (const auto& [key, value] : *cal) {
      const std::string_view k = key.str();
      // Only keys that begin with "target_" are held against the known ones: a misspelt target
      // would otherwise be passed over and the fit would run without it.
      if (k.rfind("target_", 0) != 0) continue;
      const bool known =
          k == "target_profile_sha256" ||
          std::any_of(std::begin(kTargetMeasures), std::end(kTargetMeasures),
                      [&](const TargetMeasure& m) {
                        // A profile has no key for a single uncertainty, so its sigmaKey is not
                        // accepted.
                        return k == m.key || (k == m.sigmaKey && m.kind != TargetMeasure::kProfile);
                      });
      if (!known) {
        std::string keys;
        for (const TargetMeasure& m : kTargetMeasures) {
          if (!keys.empty()) keys += ", ";
          keys += m.key;
        }
        return std::string("[calibration] " + std::string(k) +
                           ": no such measure to fit (the targets are " + keys + ")");
      }
    }
    if ((*cal)["target_profile"]) {
      const auto file = (*cal)["target_profile"].value<std::string>();
      const auto sha = (*cal)["target_profile_sha256"].value<std::string>();
      if (!file || !sha)
        return std::string(
            "[calibration] target_profile is the file of a profile, with its "
            "target_profile_sha256");
      const std::string fault = LoadProfile(plan.targets, *file);
      if (!fault.empty()) return std::string(fault);
      // Fitting a profile that has changed would mix rows of two different observations.
      if (plan.targets.profileSha256 != *sha)
        return std::string("[calibration] target_profile " + *file +
                           " is not the file this sweep fitted: its SHA-256 has changed");
      // Missing: a sweep that fitted the nodes before the choice was recorded.
      const auto given = (*cal)["profile_thickness"].value<std::string>();
      const std::string word = given.value_or("node");
      // Tells a key that is absent, which means "node", from one that is there but is no text.
      if (((*cal)["profile_thickness"] && !given) || (word != "node" && word != "cell_mean"))
        return std::string("[calibration] profile_thickness is 'cell_mean' or 'node'");
      plan.targets.profileThickness =
          word == "node" ? Targets::Thickness::Nodes : Targets::Thickness::CellMeans;
    }
    for (const TargetMeasure& m : kTargetMeasures) {
      if (m.kind == TargetMeasure::kProfile) continue;
      plan.targets.*m.target = (*cal)[m.key].value<double>();
      // value() is empty both for a missing key and for one of the wrong type; asking for the key
      // itself separates the two.
      if ((*cal)[m.key] && !(plan.targets.*m.target))
        return std::string(std::string("[calibration] ") + m.key + " is a number");
      plan.targets.*m.sigma = (*cal)[m.sigmaKey].value<double>();
      if ((*cal)[m.sigmaKey] && !(plan.targets.*m.sigma))
        return std::string(std::string("[calibration] ") + m.sigmaKey + " is a number");
      // An uncertainty alone has nothing to belong to and would otherwise go unnoticed.
      if (plan.targets.*m.sigma && !(plan.targets.*m.target))
        return std::string(std::string("[calibration] ") + m.sigmaKey + " is the uncertainty of " +
                           m.key + ", which is not there");
    }
    // A key of the wrong kind or beyond its bounds is refused, not taken for its default.
    if (const toml::node_view<const toml::node> tol = (*cal)["tolerance_percent"]) {
      const std::optional<double> v = tol.value<double>();
      if (!v || !(*v > 0) || !std::isfinite(*v))
        return std::string("[calibration] tolerance_percent is a percent above zero");
      plan.targets.tolerance = *v;
    }
    if (const toml::node_view<const toml::node> on = (*cal)["search"]) {
      if (!on.is_boolean()) return std::string("[calibration] search is true or false");
      plan.search.on = on.value_or(false);
    }
    // Leaves `into` at its default when the key is missing. A float is refused even if it is
    // whole, and the bounds are checked in 64 bits, so the cast to int cannot overflow.
    const auto whole = [&](const char* key, std::int64_t lo, std::int64_t hi, int& into) {
      const toml::node_view<const toml::node> n = (*cal)[key];
      if (!n) return true;
      const std::optional<std::int64_t> v = n.is_integer() ? n.value<std::int64_t>() : std::nullopt;
      if (!v || *v < lo || *v > hi) return false;
      into = static_cast<int>(*v);
      return true;
    };
    if (!whole("budget", 2, kMaxCases, plan.search.budget))
      return std::string("[calibration] budget is a whole number of runs from 2 to " +
                         std::to_string(kMaxCases));
    // A coarse round needs two cases at least, the two ends of a range.
    if (!whole("coarse", 2, kMaxCases, plan.search.coarse))
      return std::string("[calibration] coarse is a whole number of cases from 2 to " +
                         std::to_string(kMaxCases));
    if (const toml::node_view<const toml::node> r = (*cal)["resolution"]) {
      plan.search.resolution = r.value<double>();
      // Covers a value that is no number, a NaN, zero and infinity.
      if (!plan.search.resolution || !(*plan.search.resolution > 0) ||
          !std::isfinite(*plan.search.resolution))
        return std::string("[calibration] resolution is a step above zero");
    }
  }
  return {};
}

}  // namespace

// Translates an option into the key that sets it in sweep.toml, so that checks written for the
// command line can name the file instead. An option without such a key, the profile's among them,
// comes back as it is.
std::string CalibrationKeyed(const std::string& path, std::string_view option) {
  const auto fromFile = [&](std::string_view key) {
    return path + ": [calibration] " + std::string(key);
  };
  if (option == "--resolution") return fromFile("resolution");
  if (option == "--tolerance") return fromFile("tolerance_percent");
  for (const TargetMeasure& m : kTargetMeasures) {
    if (option == m.option && m.kind != TargetMeasure::kProfile) return fromFile(m.key);
  }
  return std::string(option);
}

// Reads sweep.toml into a plan; nothing is returned on a fault, with `error` starting with the
// path. The order of the steps carries meaning: the base comes before the targets, which need the
// tail's start, and the varied inputs and the sample come before the posterior, which is compared
// with them and adds its own inputs. CheckPlan is not run here; that is up to the caller.
std::optional<SweepPlan> ReadSweepToml(const std::string& path, std::string& error,
                                       SweepRead read) {
  toml::table t;
  if (!ParseSweepFile(path, t, error)) return std::nullopt;
  SweepPlan plan;
  const auto fail = [&](const std::string& what) {
    error = path + ": " + what;
    return std::nullopt;
  };
  if (const std::string key = KeyWithNul(t, ""); !key.empty())
    return fail(key + " holds a NUL character, which no input or file name can");
  if (const auto p = t["param_file"].value<std::string>()) plan.paramFile = *p;
  if (const auto check = t["check_step_percent"].value<double>()) {
    // Goes through the option's own parser, so the file allows the same range and decimals as the
    // command line.
    if (!ParseCheckStep(ShortestText(*check) + "%"))
      return fail("check_step_percent is a percent from 0.0001 to 100, four decimals at most");
    plan.checkStepPercent = *check;
  }
  // What is ranked needs no base case but what a target is measured from (XTail).
  const bool whole = read == SweepRead::Run;
  const toml::table empty;
  const toml::table* base = t["base"].as_table();
  if (!base && whole) return fail("no [base] table");
  // An empty table stands for a missing [base] when only ranking is asked, so the lookups below
  // find nothing and the defaults stay.
  if (!base) base = &empty;
  for (Box b : kBaseBoxes) {
    const std::string key = std::string(BoxName(b)).substr(3);
    const auto v = (*base)[key].value<std::string>();
    if (!v && whole) return fail("[base] has no text '" + key + "'");
    if (v) plan.base.Text(b) = *v;
  }
  const auto rh = (*base)["rheology"].value<std::string>();
  // A run must name its rheology; for ranking it may be absent, but a wrong name is refused in
  // both.
  if ((rh || whole) && (!rh || !RheologyNamed(*rh)))
    return fail("[base] rheology is \"hb\" or \"bilinear\"");
  if (rh) plan.base.rheology = *RheologyNamed(*rh);
  if (const auto scheme = (*base)["scheme"].value<std::string>()) {
    if (!SchemeNamed(*scheme)) return fail("[base] scheme is \"classic\" or \"implicit\"");
    plan.scheme = *SchemeNamed(*scheme);
  }
  if (const auto step = (*base)["step"].value<std::string>()) {
    if (!StepNamed(*step)) return fail("[base] step is \"auto\", \"proposal\" or \"file\"");
    plan.step = *StepNamed(*step);
  }
  // Tested before value_or, which would quietly turn a value of the wrong kind into false.
  if ((*base)["until_rest"] && !(*base)["until_rest"].value<bool>())
    return fail("[base] until_rest is true or false");
  plan.untilRest.on = (*base)["until_rest"].value_or(false);
  if ((*base)["rest_ceiling_min"]) {
    const auto ceiling = (*base)["rest_ceiling_min"].value<double>();
    // A ceiling has no meaning without until_rest, so the two must come together.
    if (!plan.untilRest.on || !ceiling || !RestCeilingUsable(*ceiling))
      return fail("[base] rest_ceiling_min is a number of minutes above zero, with until_rest");
    plan.untilRest.ceiling = *ceiling;
  }
  if ((*base)["rest_tolerance"]) {
    const auto text = (*base)["rest_tolerance"].value<std::string>();
    const std::optional<RestTolerance> tolerance =
        text ? ParseRestTolerance(*text) : std::optional<RestTolerance>();
    if (!plan.untilRest.on || !tolerance)
      return fail(
          "[base] rest_tolerance is P% of the runout or a length in metres, above zero, with "
          "until_rest");
    plan.untilRest.tolerance = *tolerance;
  }
  if (const toml::node* physics = t.get("physics")) {
    const toml::table* table = physics->as_table();
    if (!table) return fail("[physics] is a table of the physics options");
    for (const auto& [key, value] : *table) {
      const std::string name(key.str());
      std::string text;
      // Brings a word or a number to the text form that SetPhysics takes from the command line;
      // anything else reaches it as an empty text.
      if (const auto word = value.value_exact<std::string>()) {
        text = *word;
      } else if (const auto number = value.value<double>()) {
        text = ShortestText(*number);
      }
      if (const std::string why = SetPhysics(plan.physics, name, text); !why.empty())
        return fail("[physics] " + why);
    }
  }
  const toml::array* vary = t["vary"].as_array();
  if (!vary) return fail("no [[vary]] entries");
  for (const toml::node& n : *vary) {
    const toml::table* v = n.as_table();
    const auto name = v ? (*v)["name"].value<std::string>() : std::nullopt;
    const auto values = v ? (*v)["values"].value<std::string>() : std::nullopt;
    if (!name || !values) return fail("each [[vary]] has a name and values");
    std::string why;
    // The entry is put back into the NAME=VALUES form, so file and command line share one parser
    // and its checks.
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
  if (const toml::array* pairs = t["correlate"].as_array()) {
    for (const toml::node& n : *pairs) {
      const toml::table* c = n.as_table();
      const auto inputs = c ? (*c)["inputs"].value<std::string>() : std::nullopt;
      const auto rho = c ? (*c)["rho"].value<double>() : std::nullopt;
      if (!inputs || !rho) return fail("each [[correlate]] has inputs ('A,B') and a rho");
      std::string why;
      // Rebuilt as A,B=RHO for the same reason, with the number as its shortest text.
      auto parsed = ParseCorrelation(*inputs + "=" + ShortestText(*rho), why);
      if (!parsed) return fail(why);
      plan.correlate.push_back(std::move(*parsed));
    }
  }
  if (const toml::node* at = t["hazard"]["at"].node()) {
    const auto text = at->value<std::string>();
    const std::string why = text ? ParseLocations(*text, plan.at) : "it is not a text";
    if (!why.empty()) return fail("[hazard] at: " + why);
  }
  // A location target's tolerance is a percent of the travel from here. When ranking without a
  // base XTail the start is taken as 0.
  plan.targets.tailStart = ParseNumber(plan.base.XTail).value_or(0);
  if (std::string fault = ReadCalibration(t, plan); !fault.empty()) return fail(fault);
  if (std::string fault = ReadPosteriorTable(t, plan); !fault.empty()) return fail(fault);
  // Comes last because the count depends on the sample and on the inputs read before it.
  if (const std::string many = CaseCountFault(plan); !many.empty()) return fail(many);
  return plan;
}

// Reads a sweep for ranking its rows and checks it, with messages that name the file's keys. The
// tolerance is passed as not given, since the file records one even when no target was set.
std::optional<SweepPlan> ReadSweepCalibration(const std::string& path, std::string& error) {
  std::optional<SweepPlan> plan = ReadSweepToml(path, error, SweepRead::Rank);
  if (!plan) return std::nullopt;
  const auto named = [&](std::string_view option) { return CalibrationKeyed(path, option); };
  if (std::string fault = CheckPlan(*plan, false, named); !fault.empty()) {
    error = std::move(fault);
    return std::nullopt;
  }
  return plan;
}

}  // namespace dorv::study
