/*
 * Turns a finished calibration into a sample: its weighted members become cases of a new sweep.
 * ParsePosteriorSample splits the option's text, then AddPosteriorInputs opens the folder, checks
 * that it fits the plan and hangs the members on the sample, and DrawPosteriorCases picks from
 * them. That order is needed, since a draw without members ends in a fault. The two later steps
 * share one rule: the posterior's inputs stand in plan.vary in the order of the members' columns.
 */
#include "study/PosteriorSample.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <random>

#include "formats/FileOps.h"
#include "formats/Numbers.h"
#include "formats/Provenance.h"
#include "results/CsvFields.h"
#include "study/Posterior.h"
#include "study/PosteriorFiles.h"

namespace dorv::study {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "posterior:";
constexpr const char* kPosteriorFile = kPosteriorCsv;
// 256 MiB; a larger posterior.csv is refused like one that cannot be read.
constexpr std::size_t kMaxPosteriorBytes = std::size_t{256} << 20;

// The text must be digits to its end: an empty one, a sign, a trailing letter or a number past 64
// bits gives nothing.
std::optional<std::uint64_t> Whole(std::string_view text) {
  std::uint64_t n = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return n;
}

// Dots are folded in the text of the path, without following symbolic links; when no absolute path
// can be formed, the path stays as given.
std::string Normalised(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

}  // namespace

bool IsPosteriorSample(std::string_view text) { return text.rfind(kPrefix, 0) == 0; }

std::optional<Sample> ParsePosteriorSample(const std::string& text, std::string& error) {
  const auto fail = [&] {
    error = "'" + text +
            "': a posterior sample is posterior:DIR:N[:SEED], DIR the folder of a "
            "calibration (dorv-sweep --calibrate)";
    return std::nullopt;
  };
  // Cuts the prefix off unseen, so the caller must have asked IsPosteriorSample first.
  std::string rest = text.substr(kPrefix.size());
  // From the right: N, or N and a seed; the folder is what comes before.
  std::size_t colon = rest.rfind(':');
  if (colon == std::string::npos) return fail();
  std::optional<std::uint64_t> last = Whole(std::string_view(rest).substr(colon + 1));
  if (!last) return fail();
  Sample s;
  s.kind = SampleKind::Posterior;
  std::string head = rest.substr(0, colon);
  const std::size_t before = head.rfind(':');
  // Two numbers at the end are N and the seed: "cal:200:7" gives 200 cases of "cal" with seed 7,
  // while in "cal:200" what precedes the number has no colon, so 200 is N and the seed keeps its
  // default.
  const std::optional<std::uint64_t> count =
      before == std::string::npos ? std::nullopt : Whole(std::string_view(head).substr(before + 1));
  if (count) {
    s.seed = *last;
    last = count;
    head.resize(before);
  }
  if (head.empty() || *last > static_cast<std::uint64_t>(kMaxCases)) return fail();
  if (*last < 1) {
    error = "'" + text + "': a sample needs at least one case";
    return std::nullopt;
  }
  s.count = static_cast<int>(*last);
  s.posterior = head;
  return s;
}

// The seed is written even when it was left to its default, so a folder whose own name ends in a
// colon and a number is still split off rightly when the text is read back.
std::string PosteriorSampleText(const Sample& s) {
  return std::string(kPrefix) + s.posterior + ":" + std::to_string(s.count) + ":" +
         std::to_string(s.seed);
}

// The plan's varied inputs grow only after the last check has passed; the sample's folder is
// already made absolute when a check fails.
std::string AddPosteriorInputs(SweepPlan& plan, const std::string& option) {
  Sample& sample = plan.sample;
  sample.posterior = Normalised(sample.posterior);
  const std::string dir = sample.posterior;
  const std::string where = option + ": '" + dir + "'";
  const std::string toml = JoinPath(dir, "sweep.toml");
  if (!IsRegularFile(toml))
    return where +
           " holds no sweep.toml; give the folder of a calibration (dorv-sweep --calibrate)";
  std::string why;
  const std::optional<SweepPlan> cal = ReadSweepToml(toml, why, SweepRead::Rank);
  if (!cal) return where + " holds no calibration that can be read: " + why;
  if (!cal->posterior.on)
    return where +
           " holds a sweep that is no calibration (its sweep.toml has no [posterior]); "
           "give the folder of a dorv-sweep --calibrate";
  // The same bed, whatever its path: a posterior of another slope says nothing of this one. A bed
  // of ours that cannot be read is told as every sweep tells it, before any case runs.
  const std::optional<std::string> ours = FileSha256(plan.base.BedFile);
  const std::optional<std::string> theirs = FileSha256(cal->base.BedFile);
  const bool sameBed =
      !ours ||
      (theirs ? *ours == *theirs : Normalised(plan.base.BedFile) == Normalised(cal->base.BedFile));
  if (!sameBed)
    return where + " is the calibration of another bed (" + cal->base.BedFile + ", not " +
           plan.base.BedFile + ")";
  for (const Vary& v : plan.vary) {
    for (const Vary& c : cal->vary) {
      if (!v.fromPosterior && v.SameInput(c))
        return option + ": '" + v.name + "' is an input of the posterior in '" + dir +
               "'; vary only the others anew";
    }
  }
  const std::string path = JoinPath(dir, kPosteriorFile);
  std::string bytes;
  if (ReadRegularFile(path, bytes, kMaxPosteriorBytes) != RegularRead::kRead)
    return where + " holds no " + kPosteriorFile +
           " that can be read: its calibration has not ended; go on with it first";
  auto members = std::make_shared<PosteriorMembers>();
  std::vector<std::string> expected;
  for (const Vary& c : cal->vary) expected.push_back(c.name);
  if (std::string fault = ParsePosteriorCsv(bytes, path, &expected, *members); !fault.empty())
    return option + ": " + fault;
  members->sha256 = FileSha256(path).value_or("");
  // Name, box and physics option stay, so a case can place the value; range, distribution and list
  // go, so nothing samples these inputs on its own.
  for (const Vary& c : cal->vary) {
    Vary v = c;
    v.fromPosterior = true;
    v.text = "posterior";
    v.range = false;
    v.dist.reset();
    v.list.clear();
    plan.vary.push_back(std::move(v));
  }
  sample.members = std::move(members);
  return {};
}

Drawing DrawPosteriorCases(const SweepPlan& plan) {
  Drawing drawing;
  const std::size_t dims = plan.vary.size();
  drawing.redraws.assign(dims, 0);
  const PosteriorMembers* members = plan.sample.members.get();
  if (!members || members->weights.empty()) {
    drawing.fault = "the posterior of '" + plan.sample.posterior + "' was not read";
    return drawing;
  }
  // The inputs varied anew, as a random sample of the same seed draws them.
  SweepPlan fresh = plan;
  fresh.vary.clear();
  std::vector<std::size_t> freshAt, memberAt;
  for (std::size_t d = 0; d < dims; ++d) {
    if (plan.vary[d].fromPosterior) {
      memberAt.push_back(d);
    } else {
      freshAt.push_back(d);
      fresh.vary.push_back(plan.vary[d]);
    }
  }
  // As a Random sample, the copy cannot lead DrawCases back into this function.
  fresh.sample = Sample();
  fresh.sample.kind = SampleKind::Random;
  fresh.sample.count = plan.sample.count;
  fresh.sample.seed = plan.sample.seed;
  Drawing anew;
  if (!fresh.vary.empty()) {
    anew = DrawCases(fresh);
    if (!anew.fault.empty()) {
      drawing.fault = anew.fault;
      return drawing;
    }
    for (std::size_t k = 0; k < freshAt.size(); ++k) drawing.redraws[freshAt[k]] = anew.redraws[k];
  }
  // The members by weight, from a stream of their own.
  std::vector<double> cumulative;
  double sum = 0;
  for (double w : members->weights) cumulative.push_back(sum += w);
  std::mt19937_64 rng(plan.sample.seed ^ 0x9e3779b97f4a7c15ULL);
  for (int k = 0; k < plan.sample.count; ++k) {
    const double u = UnitFromBits(rng()) * sum;
    // The first member whose running sum exceeds u: weights 0.5, 0, 0.5 give sums 0.5, 0.5, 1, so
    // u = 0.3 takes the first and u = 0.5 the third, past the weightless one.
    std::size_t m = static_cast<std::size_t>(
        std::upper_bound(cumulative.begin(), cumulative.end(), u) - cumulative.begin());
    // Rounding may bring u up to the sum, which lands past the end; the index is held at the last
    // member and then steps back over those of zero weight.
    m = std::min(m, cumulative.size() - 1);
    while (m > 0 && members->weights[m] == 0) --m;
    Case c;
    c.number = k + 1;
    c.values.resize(dims);
    for (std::size_t j = 0; j < freshAt.size(); ++j)
      c.values[freshAt[j]] = anew.cases[static_cast<std::size_t>(k)].values[j];
    for (std::size_t j = 0; j < memberAt.size(); ++j) c.values[memberAt[j]] = members->values[m][j];
    drawing.cases.push_back(std::move(c));
  }
  return drawing;
}

}  // namespace dorv::study
