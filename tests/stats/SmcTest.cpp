// Tempered sequential Monte Carlo against targets whose posterior is known: a Gaussian prior times
// a Gaussian likelihood, a correlated likelihood under a wide uniform prior; the weights, the
// effective sample size, systematic resampling, the tempering bisection and weighted quantiles
// against values worked by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "stats/Sampling.h"
#include "stats/Smc.h"

namespace {

using namespace dorv;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(SmcWeights, NormalisedFromLogWeightsWithMembersThatWeighNothing) {
  const std::vector<double> w = NormalisedWeights({0, std::log(3.0), -kInf, std::nan("")});
  EXPECT_DOUBLE_EQ(w[0], 0.25);
  EXPECT_DOUBLE_EQ(w[1], 0.75);
  EXPECT_EQ(w[2], 0);
  EXPECT_EQ(w[3], 0);
  // Far below exp's range on their own, the same as near zero.
  const std::vector<double> far = NormalisedWeights({-2000, -2000 + std::log(3.0)});
  EXPECT_NEAR(far[0], 0.25, 1e-12);
  EXPECT_EQ(NormalisedWeights({-kInf, -kInf}), (std::vector<double>{0, 0}));
  EXPECT_DOUBLE_EQ(EffectiveSampleSize({0.25, 0.25, 0.25, 0.25}), 4);
  EXPECT_DOUBLE_EQ(EffectiveSampleSize({0.5, 0.5, 0, 0}), 2);
  EXPECT_EQ(EffectiveSampleSize({0, 0}), 0);
}

TEST(SmcResampling, SystematicDrawsEachMemberItsShareAndNeverOneThatWeighsNothing) {
  const struct {
    std::vector<double> weights;
    double u;
    std::vector<std::size_t> picked;
  } cases[] = {
      {{0.5, 0.25, 0.25, 0}, 0.5, {0, 0, 1, 2}},
      {{0, 0.5, 0, 0.5}, 0.999, {1, 1, 3, 3}},
      {{0.25, 0.25, 0.25, 0.25}, 0.1, {0, 1, 2, 3}},
      {{0, 0, 1}, 0.0, {2, 2, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(SystematicResample(c.weights, c.u), c.picked);
  // Ten thousand members of uneven weights: each drawn floor or ceil of N w times.
  std::vector<double> w(10000);
  double sum = 0;
  for (std::size_t i = 0; i < w.size(); ++i) sum += w[i] = 1 + std::sin(0.37 * i);
  for (double& x : w) x /= sum;
  std::vector<int> count(w.size(), 0);
  for (std::size_t i : SystematicResample(w, 0.613)) ++count[i];
  for (std::size_t i = 0; i < w.size(); ++i) {
    EXPECT_LE(std::fabs(count[i] - w[i] * w.size()), 1.0) << i;
  }
}

// With equal weights, ESS(phi) = (sum e^{phi l})² / sum e^{2 phi l}: the temperature found gives
// half the members (of those with a likelihood), and 1 when even that keeps more.
TEST(SmcTempering, BisectionFindsTheTemperatureThatHalvesTheEffectiveSampleSize) {
  std::vector<double> logLik;
  for (int i = 0; i < 200; ++i) logLik.push_back(-0.5 * (i / 10.0) * (i / 10.0));
  const std::vector<double> flat(logLik.size(), 0.0);
  const auto essAt = [&](double phi) {
    std::vector<double> lw(logLik.size());
    for (std::size_t i = 0; i < lw.size(); ++i) lw[i] = phi * logLik[i];
    return EffectiveSampleSize(NormalisedWeights(lw));
  };
  const double phi = NextTemperature(flat, logLik, 0, 0.5);
  EXPECT_GT(phi, 0);
  EXPECT_LT(phi, 1);
  EXPECT_NEAR(essAt(phi), 100, 1e-6);
  // From there on, weighted as the population then is.
  std::vector<double> lw(logLik.size());
  for (std::size_t i = 0; i < lw.size(); ++i) lw[i] = phi * logLik[i];
  const double next = NextTemperature(lw, logLik, phi, 0.5);
  EXPECT_GT(next, phi);
  EXPECT_NEAR(essAt(next), essAt(phi) / 2, 1e-6);
  // A likelihood that barely varies: straight to 1.
  EXPECT_EQ(NextTemperature(flat, std::vector<double>(flat.size(), -3.0), 0, 0.5), 1);
  // Members without a likelihood drop out at once; half of the rest is wanted.
  std::vector<double> some = logLik;
  for (std::size_t i = 0; i < some.size(); i += 2) some[i] = -kInf;
  const double half = NextTemperature(flat, some, 0, 0.5);
  std::vector<double> tempered(some.size());
  for (std::size_t i = 0; i < some.size(); ++i) tempered[i] = half * some[i];
  EXPECT_NEAR(EffectiveSampleSize(NormalisedWeights(tempered)), 50, 1e-6);
}

TEST(SmcQuantiles, WeightedQuantileCentresEachValuesMassOnIt) {
  const std::vector<double> v{4, 1, 3, 2};
  const std::vector<double> equal(4, 0.25);
  EXPECT_DOUBLE_EQ(WeightedQuantile(v, equal, 0.5), 2.5);
  EXPECT_DOUBLE_EQ(WeightedQuantile(v, equal, 0.25), 1.5);
  EXPECT_DOUBLE_EQ(WeightedQuantile(v, equal, 0.1), 1);   // below the first centre
  EXPECT_DOUBLE_EQ(WeightedQuantile(v, equal, 0.95), 4);  // above the last
  // 1 weighs three times 2: its centre at 0.375, 2's at 0.875.
  EXPECT_DOUBLE_EQ(WeightedQuantile({1, 2}, {0.75, 0.25}, 0.5), 1.25);
  // A value that weighs nothing is not there.
  EXPECT_DOUBLE_EQ(WeightedQuantile({1, 100, 2}, {0.5, 0, 0.5}, 0.5), 1.5);
  EXPECT_TRUE(std::isnan(WeightedQuantile({1}, {0}, 0.5)));
}

// Runs the population to temperature 1 against `logLik`, from `prior` draws.
struct Tempered {
  TemperedSmc smc;
  std::size_t evaluations = 0;
  Tempered(SmcSettings s, TemperedSmc::LogPrior logPrior,
           const std::function<std::vector<double>(std::mt19937_64&)>& draw,
           const std::function<double(const std::vector<double>&)>& logLik)
      : smc(s, logPrior) {
    std::mt19937_64 rng(s.seed);
    std::vector<std::vector<double>> points;
    std::vector<double> ll;
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < s.population; ++i) {
      points.push_back(draw(rng));
      ll.push_back(logLik(points.back()));
      ids.push_back(i);
    }
    smc.Start(points, ll, ids);
    while (!smc.Done()) {
      const auto& proposals = smc.Propose();
      std::vector<double> l;
      std::vector<std::uint64_t> id;
      for (const auto& p : proposals) {
        l.push_back(logLik(p.point));
        id.push_back(evaluations++);
      }
      smc.Accept(l, id);
    }
  }
  double Quantile(std::size_t dim, double q) const {
    std::vector<double> v;
    for (const auto& p : smc.Points()) v.push_back(p[dim]);
    return WeightedQuantile(v, smc.Weights(), q);
  }
};

// Prior N(0, 2²), likelihood N(3, 0.5²) of one observation: the posterior is N(2.8235, 0.4851²).
TEST(TemperedSmc, GaussianPriorTimesGaussianLikelihoodGivesTheKnownPosterior) {
  SmcSettings s;
  s.population = 2000;
  s.seed = 7;
  const auto logPrior = [](const std::vector<double>& y) { return -y[0] * y[0] / 8; };
  const auto draw = [](std::mt19937_64& rng) {
    return std::vector<double>{2 * NormalQuantile(OpenUnit(rng()))};
  };
  const auto logLik = [](const std::vector<double>& y) {
    return -(y[0] - 3) * (y[0] - 3) / (2 * 0.25);
  };
  const Tempered run(s, logPrior, draw, logLik);
  const double mean = 12 / 4.25, sd = std::sqrt(1 / 4.25);
  EXPECT_EQ(run.smc.Temperature(), 1);
  EXPECT_GE(run.smc.Stages().size(), 2u);
  std::vector<double> m, cov;
  WeightedMoments(run.smc.Points(), run.smc.Weights(), 1, m, cov);
  EXPECT_NEAR(m[0], mean, 0.04);
  EXPECT_NEAR(std::sqrt(cov[0]), sd, 0.05 * sd);
  EXPECT_NEAR(run.Quantile(0, 0.5), mean, 0.05);
  EXPECT_NEAR(run.Quantile(0, 0.05), mean - 1.6449 * sd, 0.08);
  EXPECT_NEAR(run.Quantile(0, 0.95), mean + 1.6449 * sd, 0.08);
  EXPECT_GT(run.smc.Ess(), 0.5 * 2000 - 1);
  // The moves were taken at a sensible rate.
  for (const auto& st : run.smc.Stages()) {
    EXPECT_GT(st.accepted, st.proposed / 10) << st.temperature;
  }
}

// A uniform prior on [-10, 10]² and a likelihood of correlation 0.9 at (1, -2), sds 0.3 and 0.6:
// the posterior is that Gaussian; nothing is asked outside the box.
TEST(TemperedSmc, CorrelatedLikelihoodUnderAWidePriorGivesItsCorrelation) {
  SmcSettings s;
  s.population = 1500;
  s.seed = 3;
  const auto logPrior = [](const std::vector<double>& y) {
    return std::fabs(y[0]) <= 10 && std::fabs(y[1]) <= 10 ? 0.0 : -kInf;
  };
  const auto draw = [](std::mt19937_64& rng) {
    return std::vector<double>{-10 + 20 * OpenUnit(rng()), -10 + 20 * OpenUnit(rng())};
  };
  const double rho = 0.9, s0 = 0.3, s1 = 0.6;
  bool outside = false;
  const auto logLik = [&](const std::vector<double>& y) {
    outside = outside || std::fabs(y[0]) > 10 || std::fabs(y[1]) > 10;
    const double a = (y[0] - 1) / s0, b = (y[1] + 2) / s1;
    return -(a * a - 2 * rho * a * b + b * b) / (2 * (1 - rho * rho));
  };
  const Tempered run(s, logPrior, draw, logLik);
  EXPECT_FALSE(outside);
  std::vector<double> m, cov;
  WeightedMoments(run.smc.Points(), run.smc.Weights(), 2, m, cov);
  const std::vector<double> r = CorrelationOf(cov, 2);
  EXPECT_NEAR(m[0], 1, 0.03);
  EXPECT_NEAR(m[1], -2, 0.06);
  EXPECT_NEAR(std::sqrt(cov[0]), s0, 0.1 * s0);
  EXPECT_NEAR(std::sqrt(cov[3]), s1, 0.1 * s1);
  EXPECT_NEAR(r[1], rho, 0.03);
  EXPECT_DOUBLE_EQ(r[0], 1);
}

// The same seed, the same population to the last bit; another seed, another one. A round cut
// short moves only the members it evaluated.
TEST(TemperedSmc, SeededAndReplayableRoundByRound) {
  const auto logPrior = [](const std::vector<double>& y) {
    return y[0] >= 0 && y[0] <= 1 ? 0.0 : -kInf;
  };
  const auto draw = [](std::mt19937_64& rng) { return std::vector<double>{OpenUnit(rng())}; };
  const auto logLik = [](const std::vector<double>& y) {
    return -(y[0] - 0.3) * (y[0] - 0.3) / (2 * 0.01);
  };
  SmcSettings s;
  s.population = 64;
  s.seed = 11;
  const Tempered a(s, logPrior, draw, logLik), b(s, logPrior, draw, logLik);
  EXPECT_EQ(a.smc.Points(), b.smc.Points());
  EXPECT_EQ(a.smc.Ids(), b.smc.Ids());
  s.seed = 12;
  const Tempered c(s, logPrior, draw, logLik);
  EXPECT_NE(a.smc.Points(), c.smc.Points());

  TemperedSmc part(s, logPrior);
  part.Start({{0.1}, {0.3}, {0.5}, {0.7}}, {logLik({0.1}), logLik({0.3}), -kInf, logLik({0.7})},
             {1, 2, 3, 4});
  const std::vector<TemperedSmc::Proposal> proposals = part.Propose();
  ASSERT_FALSE(proposals.empty());
  EXPECT_EQ(part.Propose().size(), proposals.size());  // the same until accepted
  const auto before = part.Points();
  part.Accept({logLik(proposals[0].point)}, {99});
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i != proposals[0].member) {
      EXPECT_EQ(part.Points()[i], before[i]) << i;
    }
  }
  // Members without a likelihood were left behind at the first temperature.
  for (double l : part.LogLik()) EXPECT_TRUE(std::isfinite(l));

  TemperedSmc none(s, logPrior);
  none.Start({{0.1}, {0.2}}, {-kInf, std::nan("")}, {1, 2});
  EXPECT_TRUE(none.Done());
  EXPECT_FALSE(none.Fault().empty());
}

}  // namespace
