#pragma once
// Likelihood-tempered sequential Monte Carlo: a weighted population carried from the prior to the
// posterior through temperatures 0 < phi_1 < ... < 1 of the likelihood, each chosen so that the
// effective sample size falls to a share of the population, resampled and moved by random-walk
// Metropolis steps at each temperature. The pieces are pure; the likelihood is asked for by the
// caller, one round of proposals at a time, so that a population can be replayed from what was
// evaluated before.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dorv {

// Weights summing to one from unnormalised log weights; -inf (or NaN) weighs nothing. All zero
// when nothing has a finite log weight.
std::vector<double> NormalisedWeights(const std::vector<double>& logWeights);

// Kish's effective sample size 1 / sum w², of weights summing to one; 0 for none.
double EffectiveSampleSize(const std::vector<double>& weights);

// Systematic resampling: the members drawn by the points (u + k) / N, k = 0..N-1, on the
// cumulative weights, u in [0, 1); each index appears about N w times, in ascending order.
std::vector<std::size_t> SystematicResample(const std::vector<double>& weights, double u);

// The next temperature above `phi`: 1 when the population weighted to it keeps an effective
// sample size of `fraction` times that of the members with a likelihood, else the temperature,
// found by bisection, at which it falls to that. A log-likelihood of -inf (or NaN) is a member
// without one.
double NextTemperature(const std::vector<double>& logWeights, const std::vector<double>& logLik,
                       double phi, double fraction);

// The q-quantile (0..1) of weighted values: the weighted empirical distribution with each
// value's mass centred on it (Hazen's rule, type 5, for equal weights), linear between; NaN for
// no weight.
double WeightedQuantile(const std::vector<double>& values, const std::vector<double>& weights,
                        double q);

// Weighted mean and covariance (row-major d x d, weights summing to one, no small-sample
// correction) of points of `dims` coordinates.
void WeightedMoments(const std::vector<std::vector<double>>& points,
                     const std::vector<double>& weights, std::size_t dims,
                     std::vector<double>& mean, std::vector<double>& covariance);

// Pearson's correlations (row-major d x d) from a covariance; NaN where a variance is zero.
std::vector<double> CorrelationOf(const std::vector<double>& covariance, std::size_t dims);

// A uniform number in (0, 1), never 0 or 1, the same on every machine.
double OpenUnit(std::uint64_t bits);

struct SmcSettings {
  std::size_t population = 100;
  std::uint64_t seed = 1;
  int moves = 3;             // Metropolis steps at each temperature
  double essFraction = 0.5;  // the effective sample size each temperature falls to
  // A step per coordinate for the moves of a population whose covariance is singular.
  std::vector<double> fallbackScale;
};

class TemperedSmc {
 public:
  // The prior's log density up to a constant, -inf outside its support (no likelihood is asked
  // for there).
  using LogPrior = std::function<double(const std::vector<double>& point)>;

  TemperedSmc(SmcSettings settings, LogPrior prior);

  // The population drawn from the prior, each member with its log-likelihood (-inf for none) and
  // the caller's id of what it was evaluated as.
  void Start(std::vector<std::vector<double>> points, std::vector<double> logLik,
             std::vector<std::uint64_t> ids);

  struct Proposal {
    std::size_t member;
    std::vector<double> point;
  };
  // The proposals of the next move within the prior's support, in member order, beginning a
  // temperature when one is due; the same until Accept. Empty when Done().
  const std::vector<Proposal>& Propose();
  // The log-likelihoods and ids of the first logLik.size() proposals; the proposals after them
  // are not made (the members stay where they are).
  void Accept(const std::vector<double>& logLik, const std::vector<std::uint64_t>& ids);

  // Temperature 1 reached and moved at, or no member with a likelihood to go on from.
  bool Done() const { return done_; }
  // Why the population cannot go on; empty when it can.
  const std::string& Fault() const { return fault_; }

  double Temperature() const { return phi_; }
  const std::vector<std::vector<double>>& Points() const { return points_; }
  const std::vector<double>& LogLik() const { return logLik_; }
  const std::vector<std::uint64_t>& Ids() const { return ids_; }
  std::vector<double> Weights() const { return NormalisedWeights(logWeights_); }
  double Ess() const { return EffectiveSampleSize(Weights()); }

  // What each temperature did: its value, the effective sample size it weighted the population
  // to, and its moves' proposals (within the support, made) and acceptances.
  struct Stage {
    double temperature = 0, ess = 0;
    bool resampled = false;
    std::size_t proposed = 0, accepted = 0;
  };
  const std::vector<Stage>& Stages() const { return stages_; }

 private:
  void BeginStage();
  std::uint64_t StreamSeed(std::uint64_t stage, std::uint64_t purpose) const;

  SmcSettings settings_;
  LogPrior prior_;
  std::size_t dims_ = 0;
  std::vector<std::vector<double>> points_;
  std::vector<double> logLik_, logWeights_, logPrior_;
  std::vector<std::uint64_t> ids_;
  std::vector<double> step_;  // lower Cholesky factor of the proposal covariance
  std::vector<Proposal> proposals_;
  std::vector<double> acceptLogU_;  // per member, of the current move
  bool proposed_ = false, inStage_ = false, done_ = false;
  int move_ = 0;
  double phi_ = 0;
  std::string fault_;
  std::vector<Stage> stages_;
};

}  // namespace dorv
