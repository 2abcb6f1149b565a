/*
 * Reads a calibration's folder back into memory, and picks the rate at which a flow curve is known
 * best. ReadPosteriorFolder reads the members first through ParsePosteriorCsv, then the smaller
 * tables through ReadCsv, Header and Numbers, and last the opening lines of the text report.
 * Faults travel as text, empty for none, and the first one ends the reading, leaving the result
 * partly filled. The headers expected here must match those ReportPosterior writes.
 */
#include "study/PosteriorFiles.h"

#include <cmath>
#include <limits>

#include "formats/FileOps.h"
#include "formats/Numbers.h"
#include "results/CsvFields.h"
#include "stats/Smc.h"

namespace dorv::study {

namespace {

// 256 MiB, the limit given to each read, since a file is held in memory whole.
constexpr std::size_t kMaxPosteriorBytes = std::size_t{256} << 20;

// The lines of a file split into fields, blank lines skipped; each with its line number.
struct CsvLine {
  std::size_t number = 0;
  std::vector<std::string> fields;
};

// Appends to `lines` without clearing it, so a caller that uses the vector again must empty it
// first.
std::string ReadCsv(const std::string& path, std::vector<CsvLine>& lines) {
  std::string bytes;
  if (ReadRegularFile(path, bytes, kMaxPosteriorBytes) != RegularRead::kRead)
    return path + ": cannot be read";
  std::size_t start = 0, number = 0;
  while (start < bytes.size()) {
    std::size_t nl = bytes.find('\n', start);
    // The last line may lack its newline; it then ends with the file.
    if (nl == std::string::npos) nl = bytes.size();
    ++number;
    // Blank lines are dropped but still counted, so the numbers in messages match the file.
    if (nl > start) {
      CsvLine line{number, {}};
      if (!SplitFields(std::string_view(bytes).substr(start, nl - start), line.fields))
        return path + " line " + std::to_string(number) + ": a quote is left open";
      lines.push_back(std::move(line));
    }
    start = nl + 1;
  }
  return {};
}

// The numbers of a line after its first `texts` fields; false when one is missing or no number.
bool Numbers(const CsvLine& line, std::size_t texts, std::size_t count, std::vector<double>& out) {
  out.clear();
  // A line with too many fields is refused as well as one with too few.
  if (line.fields.size() != texts + count) return false;
  for (std::size_t k = texts; k < line.fields.size(); ++k) {
    const std::optional<double> v = FieldNumber(line.fields[k]);
    if (!v) return false;
    out.push_back(*v);
  }
  return true;
}

std::string Header(const std::vector<CsvLine>& lines, const std::string& path,
                   const std::vector<std::string>& expected) {
  if (lines.empty() || lines.front().fields != expected)
    return path + " line 1 is not the header it is written with";
  return {};
}

std::string LineFault(const std::string& path, const CsvLine& line) {
  return path + " line " + std::to_string(line.number) + " is not a row of numbers it can hold";
}

}  // namespace

// With `expected` the header must name just those inputs in that order; with null the names are
// taken from the header itself. The members' values are kept as texts, and columns after the
// weight are not looked at.
std::string ParsePosteriorCsv(const std::string& bytes, const std::string& path,
                              const std::vector<std::string>* expected, PosteriorMembers& members) {
  members = PosteriorMembers{};
  std::vector<std::string> f;
  std::size_t start = 0, line = 0, weightAt = 0;
  double total = 0;
  while (start < bytes.size()) {
    std::size_t nl = bytes.find('\n', start);
    if (nl == std::string::npos) nl = bytes.size();
    ++line;
    if (nl == start) {
      start = nl + 1;
      continue;
    }
    const bool read = SplitFields(std::string_view(bytes).substr(start, nl - start), f);
    start = nl + 1;
    const std::string at = path + " line " + std::to_string(line);
    if (line == 1) {
      // Without expected names, inputs are counted up to the "weight" column:
      // "member,case,TauY,HBExp,weight" gives 2 inputs and weightAt = 4.
      bool named = read && f.size() > 2 && f[0] == "member" && f[1] == "case";
      std::size_t inputs = 0;
      if (expected) {
        inputs = expected->size();
        named = named && f.size() > inputs + 2;
        for (std::size_t d = 0; named && d < inputs; ++d) named = f[2 + d] == (*expected)[d];
      } else {
        while (named && 2 + inputs < f.size() && f[2 + inputs] != "weight") ++inputs;
        named = named && inputs > 0;
      }
      if (!named || 2 + inputs >= f.size() || f[2 + inputs] != "weight")
        return at + " is not the header of a posterior of the calibration's inputs";
      weightAt = 2 + inputs;
      members.inputs.assign(f.begin() + 2, f.begin() + static_cast<long>(weightAt));
      continue;
    }
    // The size test comes first, as a short line has no field at weightAt. A line that could not
    // be split ends up in the same fault.
    const std::optional<double> w =
        read && f.size() > weightAt ? ParseNumber(f[weightAt]) : std::nullopt;
    // A weight of zero is allowed for a single member; only a total of zero is refused, at the
    // end.
    if (!w || !std::isfinite(*w) || *w < 0)
      return at + " is no member with a weight of zero or more";
    members.values.emplace_back(f.begin() + 2, f.begin() + static_cast<long>(weightAt));
    members.weights.push_back(*w);
    total += *w;
  }
  // Also catches an empty file and one with a header alone, whose total is still 0.
  if (!(total > 0)) return path + " holds no member of any weight";
  return {};
}

// Gives the index of the narrowest relative band, or nothing if the curve is empty or no width is
// finite: NaN and infinity are never below the starting value.
std::optional<std::size_t> BestConstrained(const std::vector<FlowCurvePoint>& curve) {
  double bestWidth = std::numeric_limits<double>::infinity();
  std::optional<std::size_t> best;
  for (std::size_t k = 0; k < curve.size(); ++k) {
    // Widths equal but for rounding (TauY alone scales the whole band) keep the first rate.
    if (curve[k].width < bestWidth * (1 - 1e-9)) {
      bestWidth = curve[k].width;
      best = k;
    }
  }
  return best;
}

// Looks for the members' file alone; ReadPosteriorFolder also needs posterior_inputs.csv.
bool HasPosterior(const std::string& dir) { return IsRegularFile(JoinPath(dir, kPosteriorCsv)); }

std::string ReadPosteriorFolder(const std::string& dir, PosteriorFolder& folder) {
  folder = PosteriorFolder{};
  const std::string csvPath = JoinPath(dir, kPosteriorCsv);
  std::string bytes;
  if (ReadRegularFile(csvPath, bytes, kMaxPosteriorBytes) != RegularRead::kRead)
    return csvPath + ": cannot be read";
  if (std::string fault = ParsePosteriorCsv(bytes, csvPath, nullptr, folder.members);
      !fault.empty())
    return fault;
  for (const std::vector<std::string>& texts : folder.members.values) {
    std::vector<double> row;
    // A text that is no number becomes NaN instead of a fault, so that each row keeps one number
    // per input.
    for (const std::string& t : texts) row.push_back(FieldNumber(t).value_or(std::nan("")));
    folder.numbers.push_back(std::move(row));
  }
  folder.ess = EffectiveSampleSize(folder.members.weights);

  std::vector<CsvLine> lines;
  const std::string inputsPath = JoinPath(dir, "posterior_inputs.csv");
  if (std::string fault = ReadCsv(inputsPath, lines); !fault.empty()) return fault;
  if (std::string fault = Header(lines, inputsPath,
                                 {"input", "prior_q05", "prior_median", "prior_q95",
                                  "posterior_q05", "posterior_median", "posterior_q95"});
      !fault.empty())
    return fault;
  std::vector<double> v;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (!Numbers(lines[k], 1, 6, v)) return LineFault(inputsPath, lines[k]);
    PosteriorInputBand band;
    band.input = lines[k].fields[0];
    // The six numbers are three prior quantiles followed by three posterior ones, so q = 1 takes
    // the medians v[1] and v[4].
    for (int q = 0; q < 3; ++q) {
      band.prior[q] = v[static_cast<std::size_t>(q)];
      band.posterior[q] = v[static_cast<std::size_t>(q) + 3];
    }
    folder.inputs.push_back(std::move(band));
  }

