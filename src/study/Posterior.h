#pragma once
// Calibration as a posterior (--calibrate): the varied inputs' ranges and distributions are the
// prior, the targets' Gaussian log-likelihood the likelihood, and a population of cases is carried
// from one to the other by likelihood-tempered sequential Monte Carlo (stats/Smc.h), round after
// round of cases run as any sweep's. Each round depends only on the rows before it, so that a
// stopped calibration goes on from its folder exactly as it would have.

#include <optional>
#include <string>
#include <vector>

#include "stats/Smc.h"
#include "study/Summary.h"
#include "study/SweepPlan.h"

namespace dorv::study {

// --calibrate's value, "N[:SEED]" or empty for kDefaultPopulation and seed 1: the first
// population, drawn as a random sample; nothing when it is neither (or N is below 2).
std::optional<Sample> ParsePopulation(const std::string& text);

// Why the plan cannot be calibrated (an input that is a list or the node count, a correlation, a
// search, no target with an uncertainty, a budget that does not hold the first population), the
// settings named as `named` gives them; empty when it can, or when it is no calibration.
std::string PosteriorFault(const SweepPlan& plan,
                           const std::function<std::string(std::string_view option)>& named);

// The prior of one varied input in the coordinate the moves step in: the logarithm for a
// logarithmic range and a log-normal distribution, the value itself otherwise.
double ToWorking(const Vary& v, double value);
double FromWorking(const Vary& v, double y);
// The log density in that coordinate, up to a constant; -inf outside the range.
double LogPriorDensity(const Vary& v, double y);
// The q-quantile of the prior (before its input's checks truncate it), in the input's units.
double PriorQuantile(const Vary& v, double q);

class PosteriorRounds {
 public:
  explicit PosteriorRounds(const SweepPlan& plan);

  // The cases of the next round, given every row so far: the first population (the sample's
  // cases), then each move's proposals, numbered on; empty when the population is at temperature
  // 1 and moved there, when the budget is spent or when it cannot go on (Fault).
  std::vector<Case> NextRound(const std::vector<Row>& rows);
  bool BudgetSpent() const { return budgetSpent_; }
  const std::string& Fault() const { return smc_.Fault(); }
  const TemperedSmc& Smc() const { return smc_; }
  // Cases the rounds so far have asked for.
  int Used() const { return used_; }

 private:
  std::vector<std::string> Texts(const std::vector<double>& point) const;
  std::vector<double> Point(const std::vector<std::string>& values) const;
  double LogPrior(const std::vector<double>& point) const;

  const SweepPlan& plan_;
  std::vector<GaussianTarget> terms_;
  TemperedSmc smc_;
  bool budgetSpent_ = false;
  int used_ = 0;
};

// What a calibration leaves in its folder, as texts, and the lines it ends with.
struct PosteriorReport {
  std::string csv;      // posterior.csv: each member's inputs, weight, misfits and measures
  std::string summary;  // posterior.txt: the population, each input against its prior, ...
  std::string inputs;   // posterior_inputs.csv: per input the prior's and posterior's quantiles
  std::string correlations;  // posterior_correlations.csv: of each pair of inputs; empty for one
  std::string flowCurve;  // flow_curve.csv: the posterior band of tau(shear rate); empty when none
  std::vector<std::string> closing;  // short lines for stderr
};
PosteriorReport ReportPosterior(const SweepPlan& plan, const PosteriorRounds& rounds,
                                const std::vector<Row>& rows);

}  // namespace dorv::study
