// Distributions, redraws, correlated pairs and the Saltelli design, as a sweep describes, draws
// and records them.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"
#include "stats/Hazard.h"
#include "stats/Sobol.h"
#include "study/SweepPlan.h"
#include "sweep/PlanTestSupport.h"

namespace {

using namespace dorv::sweep;
using dorv::Distribution;
using dorv::DistributionKind;
using dorvtest::MustParse;
using dorvtest::Number;

// Builds a plan from the texts a user would type. The order of varies is also the order of each
// case's values, which is what Column's index relies on.
SweepPlan PlanOf(std::vector<std::string> varies, Sample sample = {},
                 std::vector<std::string> correlate = {}) {
  SweepPlan plan;
  // A base every input of which passes its check.
  plan.base.InitLen = plan.base.Dmax = plan.base.GammaR = plan.base.TauY = "10";
  plan.base.RhoMud = "1600";
  plan.base.rhoambient = "1000";
  plan.base.DeltaT = "0.01";
  plan.base.EndTime = plan.base.WriteOutPeriod = "1";
  for (const auto& a : varies) plan.vary.push_back(MustParse(a));
  for (const auto& c : correlate) {
    std::string why;
    const auto parsed = ParseCorrelation(c, why);
    EXPECT_TRUE(parsed) << c << ": " << why;
    // A correlation that does not parse is reported and left out, so the test goes on to show its
    // other failures.
    if (parsed) plan.correlate.push_back(*parsed);
  }
  plan.sample = sample;
  return plan;
}

// One input's values in case order, turned back into numbers from the text the cases hold.
std::vector<double> Column(const std::vector<Case>& cases, std::size_t d) {
  std::vector<double> values;
  for (const Case& c : cases) values.push_back(Number(c.values[d]));
  return values;
}

// Written with erfc, which keeps its precision far down the lower tail. NormalCdf(0) is 0.5.
double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// A form with two parameters must leave the third at 0. The capital in Uniform checks that the
// name is read in either case.
TEST(SweepDistribution, ReadsEachForm) {
  const struct {
    const char* arg;
    DistributionKind kind;
    double a, b, c;
  } good[] = {
      {"TauY=normal:100:20", DistributionKind::Normal, 100, 20, 0},
      {"GammaR=lognormal:5:2.5", DistributionKind::Lognormal, 5, 2.5, 0},
      {"Dmax=uniform:2:8", DistributionKind::Uniform, 2, 8, 0},
      {"InitLen=triangular:50:80:200", DistributionKind::Triangular, 50, 80, 200},
      {"Nodes=Uniform:21:41", DistributionKind::Uniform, 21, 41, 0},
  };
  for (const auto& g : good) {
    SCOPED_TRACE(g.arg);
    const Vary v = MustParse(g.arg);
    // Fatal, because the lines below dereference the distribution.
    ASSERT_TRUE(v.dist);
    EXPECT_EQ(v.dist->kind, g.kind);
    EXPECT_EQ(v.dist->a, g.a);
    EXPECT_EQ(v.dist->b, g.b);
    EXPECT_EQ(v.dist->c, g.c);
    // uniform:2:8 must stay a distribution; it does not also become a range that a grid could lay
    // out.
    EXPECT_FALSE(v.range);
  }
}

TEST(SweepDistribution, IsSampledOnlyAndCorrelationsAreCheckedWithTheDescription) {
  // Each plan fails for one reason, and the message must name it. In the last, every pair is
  // possible by itself but not the three together: the determinant is 1 + 2 * 0.9 * 0.9 * (-0.9) -
  // 3 * 0.81 = -2.888, below zero.
  const struct {
    SweepPlan plan;
    const char* mustSay;
  } bad[] = {
      {PlanOf({"TauY=normal:100:20"}), "a distribution is sampled, not laid out on a grid"},
      {[] {
         // PlanOf has no argument for a search or a target, so this entry sets them on a copy
         // within the table.
         SweepPlan p = PlanOf({"TauY=normal:100:20"});
         p.search.on = true;
         p.targets.runout = 100;
         return p;
       }(),
       "a distribution is sampled"},
      {PlanOf({"TauY=normal:100:20", "GammaR=1:5"}, {}, {"TauY,GammaR=0.5"}),
       "a distribution is sampled"},
      {PlanOf({"TauY=50,60", "GammaR=1:5"}, {}, {"TauY,GammaR=0.5"}), "--correlate needs a sample"},
      {PlanOf({"TauY=50:60", "GammaR=1:5"}, {SampleKind::Saltelli, 4, 1}, {"TauY,GammaR=0.5"}),
       "independent inputs"},
      {PlanOf({"TauY=50:60"}, {SampleKind::Lhs, 4, 1}, {"TauY,GammaR=0.5"}),
       "'GammaR' is not a varied input"},
      {PlanOf({"TauY=50,60", "GammaR=1:5"}, {SampleKind::Lhs, 4, 1}, {"TauY,GammaR=0.5"}),
       "'TauY' is a list"},
      {PlanOf({"TauY=50:60"}, {SampleKind::Lhs, 4, 1}, {"TauY,txtTauY=0.5"}), "with itself"},
      {PlanOf({"TauY=50:60", "GammaR=1:5"}, {SampleKind::Lhs, 4, 1},
              {"TauY,GammaR=0.5", "GammaR,TauY=0.2"}),
       "given twice"},
      {PlanOf({"TauY=50:60", "GammaR=1:5", "Dmax=1:2"}, {SampleKind::Lhs, 4, 1},
              {"TauY,GammaR=0.9", "GammaR,Dmax=0.9", "TauY,Dmax=-0.9"}),
       "not positive definite"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.mustSay);
    EXPECT_NE(CheckPlan(b.plan).find(b.mustSay), std::string::npos) << CheckPlan(b.plan);
  }
  // The counterpart of the refusals: the same distribution passes with every kind of sample tried
  // here, and a correlation passes with a Latin hypercube.
  for (SampleKind kind : {SampleKind::Lhs, SampleKind::Random, SampleKind::Saltelli}) {
    EXPECT_EQ(CheckPlan(PlanOf({"TauY=normal:100:20", "GammaR=1:5"}, {kind, 10, 1})), "");
  }
  EXPECT_EQ(CheckPlan(PlanOf({"TauY=normal:100:20", "GammaR=1:5"}, {SampleKind::Lhs, 10, 1},
                             {"TauY,GammaR=-0.5"})),
            "");
  std::string why;
  for (const char* text :
       {"TauY,GammaR", "TauY=0.5", "TauY,GammaR=1", "TauY,GammaR=-1.5", "TauY,GammaR=x"}) {
    // Refused in turn for having no value, only one name, a value at the limit 1, one beyond -1,
    // and one that is no number. The coefficient must lie strictly between -1 and 1.
    EXPECT_FALSE(ParseCorrelation(text, why)) << text;
  }
}

// A value in each stratum of the distribution's probability, whatever the distribution.
TEST(SweepDistribution, LatinHypercubeHoldsOneValueInEachStratumOfTheDistribution) {
  constexpr int n = 64;
  const SweepPlan plan = PlanOf({"TauY=normal:100:20", "GammaR=lognormal:5:2", "Dmax=uniform:2:8",
                                 "InitLen=triangular:50:80:200"},
                                {SampleKind::Lhs, n, 4});
  const Drawing d = DrawCases(plan);
  ASSERT_EQ(d.fault, "");
  ASSERT_EQ(d.cases.size(), static_cast<std::size_t>(n));
  // The distribution functions, in the order of the plan's inputs. They undo the drawing: a value
  // goes back to the probability it was drawn at.
  const std::function<double(double)> cdf[] = {
      [](double x) { return NormalCdf((x - 100) / 20); },
      [](double x) { return NormalCdf(std::log(x / 5) / std::log(2.0)); },
      [](double x) { return (x - 2) / 6; },
      [](double x) {
        // The two branches meet at the mode 80: 30² / (150 * 30) = 0.2, and 1 - 120² / (150 * 120)
        // = 0.2.
        return x <= 80 ? (x - 50) * (x - 50) / (150.0 * 30)
                       : 1 - (200 - x) * (200 - x) / (150.0 * 120);
      },
  };
  for (std::size_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(plan.vary[k].name);
    std::set<int> strata;
    // The probability times n, cut to a whole number, is the stratum: TauY = 100 has probability
    // 0.5 and falls in stratum 32 of 0 to 63.
    for (double x : Column(d.cases, k)) strata.insert(static_cast<int>(cdf[k](x) * n));
    // 64 values in 64 different strata leave none empty and none with two. The first and last
    // index below pin the strata to 0 to 63.
    EXPECT_EQ(strata.size(), static_cast<std::size_t>(n));
    EXPECT_EQ(*strata.begin(), 0);
    EXPECT_EQ(*strata.rbegin(), n - 1);
  }
  // One count for each varied input, here all zero since these distributions give no value that
  // fails its check.
  EXPECT_EQ(d.redraws, std::vector<int>(4, 0));
  EXPECT_EQ(RedrawReport(plan, d),
            "redrawn to pass their inputs' checks: TauY 0, GammaR 0, Dmax 0, InitLen 0");
}

TEST(SweepDistribution, ValuesThatFailTheirCheckAreRedrawnCountedAndNeverKept) {
  // About a sixth of normal:20:20 is not above zero: at random every such draw is drawn again,
  // as many times as a replay of the same generator finds.
  const SweepPlan plan = PlanOf({"TauY=normal:20:20"}, {SampleKind::Random, 300, 8});
  // One input only, so the generator's numbers all go to TauY and the replay below can follow them
  // one by one.
  const Drawing d = DrawCases(plan);
  ASSERT_EQ(d.fault, "");
  // Must use the sweep's seed and one number for each attempt. Every failed attempt is counted and
  // the next number tried, until the case has a value above zero.
  std::mt19937_64 rng(8);
  int failed = 0;
  for (int k = 0; k < 300; ++k) {
    while (!(20 + 20 * dorv::NormalQuantile(dorv::UnitFromBits(rng())) > 0)) ++failed;
  }
  // Makes sure the case is exercised at all. With a failure chance near 0.159, about 300 * 0.159 /
  // 0.841 = 57 redraws are to be expected.
  EXPECT_GT(failed, 20);
  EXPECT_EQ(d.redraws, std::vector<int>{failed});
  for (double x : Column(d.cases, 0)) EXPECT_GT(x, 0);
  EXPECT_NE(SweepToml(plan).find("TauY = " + std::to_string(failed)), std::string::npos)
      << SweepToml(plan);

  // In a Latin hypercube the value is drawn again within its stratum: the design stays one per
  // stratum. Nodes must be 2 to 32767 and HBExp at most 1 for Herschel-Bulkley.
  const SweepPlan lhs =
      PlanOf({"TauY=normal:100:40", "Nodes=normal:30:12", "HBExp=uniform:0.2:1.004"},
             {SampleKind::Lhs, 100, 2});
  // TauY falls below zero with a chance of about 0.006, less than one stratum's 0.01, so even its
  // lowest stratum still holds values that pass.
  const Drawing e = DrawCases(lhs);
  ASSERT_EQ(e.fault, "");
  // The lowest of the 100 strata ends about 2.33 deviations below the mean, at 30 - 2.33 * 12 =
  // 2.04, so only its upper edge reaches the least allowed count of 2.
  EXPECT_GT(e.redraws[1], 0);
  // A stratum is 0.804 / 100 = 0.00804 wide, so the last runs from 0.99596 to 1.004 and about half
  // of it lies beyond 1.
  EXPECT_GT(e.redraws[2], 0);
  std::set<int> strata;
  for (double x : Column(e.cases, 0)) {
    EXPECT_GT(x, 0);
    strata.insert(static_cast<int>(NormalCdf((x - 100) / 40) * 100));
  }
  // The redraws stayed within their strata: there are still 100 different ones among 100 cases.
  EXPECT_EQ(strata.size(), 100u);
  for (double x : Column(e.cases, 1)) EXPECT_GE(x, 2);
  for (double x : Column(e.cases, 2)) EXPECT_LE(x, 1);

  // A stratum wholly beyond the limits cannot be drawn: the sweep is refused, naming the input
  // and its check.
  const std::string fault = CheckPlan(PlanOf({"TauY=normal:20:20"}, {SampleKind::Lhs, 20, 1}));
  // The lowest of 20 strata ends 1.645 deviations below the mean, at 20 - 32.9 = -12.9. No redraw
  // within it could ever pass, so it has to be reported as a fault and not tried for ever.
  EXPECT_NE(fault.find("'TauY=normal:20:20': no value of stratum"), std::string::npos) << fault;
  EXPECT_NE(fault.find("txtTauY: Value must be greater than zero!"), std::string::npos) << fault;
}

TEST(SweepDistribution, CorrelatedPairsReachTheirRankCorrelationAndKeepTheirStrata) {
  constexpr int n = 500;
  // TauY and Dmax are each tied to GammaR but not to each other. That pair has no entry, and its
  // rank correlation is checked to stay near zero.
  const SweepPlan plan = PlanOf({"TauY=lognormal:100:2", "GammaR=1:50:log", "Dmax=normal:10:2"},
                                {SampleKind::Lhs, n, 6}, {"TauY,GammaR=0.7", "GammaR,Dmax=-0.4"});
  ASSERT_EQ(CheckPlan(plan), "");
  const std::vector<Case> cases = MakeCases(plan);
  const auto tau = Column(cases, 0), gamma = Column(cases, 1), dmax = Column(cases, 2);
  EXPECT_NEAR(dorv::Spearman(tau, gamma).rho, 0.7, 0.05);
  EXPECT_NEAR(dorv::Spearman(gamma, dmax).rho, -0.4, 0.05);
  EXPECT_NEAR(dorv::Spearman(tau, dmax).rho, 0.0, 0.08);
  std::set<int> strata;
  // For a range even in the logarithm from 1 to 50, ln x / ln 50 is the probability, and times n
  // it gives the stratum.
  for (double x : gamma) strata.insert(static_cast<int>(std::log(x) / std::log(50.0) * n));
  EXPECT_EQ(strata.size(), static_cast<std::size_t>(n));
  // The same values as without the correlation, in another order.
  SweepPlan apart = plan;
  // The plan without its pairs, but with the same seed, gives the values before they are
  // reordered.
  apart.correlate.clear();
  auto a = Column(MakeCases(apart), 0), b = tau;
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  // Exact equality of the sorted values: correlating may move a value to another case but not
  // alter it.
  EXPECT_EQ(a, b);
}

TEST(SweepSaltelli, CasesAreTheDesignsMatricesNumberedRowByRow) {
  // Eight rows of three inputs, one of them a list, to show that a list takes its place in the
  // matrices like a range.
  constexpr int n = 8;
  const SweepPlan plan = PlanOf({"TauY=normal:100:20", "GammaR=1:50:log", "rheology=hb,bilinear"},
                                {SampleKind::Saltelli, n, 3});
  ASSERT_EQ(CheckPlan(plan), "");
  // 250001 rows times two inputs plus two matrices is 250001 * 4 = 1000004 cases.
  EXPECT_EQ(CaseCountFault(PlanOf({"TauY=1:2", "Dmax=1:2"}, {SampleKind::Saltelli, 250001, 1})),
            "the sweep has 1000004 cases; a sweep holds at most 1000000");
  const std::vector<Case> cases = MakeCases(plan);
  constexpr int k = 3;
  // 8 * (3 + 2) = 40: for each row one case of A, one of B, and one for each input.
  ASSERT_EQ(cases.size(), static_cast<std::size_t>(n * (k + 2)));
  std::set<std::string> aTau, bTau;
  for (int r = 0; r < n; ++r) {
    // SaltelliCase gives a case number counted from 1, hence the - 1 for the index. Its second
    // argument picks the matrix: 0 is A, 1 is B, and 2 + i is A with column i from B.
    const Case& a = cases[static_cast<std::size_t>(dorv::SaltelliCase(r, 0, k) - 1)];
    const Case& b = cases[static_cast<std::size_t>(dorv::SaltelliCase(r, 1, k) - 1)];
    EXPECT_EQ(a.number, dorv::SaltelliCase(r, 0, k));
    aTau.insert(a.values[0]);
    bTau.insert(b.values[0]);
    for (int i = 0; i < k; ++i) {
      const Case& ab = cases[static_cast<std::size_t>(dorv::SaltelliCase(r, 2 + i, k) - 1)];
      EXPECT_EQ(ab.number, dorv::SaltelliCase(r, 2 + i, k));
      for (int j = 0; j < k; ++j) {
        const auto col = static_cast<std::size_t>(j);
        // Only column i may come from B. Two cases that differ in one input are what the
        // sensitivity of that input is worked out from.
        EXPECT_EQ(ab.values[col], (j == i ? b : a).values[col]) << r << " " << i << " " << j;
      }
    }
  }
  // A and B are two Latin hypercubes: one value per stratum each, and apart.
  std::set<int> strata;
  for (const std::string& t : aTau)
    strata.insert(static_cast<int>(NormalCdf((Number(t) - 100) / 20) * n));
  EXPECT_EQ(strata.size(), static_cast<std::size_t>(n));
  for (const std::string& t : aTau) EXPECT_EQ(bTau.count(t), 0u);
}

// An array task draws only its chunk: every chunk must be the same cases, value for value, as the
// whole sweep's at the same place, whichever design drew them.
TEST(SweepCaseRange, EveryChunkIsTheWholeSweepsCasesThere) {
  // Each entry draws in a way that could make a chunk depend on the cases before it: repeated grid
  // values, redraws, reordering for a correlation, or rows of several matrices.
  const struct {
    const char* what;
    SweepPlan plan;
  } designs[] = {
      {"grid, rounded node counts met once",
       PlanOf({"TauY=50:500:7", "Nodes=21:24:7", "rheology=hb,bilinear"})},
      {"random, ranges and a list",
       PlanOf({"TauY=50:500", "GammaR=0.5:50:log", "HBExp=0.5,1"}, {SampleKind::Random, 97, 3})},
      {"random, distributions within their limits",
       PlanOf({"TauY=lognormal:100:1.3", "GammaR=lognormal:5:1.5"}, {SampleKind::Random, 97, 1})},
      {"lhs, distributions within their limits",
       PlanOf({"TauY=lognormal:100:1.3", "Nodes=uniform:21:80", "HBExp=uniform:0.2:1"},
              {SampleKind::Lhs, 97, 5})},
      {"lhs, an exponent beyond the bilinear rheology's",
       PlanOf({"HBExp=uniform:0.2:0.9", "rheology=hb,bilinear"}, {SampleKind::Lhs, 60, 4})},
      {"random, values redrawn", PlanOf({"TauY=normal:20:20"}, {SampleKind::Random, 97, 8})},
      {"lhs, values redrawn",
       PlanOf({"TauY=normal:100:40", "Nodes=normal:30:12", "HBExp=uniform:0.2:1.004"},
              {SampleKind::Lhs, 97, 2})},
      {"lhs, correlated", PlanOf({"TauY=lognormal:100:1.3", "GammaR=lognormal:5:1.5"},
                                 {SampleKind::Lhs, 97, 6}, {"TauY,GammaR=0.7"})},
      {"saltelli", PlanOf({"TauY=lognormal:100:1.3", "GammaR=0.5:50:log", "HBExp=0.5,1"},
                          {SampleKind::Saltelli, 23, 9})},
  };
  for (const auto& d : designs) {
    SCOPED_TRACE(d.what);
    const std::vector<Case> all = MakeCases(d.plan);
    ASSERT_FALSE(all.empty());
    // The total must agree with what is drawn. In the grid, 21 to 24 in seven steps rounds to four
    // node counts, so it has 7 * 4 * 2 = 56 cases and not 98.
    EXPECT_EQ(CaseTotal(d.plan), all.size());
    const std::size_t n = all.size();
    // Pairs of a start counted from 0 and a length. {n - 3, 10} runs past the end and is cut to 3
    // cases; the last two start at or beyond it and give none. A design needs at least 5 cases for
    // n - 5.
    const std::pair<std::size_t, std::size_t> chunks[] = {
        {0, n}, {0, 1}, {n / 3, 7}, {n / 2, 1}, {n - 5, 5}, {n - 3, 10}, {n, 4}, {n + 2, 1}};
    for (const auto& [first, count] : chunks) {
      SCOPED_TRACE(std::to_string(first) + " +" + std::to_string(count));
      const std::vector<Case> chunk = MakeCaseRange(d.plan, first, count);
      // The comparison comes first because the sizes are unsigned: for a start of n + 2, n - first
      // would wrap to a huge number.
      ASSERT_EQ(chunk.size(), first >= n ? 0 : std::min(count, n - first));
      for (std::size_t k = 0; k < chunk.size(); ++k) {
        // A case keeps its number in the whole sweep and is not counted anew from the chunk's
        // start, so rows from separate tasks can be put together.
        EXPECT_EQ(chunk[k].number, all[first + k].number);
        EXPECT_EQ(chunk[k].values, all[first + k].values);
      }
    }
  }
}

TEST(SweepToml, EveryNewKeyReadsBackAndAnEarlierFileKeepsItsIdentity) {
  dorvtest::TempDir dir;
  const auto path = (dir / "sweep.toml").string();
  std::string why;
  // Between them the two plans write the keys tested here: distributions, correlations and redraws
  // in the first, the Saltelli design in the second.
  const struct {
    SweepPlan plan;
    std::vector<const char*> says;
  } plans[] = {
      {PlanOf({"TauY=normal:20:20", "GammaR=1:50:log", "Dmax=triangular:1:2:8"},
              {SampleKind::Random, 40, 5}, {"TauY,GammaR=-0.25", "Dmax,GammaR=0.5"}),
       {"values = 'normal:20:20'", "inputs = 'TauY,GammaR'", "rho = -0.25", "[redraws]",
        "Dmax = 0"}},
      {PlanOf({"TauY=lognormal:50:1.5", "GammaR=1:50:log"}, {SampleKind::Saltelli, 6, 2}),
       {"sample = 'saltelli:6:2'", "[design]", "kind = 'saltelli'", "rows = 6", "inputs = 2",
        "matrices = 'lhs'"}},
  };
  for (const auto& p : plans) {
    const std::string toml = SweepToml(p.plan);
    for (const char* s : p.says) EXPECT_NE(toml.find(s), std::string::npos) << s << "\n" << toml;
    dorvtest::WriteFile(path, toml);
    const auto back = ReadSweepToml(path, why);
    ASSERT_TRUE(back) << why;
    // Both are needed: an equal identity shows the same sweep, and the equal text below shows that
    // derived parts such as the redraw counts come out the same as well.
    EXPECT_EQ(Identity(*back), Identity(p.plan));
    EXPECT_EQ(SweepToml(*back), toml);
    const auto a = MakeCases(p.plan), b = MakeCases(*back);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].values, b[k].values);
  }
  // The correlations decide the cases; the design and the redraws follow from the rest.
  SweepPlan weaker = plans[0].plan;
  // Changes the first pair's coefficient from -0.25 to -0.2 and nothing else, so the identity must
  // differ for that reason alone.
  weaker.correlate[0].rho = -0.2;
  EXPECT_NE(Identity(weaker), Identity(plans[0].plan));
  EXPECT_EQ(Identity(plans[1].plan).find("design"), std::string::npos);
  EXPECT_EQ(Identity(plans[0].plan).find("redraws"), std::string::npos);

  // A file of the version before, with none of these keys: the same identity and cases as that
  // version gave it.
  dorvtest::WriteFile(path,
                      "sample = 'lhs:12:9'\nversion = '1.0'\n\n[base]\nXTail = '0'\n"
                      "InitLen = '100'\nDmax = '10'\nBedFile = '/data/slope.bed'\nGammaR = '5'\n"
                      "HBExp = '0.5'\nTauY = '100'\nRhoMud = '1600'\nrhoambient = '1000'\n"
                      "ArtVisc = '0.005'\nNodes = '21'\nDeltaT = '0.0004'\nEndTime = '60'\n"
                      "WriteOutPeriod = '1'\nrheology = 'hb'\nscheme = 'implicit'\n\n[[vary]]\n"
                      "name = 'TauY'\nvalues = '50:500'\n\n[[vary]]\nname = 'GammaR'\n"
                      "values = '0.5:50:log'\n\n[calibration]\ntarget_runout_m = 1791.5\n"
                      "tolerance_percent = 0.5\n");
  // Not const, because its sample is replaced below to draw fewer cases.
  auto earlier = ReadSweepToml(path, why);
  ASSERT_TRUE(earlier) << why;
  // The identity holds the sample, the base in sorted order and the varied inputs. The version and
  // the calibration's target are not in it, so changing those does not make it another sweep.
  EXPECT_EQ(Identity(*earlier),
            "sample = 'lhs:12:9'\n\n[base]\nArtVisc = '0.005'\nBedFile = '/data/slope.bed'\n"
            "DeltaT = '0.0004'\nDmax = '10'\nEndTime = '60'\nGammaR = '5'\nHBExp = '0.5'\n"
            "InitLen = '100'\nNodes = '21'\nRhoMud = '1600'\nTauY = '100'\nWriteOutPeriod = '1'\n"
            "XTail = '0'\nrheology = 'hb'\nrhoambient = '1000'\nscheme = 'implicit'\n\n[[vary]]\n"
            "name = 'TauY'\nvalues = '50:500'\n\n[[vary]]\nname = 'GammaR'\n"
            "values = '0.5:50:log'");
  // TauY and GammaR of three Latin hypercube cases, then of three random ones, both with seed 9.
  // Compared as text, so a change in the generator, the order of draws or the number format shows
  // here.
  const std::vector<std::vector<std::string>> before = {
      {"385.39103048058536", "0.5138110076817441"}, {"185.03914960319167", "2.9081518444663823"},
      {"332.09600499197336", "11.142747757353781"}, {"283.33359584944026", "4.990960487451403"},
      {"443.51164840197714", "22.63215604743619"},  {"156.17309144175607", "0.5425880241080496"}};
  std::size_t at = 0;
  // The order of the kinds must match the table above, as one index runs through both.
  for (SampleKind kind : {SampleKind::Lhs, SampleKind::Random}) {
    earlier->sample = {kind, 3, 9};
    for (const Case& c : MakeCases(*earlier)) EXPECT_EQ(c.values, before[at++]);
  }
}

}  // namespace
