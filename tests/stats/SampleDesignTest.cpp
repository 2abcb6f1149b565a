#include "stats/SampleDesign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace dorv;

SampledInput Distributed(Distribution d) {
  SampledInput in;
  in.kind = SampledInput::Kind::Distribution;
  in.dist = d;
  return in;
}

SampledInput Range(double lo, double hi, bool log = false) {
  SampledInput in;
  in.lo = lo;
  in.hi = hi;
  in.log = log;
  return in;
}

SampledInput Choice(std::size_t n) {
  SampledInput in;
  in.kind = SampledInput::Kind::Choice;
  in.choices = n;
  return in;
}

// Every distribution's value must be above zero, as most inputs of a case must.
const DrawCheck kAboveZero = [](std::size_t, double x, std::span<const double>) {
  return x > 0 ? std::string() : std::string("not above zero");
};

std::vector<double> Rows(const std::vector<double>& values, std::size_t width, std::size_t first,
                         std::size_t count) {
  const std::size_t stop = std::min(values.size() / width, first + count);
  if (first >= stop) return {};
  return {values.begin() + static_cast<std::ptrdiff_t>(first * width),
          values.begin() + static_cast<std::ptrdiff_t>(stop * width)};
}

// The rows a sweep's seed has always drawn: a uniform distribution some of which is refused, a
// range, a choice of three and a triangular distribution.
TEST(DrawSample, ASeedDrawsTheRowsItAlwaysDrew) {
  SampleDesign design;
  design.inputs = {Distributed({DistributionKind::Uniform, -0.2, 1, 0}), Range(10, 20), Choice(3),
                   Distributed({DistributionKind::Triangular, 0, 1, 4})};
  design.count = 3;
  design.seed = 42;
  const struct {
    DesignKind kind;
    int redraws;
    std::vector<double> rows;
  } seeded[] = {
      {DesignKind::Random,
       0,
       {0.7061866395454468, 16.390313938546974, 2, 0.7383026036319716,  //
        0.883922759714054, 10.940683117628371, 1, 1.2567632973937917,   //
        0.12864892208460488, 13.902708814142937, 0, 1.6092819211985865}},
      {DesignKind::LatinHypercube,
       1,
       {0.07410851468899943, 14.634236271380978, 1, 2.619718273647499,   //
        0.45493525695948517, 12.755165852674718, 0, 1.0021464415333603,  //
        0.7795664302991108, 16.822676724736624, 2, 1.7617887428807029}},
      // Row 0's A, B, and A with each input from B.
      {DesignKind::Saltelli, 0, {0.10128740419889043, 14.82972025249259,  1, 2.0656727467343976,  //
                                 0.4990410368504456,  17.164394887351655, 0, 0.3652341051403133,  //
                                 0.4990410368504456,  14.82972025249259,  1, 2.0656727467343976,  //
                                 0.10128740419889043, 17.164394887351655, 1, 2.0656727467343976,  //
                                 0.10128740419889043, 14.82972025249259,  0, 2.0656727467343976,  //
                                 0.10128740419889043, 14.82972025249259,  1, 0.3652341051403133}},
  };
  for (const auto& s : seeded) {
    SCOPED_TRACE(static_cast<int>(s.kind));
    design.kind = s.kind;
    const SampleDraw draw = DrawSample(design, kAboveZero);
    ASSERT_FALSE(draw.fault);
    EXPECT_EQ(draw.values.size(), DesignRows(design) * 4);
    EXPECT_EQ(Rows(draw.values, 4, 0, s.rows.size() / 4), s.rows);
    EXPECT_EQ(draw.redraws, (std::vector<int>{s.redraws, 0, 0, 0}));
  }
}