  const std::string pairsPath = JoinPath(dir, "posterior_correlations.csv");
  // No fault if absent: ReportPosterior has no correlations to give for a single input. The flow
  // curve below is optional in the same way.
  if (IsRegularFile(pairsPath)) {
    lines.clear();
    if (std::string fault = ReadCsv(pairsPath, lines); !fault.empty()) return fault;
    if (std::string fault = Header(lines, pairsPath, {"input_a", "input_b", "correlation"});
        !fault.empty())
      return fault;
    for (std::size_t k = 1; k < lines.size(); ++k) {
      if (!Numbers(lines[k], 2, 1, v)) return LineFault(pairsPath, lines[k]);
      folder.correlations.push_back({lines[k].fields[0], lines[k].fields[1], v[0]});
    }
  }

  const std::string flowPath = JoinPath(dir, "flow_curve.csv");
  if (IsRegularFile(flowPath)) {
    lines.clear();
    if (std::string fault = ReadCsv(flowPath, lines); !fault.empty()) return fault;
    if (std::string fault = Header(
            lines, flowPath,
            {"shear_rate_per_s", "tau_q05_pa", "tau_median_pa", "tau_q95_pa", "relative_width"});
        !fault.empty())
      return fault;
    for (std::size_t k = 1; k < lines.size(); ++k) {
      if (!Numbers(lines[k], 0, 5, v)) return LineFault(flowPath, lines[k]);
      folder.flowCurve.push_back({v[0], v[1], v[2], v[3], v[4]});
    }
    // Found again by the rule ReportPosterior uses, since the file does not mark the best rate.
    folder.best = BestConstrained(folder.flowCurve);
  }

  std::string text;
  // A report that cannot be read is passed over, and `about` stays empty. Otherwise its first two
  // lines are kept: the size and budget, then how far the temperature got.
  if (ReadRegularFile(JoinPath(dir, "posterior.txt"), text, kMaxPosteriorBytes) ==
      RegularRead::kRead) {
    std::size_t start = 0;
    while (folder.about.size() < 2 && start < text.size()) {
      std::size_t nl = text.find('\n', start);
      if (nl == std::string::npos) nl = text.size();
      folder.about.push_back(text.substr(start, nl - start));
      start = nl + 1;
    }
  }
  return {};
}

}  // namespace dorv::study
