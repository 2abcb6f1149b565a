/*
 * Carries a weighted population from prior to posterior by raising the power of the likelihood in
 * steps. The caller runs Start once, then alternates Propose and Accept until Done, evaluating the
 * likelihood of the proposals in between. Propose opens a temperature through BeginStage when none
 * is under way, which reweights, sets the step matrix and usually resamples; Accept then applies
 * the Metropolis test and counts the move. Points, likelihoods, priors and ids are parallel arrays
 * indexed by member and must change together. Random streams are derived afresh from seed, stage
 * and purpose, so a run can be replayed without saving generator state.
 */
#include "stats/Smc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <utility>

#include "stats/Sampling.h"

namespace dorv {

namespace {

constexpr double kNoLogLik = -std::numeric_limits<double>::infinity();

bool Finite(double x) { return std::isfinite(x); }

// Log weights tempered on from phi to next: a member without a likelihood weighs nothing.
std::vector<double> Tempered(const std::vector<double>& logWeights,
                             const std::vector<double>& logLik, double delta) {
  // The test is needed even for delta = 0, where 0 times minus infinity would be NaN.
  std::vector<double> out(logWeights.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = Finite(logLik[i]) ? logWeights[i] + delta * logLik[i] : kNoLogLik;
  return out;
}

std::uint64_t SplitMix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

std::vector<double> NormalisedWeights(const std::vector<double>& logWeights) {
  double top = kNoLogLik;
  for (double lw : logWeights) {
    // The largest log weight is subtracted before exp so that very negative ones do not all
    // underflow. For -1000 and -1001 the shifted values are 0 and -1, giving weights of about
    // 0.731 and 0.269. The top member contributes exactly 1, so the sum cannot be zero.
    if (Finite(lw)) top = std::max(top, lw);
  }
  std::vector<double> w(logWeights.size(), 0.0);
  if (!Finite(top)) return w;
  double sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (Finite(logWeights[i])) w[i] = std::exp(logWeights[i] - top);
    sum += w[i];
  }
  for (double& x : w) x /= sum;
  return w;
}

double EffectiveSampleSize(const std::vector<double>& weights) {
  double squares = 0;
  // Weights 0.5, 0.5, 0 give 1 / 0.5 = 2, and N equal weights give N.
  for (double w : weights) squares += w * w;
  return squares > 0 ? 1 / squares : 0;
}

std::vector<std::size_t> SystematicResample(const std::vector<double>& weights, double u) {
  const std::size_t n = weights.size();
  std::vector<std::size_t> picked;
  picked.reserve(n);
  double cumulative = 0;
  std::size_t i = 0;
  for (std::size_t k = 0; k < n; ++k) {
    // The points ascend, so one pass over the members is enough. Weights 0.7, 0.1, 0.2 with u =
    // 0.5 give points 0.167, 0.5, 0.833 and pick members 0, 0, 2.
    const double point = (u + static_cast<double>(k)) / static_cast<double>(n);
    while (i + 1 < n && cumulative + weights[i] <= point) cumulative += weights[i++];
    // Rounding in the sum must not pick a member that weighs nothing.
    while (i > 0 && weights[i] == 0) --i;
    picked.push_back(i);
  }
  return picked;
}

double NextTemperature(const std::vector<double>& logWeights, const std::vector<double>& logLik,
                       double phi, double fraction) {
  const auto essAt = [&](double next) {
    return EffectiveSampleSize(NormalisedWeights(Tempered(logWeights, logLik, next - phi)));
  };
  // Just above phi the members without a likelihood have dropped out, the others are as they were.
  const double wanted = fraction * essAt(phi);
  if (essAt(1) >= wanted) return 1;
  // Bisection keeps the size at lo at or above the wanted one and at hi below it. Two equally
  // weighted members with log-likelihoods 0 and -10, phi = 0 and fraction 0.9 want a size of 1.8,
  // which is met at about 0.0693.
  double lo = phi, hi = 1;
  for (int k = 0; k < 100 && lo < hi; ++k) {
    const double mid = lo + (hi - lo) / 2;
    // Stops once lo and hi are neighbouring doubles and no midpoint lies strictly between them.
    if (mid <= lo || mid >= hi) break;
    (essAt(mid) >= wanted ? lo : hi) = mid;
  }
  // A population so narrow that the first step below the wanted size is phi's neighbour still
  // moves on.
  return lo > phi ? lo : hi;
}

double WeightedQuantile(const std::vector<double>& values, const std::vector<double>& weights,
                        double q) {
  std::vector<std::pair<double, double>> pairs;
  double total = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!(weights[i] > 0) || !Finite(values[i])) continue;
    pairs.emplace_back(values[i], weights[i]);
    total += weights[i];
  }
  if (pairs.empty()) return std::nan("");
  std::sort(pairs.begin(), pairs.end());
  // Each value's mass centred on it: its point of the distribution is the weight below it and
  // half its own.
  std::vector<double> at(pairs.size());
  double below = 0;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    // Values 1 and 3 with weights 0.25 and 0.75 sit at 0.125 and 0.625; q = 0.5 is three quarters
    // of the way between them and gives 2.5.
    at[k] = (below + pairs[k].second / 2) / total;
    below += pairs[k].second;
  }
  if (q <= at.front()) return pairs.front().first;
  if (q >= at.back()) return pairs.back().first;
  // The two returns above leave at[k - 1] <= q < at[k] with k from 1 to size - 1, so the division
  // below is never by zero.
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(at.begin(), at.end(), q) - at.begin());
  const double f = (q - at[k - 1]) / (at[k] - at[k - 1]);
  return pairs[k - 1].first + f * (pairs[k].first - pairs[k - 1].first);
}

