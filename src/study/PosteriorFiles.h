#pragma once
// What a calibration (--calibrate) leaves in its folder, read back for whoever shows it: the
// members of posterior.csv, each input's prior and posterior quantiles, the correlations and the
// flow curve's band, as ReportPosterior wrote them.

#include <optional>
#include <string>
#include <vector>

#include "study/SweepPlan.h"

namespace dorv::study {

inline constexpr const char* kPosteriorCsv = "posterior.csv";

// posterior.csv's members (values as written) and the input names of its header; `expected`,
// when given, the names the header must hold in order. Empty on success, else "PATH line N ..."
// or "PATH holds no member of any weight".
std::string ParsePosteriorCsv(const std::string& bytes, const std::string& path,
                              const std::vector<std::string>* expected, PosteriorMembers& members);

// A point of the flow curve's posterior band, as flow_curve.csv holds it.
struct FlowCurvePoint {
  double rate = 0, q05 = 0, median = 0, q95 = 0, width = 0;
};

// The best-constrained shear rate: the narrowest relative band, the first of widths equal but
// for rounding; nothing for no points.
std::optional<std::size_t> BestConstrained(const std::vector<FlowCurvePoint>& curve);

struct PosteriorInputBand {
  std::string input;
  double prior[3] = {0, 0, 0};      // 5 %, median, 95 %
  double posterior[3] = {0, 0, 0};  // weighted, of the members
};

struct PosteriorPair {
  std::string a, b;
  double correlation = 0;
};

struct PosteriorFolder {
  PosteriorMembers members;
  std::vector<std::vector<double>> numbers;  // each member's inputs as numbers
  double ess = 0;                            // Kish's, of the members' weights
  // posterior.txt's first two lines: the population and how far it was carried.
  std::vector<std::string> about;
  std::vector<PosteriorInputBand> inputs;   // posterior_inputs.csv
  std::vector<PosteriorPair> correlations;  // posterior_correlations.csv; none for one input
  std::vector<FlowCurvePoint> flowCurve;    // flow_curve.csv; none when it was not written
  std::optional<std::size_t> best;          // of the flow curve
};

// Whether the folder holds a calibration's posterior (its posterior.csv).
bool HasPosterior(const std::string& dir);

// The posterior files of the folder; empty on success, else what cannot be read. posterior.csv
// and posterior_inputs.csv must be there; the correlations, the flow curve and posterior.txt
// are read when present.
std::string ReadPosteriorFolder(const std::string& dir, PosteriorFolder& folder);

}  // namespace dorv::study