// An array task draws only its rows: they must be the whole draw's there, value for value.
TEST(DrawSampleRows, EveryRunOfRowsIsTheWholeDrawsRowsThere) {
  SampledInput sure = Distributed({DistributionKind::Lognormal, 100, 1.3, 0});
  sure.passesEverywhere = true;
  SampledInput whole = Distributed({DistributionKind::Normal, 30, 12, 0});
  whole.whole = true;
  const SampledInput refused = Distributed({DistributionKind::Normal, 20, 20, 0});
  const struct {
    const char* what;
    DesignKind kind;
    std::vector<SampledInput> inputs;
    std::vector<RankCorrelation> correlations;
  } designs[] = {
      {"random, a range and a choice",
       DesignKind::Random,
       {Range(50, 500), Range(0.5, 50, true), Choice(2)},
       {}},
      {"random, values redrawn", DesignKind::Random, {refused, sure}, {}},
      {"lhs, values redrawn, whole numbers",
       DesignKind::LatinHypercube,
       {sure, whole, Choice(3)},
       {}},
      {"lhs, correlated",
       DesignKind::LatinHypercube,
       {sure, Range(1, 5), whole},
       {{0, 1, 0.7}, {2, 1, -0.3}}},
      {"saltelli", DesignKind::Saltelli, {sure, Range(0.5, 50, true), whole, Choice(2)}, {}},
  };
  for (const auto& d : designs) {
    SCOPED_TRACE(d.what);
    const SampleDesign design{d.kind, 97, 9, d.inputs, d.correlations};
    const SampleDraw all = DrawSample(design, kAboveZero);
    ASSERT_FALSE(all.fault);
    const std::size_t width = d.inputs.size(), n = DesignRows(design);
    ASSERT_EQ(all.values.size(), n * width);
    const std::pair<std::size_t, std::size_t> runs[] = {
        {0, n}, {0, 1}, {n / 3, 7}, {n / 2, 1}, {n - 5, 5}, {n - 3, 10}, {n, 4}, {n + 2, 1}};
    for (const auto& [first, count] : runs) {
      SCOPED_TRACE(std::to_string(first) + " +" + std::to_string(count));
      EXPECT_EQ(DrawSampleRows(design, kAboveZero, first, count),
                Rows(all.values, width, first, count));
    }
  }
}

TEST(DrawSample, ARefusedValueIsDrawnAgainInItsStratumUnderItsRowUntilTheLimit) {
  // A value above 0.5 is refused in a row whose choice is 1, taken in one whose choice is 0.
  const DrawCheck check = [](std::size_t input, double x, std::span<const double> row) {
    return input == 0 && row[1] == 1 && x > 0.5 ? std::string("too high") : std::string();
  };
  SampleDesign design{DesignKind::Random,
                      200,
                      3,
                      {Distributed({DistributionKind::Uniform, 0, 1, 0}), Choice(2)},
                      {}};
  const SampleDraw draw = DrawSample(design, check);
  ASSERT_FALSE(draw.fault);
  EXPECT_GT(draw.redraws[0], 0);
  bool highKept = false;
  for (std::size_t r = 0; r < 200; ++r) {
    const double x = draw.values[2 * r], choice = draw.values[2 * r + 1];
    if (choice == 1) EXPECT_LE(x, 0.5) << r;
    highKept = highKept || x > 0.5;
  }
  EXPECT_TRUE(highKept);

  // In a Latin hypercube within its stratum: still one value in each. Most of the first stratum
  // lies below zero.
  constexpr int n = 50;
  design = {DesignKind::LatinHypercube,
            n,
            5,
            {Distributed({DistributionKind::Uniform, -0.019, 0.981, 0})},
            {}};
  const SampleDraw lhs = DrawSample(design, kAboveZero);
  ASSERT_FALSE(lhs.fault);
  EXPECT_GT(lhs.redraws[0], 0);
  std::set<int> strata;
  for (double x : lhs.values) {
    EXPECT_GT(x, 0);
    strata.insert(static_cast<int>((x + 0.019) * n));
  }
  EXPECT_EQ(strata.size(), static_cast<std::size_t>(n));

  // A stratum wholly refused cannot be drawn: the fault names the input, its stratum and why,
  // and a run of rows drawn alone holds those before it.
  design.inputs = {Distributed({DistributionKind::Uniform, -1, 9, 0})};
  design.count = 10;
  const SampleDraw refused = DrawSample(design, kAboveZero);
  ASSERT_TRUE(refused.fault);
  EXPECT_EQ(refused.fault->input, 0u);
  EXPECT_EQ(refused.fault->stratum, 1);
  EXPECT_EQ(refused.fault->why, "not above zero");
  EXPECT_EQ(refused.redraws[0], kMaxDraws - 1);
  EXPECT_TRUE(refused.values.empty());
  const std::vector<double> before = DrawSampleRows(design, kAboveZero, 0, 10);
  EXPECT_LT(before.size(), 10u);
  for (double x : before) EXPECT_GT(x, 0);
}

}  // namespace