void WeightedMoments(const std::vector<std::vector<double>>& points,
                     const std::vector<double>& weights, std::size_t dims,
                     std::vector<double>& mean, std::vector<double>& covariance) {
  mean.assign(dims, 0.0);
  covariance.assign(dims * dims, 0.0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!(weights[i] > 0)) continue;
    for (std::size_t a = 0; a < dims; ++a) mean[a] += weights[i] * points[i][a];
  }
  // A second pass, because the deviations need the finished mean.
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!(weights[i] > 0)) continue;
    for (std::size_t a = 0; a < dims; ++a) {
      for (std::size_t b = 0; b < dims; ++b)
        covariance[a * dims + b] +=
            weights[i] * (points[i][a] - mean[a]) * (points[i][b] - mean[b]);
    }
  }
}

std::vector<double> CorrelationOf(const std::vector<double>& covariance, std::size_t dims) {
  std::vector<double> r(dims * dims);
  for (std::size_t a = 0; a < dims; ++a) {
    for (std::size_t b = 0; b < dims; ++b) {
      const double va = covariance[a * dims + a], vb = covariance[b * dims + b];
      r[a * dims + b] =
          va > 0 && vb > 0 ? covariance[a * dims + b] / std::sqrt(va * vb) : std::nan("");
    }
  }
  return r;
}

double OpenUnit(std::uint64_t bits) { return (static_cast<double>(bits >> 11) + 0.5) * 0x1.0p-53; }

TemperedSmc::TemperedSmc(SmcSettings settings, LogPrior prior)
    : settings_(std::move(settings)), prior_(std::move(prior)) {}

std::uint64_t TemperedSmc::StreamSeed(std::uint64_t stage, std::uint64_t purpose) const {
  // Purpose 0 is the resampling draw and 1 + move the proposals of that move, so no two uses
  // within a stage share a purpose.
  return SplitMix(SplitMix(SplitMix(settings_.seed) ^ stage) ^ (purpose * 0x632be59bd9b4e019ULL));
}

void TemperedSmc::Start(std::vector<std::vector<double>> points, std::vector<double> logLik,
                        std::vector<std::uint64_t> ids) {
  points_ = std::move(points);
  logLik_ = std::move(logLik);
  ids_ = std::move(ids);
  dims_ = points_.empty() ? 0 : points_.front().size();
  for (double& l : logLik_) {
    if (!Finite(l)) l = kNoLogLik;
  }
  // Members drawn from the prior start with equal weights.
  logWeights_.assign(points_.size(), 0.0);
  logPrior_.resize(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i) logPrior_[i] = prior_(points_[i]);
  phi_ = 0;
  stages_.clear();
  inStage_ = proposed_ = done_ = false;
  move_ = 0;
  fault_.clear();
  // Also true of an empty population; done_ then makes Propose return nothing.
  if (std::none_of(logLik_.begin(), logLik_.end(), Finite)) {
    fault_ = "no member of the prior's population has a likelihood";
    done_ = true;
  }
}

void TemperedSmc::BeginStage() {
  const double next = NextTemperature(logWeights_, logLik_, phi_, settings_.essFraction);
  logWeights_ = Tempered(logWeights_, logLik_, next - phi_);
  const std::vector<double> w = NormalisedWeights(logWeights_);
  Stage stage;
  stage.temperature = next;
  stage.ess = EffectiveSampleSize(w);

  // Roberts, Gelman and Gilks (1997): 2.38² / d of the target's covariance.
  std::vector<double> mean, cov;
  // Taken before resampling, while the weights still describe the population at the new
  // temperature.
  WeightedMoments(points_, w, dims_, mean, cov);
  const double scale = 2.38 * 2.38 / static_cast<double>(std::max<std::size_t>(dims_, 1));
  for (double& c : cov) c *= scale;
  if (!CholeskyLower(cov, dims_, step_)) {
    // Too few distinct members for a covariance: each coordinate on its own.
    step_.assign(dims_ * dims_, 0.0);
    // Replaces the partial factor with a diagonal one. With two coordinates, zero variance and a
    // fallback of 0.1, the step is sqrt(0.01 * 2.8322), about 0.168.
    for (std::size_t a = 0; a < dims_; ++a) {
      const double fallback = a < settings_.fallbackScale.size() ? settings_.fallbackScale[a] : 1.0;
      step_[a * dims_ + a] = std::sqrt(std::max(cov[a * dims_ + a], fallback * fallback * scale));
    }
  }

  const double n = static_cast<double>(points_.size());
  // Below temperature 1 every stage resamples. At 1 a population that is still large enough keeps
  // its unequal weights, so results must be read together with Weights().
  if (next < 1 || stage.ess < settings_.essFraction * n) {
    // stages_ does not hold this stage yet, so its size is this stage's index; Propose uses size -
    // 1 after the push to get the same number.
    std::mt19937_64 rng(StreamSeed(stages_.size(), 0));
    const std::vector<std::size_t> picked = SystematicResample(w, OpenUnit(rng()));
    std::vector<std::vector<double>> points(picked.size());
    std::vector<double> logLik(picked.size()), logPrior(picked.size());
    std::vector<std::uint64_t> ids(picked.size());
    for (std::size_t k = 0; k < picked.size(); ++k) {
      // Copied rather than moved, since one member can be picked several times.
      points[k] = points_[picked[k]];
      logLik[k] = logLik_[picked[k]];
      logPrior[k] = logPrior_[picked[k]];
      ids[k] = ids_[picked[k]];
    }
    points_ = std::move(points);
    logLik_ = std::move(logLik);
    logPrior_ = std::move(logPrior);
    ids_ = std::move(ids);
    // The resampled copies already express the weights, so keeping them would count the weights
    // twice.
    logWeights_.assign(points_.size(), 0.0);
    stage.resampled = true;
  }
  phi_ = next;
  stages_.push_back(stage);
  inStage_ = true;
  move_ = 0;
}

const std::vector<TemperedSmc::Proposal>& TemperedSmc::Propose() {
  if (proposed_ || done_) {
    if (done_) proposals_.clear();
    return proposals_;
  }
  if (!inStage_) BeginStage();
  proposals_.clear();
  acceptLogU_.assign(points_.size(), 0.0);
  std::mt19937_64 rng(StreamSeed(stages_.size() - 1, 1 + static_cast<std::uint64_t>(move_)));
  std::vector<double> z(dims_);
  for (std::size_t i = 0; i < points_.size(); ++i) {
    // Every member takes its draws, moved or not, so that the streams do not depend on the support.
    for (double& x : z) x = NormalQuantile(OpenUnit(rng()));
    // Indexed by member and not by proposal, because proposals outside the support are dropped
    // from the list.
    acceptLogU_[i] = std::log(OpenUnit(rng()));
    Proposal p{i, points_[i]};
    for (std::size_t a = 0; a < dims_; ++a) {
      // Adds L z to the current point, which gives the step the covariance L L^T.
      for (std::size_t b = 0; b <= a; ++b) p.point[a] += step_[a * dims_ + b] * z[b];
    }
    if (Finite(prior_(p.point))) proposals_.push_back(std::move(p));
  }
  proposed_ = true;
  return proposals_;
}

void TemperedSmc::Accept(const std::vector<double>& logLik, const std::vector<std::uint64_t>& ids) {
  if (!proposed_) return;
  Stage& stage = stages_.back();
  // ids is read by the same index, so it needs an entry for every likelihood that may be accepted.
  for (std::size_t k = 0; k < logLik.size() && k < proposals_.size(); ++k) {
    Proposal& p = proposals_[k];
    const std::size_t i = p.member;
    ++stage.proposed;
    if (!Finite(logLik[k])) continue;
    const double prior = prior_(p.point);
    // A member without a likelihood has now at minus infinity, so a proposal with one is accepted.
    const double now = logPrior_[i] + (Finite(logLik_[i]) ? phi_ * logLik_[i] : kNoLogLik);
    const double then = prior + phi_ * logLik[k];
    // With equal priors, phi = 0.5 and a log-likelihood going from -10 to -12, the difference is
    // -1 and the move is taken when u < 0.368. The negated test also refuses NaN.
    if (!(acceptLogU_[i] < then - now)) continue;
    ++stage.accepted;
    // The point is moved out, so a reference kept from Propose no longer holds valid points after
    // this call.
    points_[i] = std::move(p.point);
    logLik_[i] = logLik[k];
    logPrior_[i] = prior;
    ids_[i] = ids[k];
  }
  proposed_ = false;
  // Counts the round even when nothing was proposed or answered, so Accept must be called for an
  // empty list too. A moves setting below 1 still makes one round.
  if (++move_ >= settings_.moves) {
    inStage_ = false;
    if (phi_ >= 1) done_ = true;
  }
}

}  // namespace dorv
