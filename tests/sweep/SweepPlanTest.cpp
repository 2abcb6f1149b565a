/*
 * Checks how the description of a sweep is read, checked, turned into cases and kept in a file,
 * without running a case. Texts such as TauY=50:500:10 are parsed into inputs, gathered in a plan,
 * checked by CheckPlan and expanded by MakeCases, whose values are compared as texts. The
 * sweep.toml tests send a plan through SweepToml and ReadSweepToml and compare Identity, which
 * tells whether two plans describe the same sweep. Refusals are matched by a fragment of their
 * message, so the rest of the wording may change freely. The tests share no state; those that
 * write files do so in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"
#include "formats/NumberFormat.h"
#include "formats/Provenance.h"
#include "study/SweepPlan.h"
#include "sweep/PlanTestSupport.h"

namespace {

using namespace dorv::sweep;
using dorvtest::MustParse;
using dorvtest::Number;

// The order of `varies` is the order of each case's values, so index 0 in a test means the first
// text given. The base case keeps its defaults and CheckPlan is not called, which lets tests build
// plans that it must refuse.
SweepPlan PlanOf(std::vector<std::string> varies, Sample sample = {}) {
  SweepPlan plan;
  for (const auto& a : varies) plan.vary.push_back(MustParse(a));
  plan.sample = sample;
  return plan;
}

// The values that one varied input takes over the cases, in case order. `d` is the input's place
// in the plan's vary list and is not checked, so it must be below the number of inputs.
std::vector<std::string> Column(const std::vector<Case>& cases, std::size_t d) {
  std::vector<std::string> values;
  for (const Case& c : cases) values.push_back(c.values[d]);
  return values;
}

// Each text breaks one rule of the NAME=VALUES grammar. A range of equal ratios needs ends above
// zero, and a distribution needs a spread: triangular:3:3:3 has its mode in bounds but no width,
// while uniform:-1e308:1e308 has finite ends whose difference overflows a double.
TEST(SweepVary, RefusesWhatCannotBeUnderstoodWithAClearReason) {
  struct Bad {
    const char* arg;
    const char* mustSay;
  };
  const Bad cases[] = {
      {"TauY", "NAME=VALUES"},
      {"Tauy2=50", "not an input a sweep can vary"},
      {"OutPath=/tmp", "not an input a sweep can vary"},
      {"TauY=", "no values"},
      {"TauY=50,abc,200", "'abc' is not a number"},
      {"TauY=50,,200", "'' is not a number"},
      {"TauY=50:500:0", "at least 1"},
      {"TauY=50:500:-3", "at least 1"},
      {"TauY=50:500:ten", "not a count"},
      {"TauY=50:500:2.5", "not a count"},
      {"TauY=500:50:10", "smaller to a greater"},
      {"TauY=50:x:10", "ends of a range"},
      {"TauY=50:500:10:log:9", "FROM:TO:COUNT"},
      {"TauY=50:500:10:cubic", "neither log nor lin"},
      {"GammaR=0:50:8:log", "above zero"},
      {"rheology=hb,plastic", "hb or bilinear"},
      {"TauY=normal:100", "normal:MEAN:SD"},
      {"TauY=normal:100:20:3", "normal:MEAN:SD"},
      {"TauY=normal:x:20", "'x' is not a finite number"},
      {"TauY=normal:100:0", "SD must be above zero"},
      {"TauY=normal:100:inf", "not a finite number"},
      {"TauY=lognormal:0:2", "MEDIAN must be above zero"},
      {"TauY=lognormal:50:1", "FACTOR (exp(sigma)) must be above 1"},
      {"TauY=uniform:8:2", "smaller to a greater"},
      {"TauY=uniform:-1e308:1e308", "a finite width"},
      {"TauY=triangular:1:5:4", "LO <= MODE <= HI"},
      {"TauY=triangular:3:3:3", "LO below HI"},
      {"TauY=triangular:1:2", "triangular:LO:MODE:HI"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.arg);
    // Declared anew for each text, so that a reason left by an earlier refusal cannot satisfy the
    // search below.
    std::string why;
    EXPECT_FALSE(ParseVary(b.arg, why));
    EXPECT_NE(why.find(b.mustSay), std::string::npos) << why;
  }
}

// The box is found whatever the case of the letters and with or without txt, but the name stays as
// typed. Code that asks whether two inputs are the same must therefore compare boxes, not names.
TEST(SweepVary, TakesBoxNamesWithOrWithoutTheirPrefixAndKeepsTheNameAsGiven) {
  const Vary a = MustParse("txtTauY=10,20");
  const Vary b = MustParse("tauy=10");
  const Vary c = MustParse("rhoambient=1000,1030");
  EXPECT_EQ(a.box, dorv::Box::txtTauY);
  EXPECT_EQ(a.name, "txtTauY");
  EXPECT_EQ(b.box, dorv::Box::txtTauY);
  EXPECT_EQ(b.name, "tauy");
  EXPECT_EQ(c.box, dorv::Box::txtrhoambient);
  EXPECT_EQ(a.list, (std::vector<std::string>{"10", "20"}));
}

// Three yield strengths, two node counts and two rheologies make 3 * 2 * 2 = 12 cases. Case index
// is 4 * i + 2 * j + k for the places i, j, k in the three lists, so the last is 4 * 2 + 2 * 1 + 1
// = 11.
TEST(SweepCases, GridRunsEveryCombinationFirstInputSlowest) {
  const auto cases =
      MakeCases(PlanOf({"TauY=50,100,200", "Nodes=21:41:2", "rheology=hb,bilinear"}));
  ASSERT_EQ(cases.size(), 12u);
  EXPECT_EQ(cases[0].values, (std::vector<std::string>{"50", "21", "hb"}));
  EXPECT_EQ(cases[1].values, (std::vector<std::string>{"50", "21", "bilinear"}));
  EXPECT_EQ(cases[2].values, (std::vector<std::string>{"50", "41", "hb"}));
  EXPECT_EQ(cases[11].values, (std::vector<std::string>{"200", "41", "bilinear"}));
  for (std::size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(cases[k].number, static_cast<int>(k) + 1);
}

TEST(SweepCases, RangesHitTheirEndsExactlyAndStepEvenlyInTheirSpacing) {
  // Ten values have nine steps between them: (500 - 50) / 9 = 50. Comparing texts also demands
  // that no rounding residue shows, such as a 149.99999999999997 for 150.
  const auto lin = Column(MakeCases(PlanOf({"TauY=50:500:10"})), 0);
  EXPECT_EQ(lin, (std::vector<std::string>{"50", "100", "150", "200", "250", "300", "350", "400",
                                           "450", "500"}));
  const auto log = Column(MakeCases(PlanOf({"GammaR=0.5:50:8:log"})), 0);
  ASSERT_EQ(log.size(), 8u);
  // The ends must be the texts of the given numbers; an end computed through logarithms could miss
  // by a last digit and fail here.
  EXPECT_EQ(log.front(), "0.5");
  EXPECT_EQ(log.back(), "50");
  // Equal ratios from one value to the next: 100^(1/7).
  for (std::size_t i = 1; i < log.size(); ++i)
    EXPECT_NEAR(Number(log[i]) / Number(log[i - 1]), std::pow(100.0, 1.0 / 7), 1e-12);
  // Texts read back as the very doubles the range gave.
  for (const auto& t : log) EXPECT_EQ(dorv::ShortestText(Number(t)), t);
}

// Seven values from 21 to 24 lie 0.5 apart, so they cannot all be whole. Rounded to whole counts
// some coincide, and each count is kept once: four cases come of the seven asked for.
TEST(SweepCases, NodeCountsAreWholeAndRunOnce) {
  const auto nodes = Column(MakeCases(PlanOf({"Nodes=21:24:7"})), 0);
  EXPECT_EQ(nodes, (std::vector<std::string>{"21", "22", "23", "24"}));
}

// A Latin hypercube of n cases cuts each input's range into n equal strata and draws once from
// each. Finding n different stratum numbers among n cases therefore proves that none was used
// twice.
TEST(SweepCases, LatinHypercubeUsesEveryStratumOfEveryInputOnce) {
  const int n = 40;
  const auto cases =
      MakeCases(PlanOf({"TauY=50:500", "GammaR=0.5:50:log"}, {SampleKind::Lhs, n, 7}));
  ASSERT_EQ(cases.size(), static_cast<std::size_t>(n));
  std::set<int> tauStrata, gammaStrata;
  for (const Case& c : cases) {
    const double tau = Number(c.values[0]), gamma = Number(c.values[1]);
    ASSERT_GE(tau, 50);
    // The upper end is excluded: at 500 the stratum below would be 450 / 450 * 40 = 40, one past
    // the last, 39.
    ASSERT_LT(tau, 500);
    // With 40 strata each is 11.25 wide. A tau of 100 gives 50 / 450 * 40 = 4.44, so stratum 4.
    tauStrata.insert(static_cast<int>((tau - 50) / 450 * n));
    // The range is logarithmic, so its strata are equal in the logarithm: a gamma of 1 gives ln 2
    // / ln 100 * 40 = 6.02, so stratum 6.
    gammaStrata.insert(static_cast<int>(std::log(gamma / 0.5) / std::log(100.0) * n));
  }
  EXPECT_EQ(tauStrata.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(gammaStrata.size(), static_cast<std::size_t>(n));
}

TEST(SweepCases, SamplesRepeatWithTheirSeedAndDifferWithAnother) {
  for (SampleKind kind : {SampleKind::Lhs, SampleKind::Random}) {
    const auto a = MakeCases(PlanOf({"TauY=50:500", "rheology=hb,bilinear"}, {kind, 25, 3}));
    const auto b = MakeCases(PlanOf({"TauY=50:500", "rheology=hb,bilinear"}, {kind, 25, 3}));
    const auto c = MakeCases(PlanOf({"TauY=50:500", "rheology=hb,bilinear"}, {kind, 25, 4}));
    EXPECT_EQ(Column(a, 0), Column(b, 0));
    EXPECT_EQ(Column(a, 1), Column(b, 1));
    // Only the numeric column has to differ between seeds 3 and 4; the column of words is checked
    // below just for holding both of them.
    EXPECT_NE(Column(a, 0), Column(c, 0));
    const auto rheologies = Column(a, 1);
    EXPECT_NE(std::count(rheologies.begin(), rheologies.end(), "hb"), 0);
    EXPECT_NE(std::count(rheologies.begin(), rheologies.end(), "bilinear"), 0);
  }
}

TEST(SweepSample, ParsesKindCountAndSeed) {
  std::string why;
  const auto s = ParseSample("lhs:100:42", why);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->kind, SampleKind::Lhs);
  EXPECT_EQ(s->count, 100);
  EXPECT_EQ(s->seed, 42u);
  // A seed left out is 1, so a sample given without one still repeats from run to run.
  EXPECT_EQ(ParseSample("random:5", why)->seed, 1u);
  for (const char* bad : {"lhs", "lhs:0", "lhs:-1", "sobol:10", "random:10:x", "lhs:1:2:3"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseSample(bad, why));
  }
}

// CheckPlan returns the reason for a refusal, or an empty text for a plan that can run. Each
// refused plan here parses well; its fault lies in how its parts go together.
TEST(SweepPlanCheck, RefusesDescriptionsThatCannotRun) {
  struct Bad {
    SweepPlan plan;
    const char* mustSay;
  };
  // The same box under two spellings, which a comparison of the names as typed would let through.
  SweepPlan twice = PlanOf({"TauY=1,2", "txtTauY=3"});
  SweepPlan noCount = PlanOf({"TauY=50:500"});
  SweepPlan searchThree = PlanOf({"TauY=50:500", "Dmax=5:10", "GammaR=1:5"});
  searchThree.search.on = true;
  searchThree.targets.runout = 1000;
  // A list, not a range: two fixed values leave a search nothing to move between.
  SweepPlan searchNone = PlanOf({"TauY=50,500"});
  searchNone.search.on = true;
  searchNone.targets.runout = 1000;
  SweepPlan searchNoTarget = PlanOf({"TauY=50:500"});
  searchNoTarget.search.on = true;
  const Bad cases[] = {
      {SweepPlan{}, "nothing is varied"},
      {twice, "varied twice"},
      {noCount, "needs a count"},
      {searchThree, "one or two inputs over ranges"},
      {searchNone, "one input over a range"},
      {searchNoTarget, "--target-runout"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.mustSay);
    EXPECT_NE(CheckPlan(b.plan).find(b.mustSay), std::string::npos) << CheckPlan(b.plan);
  }
  // The range refused above for want of a count passes here, because the sample supplies the
  // number of cases.
  EXPECT_EQ(CheckPlan(PlanOf({"TauY=50:500"}, {SampleKind::Random, 10, 1})), "");
  SweepPlan searchPerList = PlanOf({"Dmax=5,10", "TauY=50:500"});
  searchPerList.search.on = true;
  searchPerList.targets.runout = 1000;
  EXPECT_EQ(CheckPlan(searchPerList), "");
  // Three inputs pass where searchThree was refused: the limit of two counts ranges only, and Dmax
  // is a list.
  SweepPlan searchTwo = PlanOf({"Dmax=5,10", "TauY=50:500", "GammaR=0.5:50:log"});
  searchTwo.search.on = true;
  searchTwo.targets.runout = 1000;
  EXPECT_EQ(CheckPlan(searchTwo), "");
}

TEST(SweepToml, WrittenFileReadsBackAsTheSameSweep) {
  dorvtest::TempDir dir;
  SweepPlan plan = PlanOf({"TauY=50:500:10", "GammaR=0.5:50:4:log", "rheology=hb,bilinear"},
                          {SampleKind::Lhs, 12, 9});
  plan.base.InitLen = "100";
  // The double quotes and the space must survive the quoting of the file, or the path would read
  // back changed.
  plan.base.BedFile = "/data/bed \"one\".bed";
  plan.base.rheology = dorv::Rheology::Bilinear;
  plan.base.XTail = "-40";
  plan.targets.runout = 1791.5;
  plan.targets.tail = -20.5;
  plan.targets.length = 640;
  plan.targets.tolerance = 0.5;
  plan.scheme = dorv::SchemeVariant::Implicit;
  plan.paramFile = "base.prm";
  const auto path = (dir / "sweep.toml").string();
  const std::string toml = SweepToml(plan);
  dorvtest::WriteFile(path, toml);
  EXPECT_NE(toml.find("version = '" + std::string(dorv::ProgramVersion()) + "'"), std::string::npos)
      << toml;
  EXPECT_NE(toml.find("target_tail_m = -20.5"), std::string::npos) << toml;
  EXPECT_NE(toml.find("target_deposit_length_m = 640"), std::string::npos) << toml;
  std::string why;
  const auto back = ReadSweepToml(path, why);
  ASSERT_TRUE(back) << why;
  EXPECT_EQ(Identity(*back), Identity(plan));
  EXPECT_EQ(back->base.BedFile, plan.base.BedFile);
  EXPECT_EQ(back->base.rheology, dorv::Rheology::Bilinear);
  EXPECT_EQ(back->scheme, dorv::SchemeVariant::Implicit);
  EXPECT_EQ(back->targets.runout, 1791.5);
  EXPECT_EQ(back->targets.tail, -20.5);
  EXPECT_EQ(back->targets.length, 640);
  EXPECT_EQ(back->targets.tailStart, -40);  // the base case's XTail
  // Equal values in every case need the sample's kind, its count of 12 and its seed of 9 to come
  // back from the file, as well as the inputs and their order.
  const auto a = MakeCases(plan), b = MakeCases(*back);
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k].values, b[k].values);

  // A grid is ranked against a target but not made of it; a search is.
  SweepPlan other = plan;
  // The plan has targets but no search, so moving the runout leaves its cases, and with them its
  // identity, unchanged. A changed base input makes other cases.
  other.targets.runout = 1500;
  EXPECT_EQ(Identity(other), Identity(plan));
  other.base.TauY = "101";
  EXPECT_NE(Identity(other), Identity(plan));
  // Nor of the program's version.
  EXPECT_EQ(Identity(plan).find("version"), std::string::npos);
}

// A sweep file of an earlier version names no scheme: its sweep is classic. A sweep without a
// Herschel-Bulkley case is classic whatever it asks, being the same sweep either way.
TEST(SweepToml, SchemeIsAlwaysNamedAndAFileWithoutOneIsClassic) {
  dorvtest::TempDir dir;
  const auto path = (dir / "sweep.toml").string();
  SweepPlan plan = PlanOf({"TauY=50,100"});
  plan.scheme = dorv::SchemeVariant::Implicit;
  std::string toml = SweepToml(plan);
  const auto at = toml.find("scheme = 'implicit'\n");
  // Must stop the test when the line is not found, since erasing at npos throws.
  ASSERT_NE(at, std::string::npos) << toml;
  toml.erase(at, std::string("scheme = 'implicit'\n").size());
  dorvtest::WriteFile(path, toml);
  std::string why;
  const auto earlier = ReadSweepToml(path, why);
  ASSERT_TRUE(earlier) << why;
  EXPECT_EQ(earlier->scheme, dorv::SchemeVariant::Classic);
  EXPECT_NE(Identity(*earlier), Identity(plan));
  // Shows that the scheme was the only difference: with it set to classic too, the identities
  // agree.
  plan.scheme = dorv::SchemeVariant::Classic;
  EXPECT_EQ(Identity(*earlier), Identity(plan));
  EXPECT_NE(SweepToml(plan).find("scheme = 'classic'"), std::string::npos);

  SweepPlan bilinear = PlanOf({"TauY=50,100"});
  bilinear.base.rheology = dorv::Rheology::Bilinear;
  SweepPlan asked = bilinear;
  asked.scheme = dorv::SchemeVariant::Implicit;
  EXPECT_EQ(Identity(asked), Identity(bilinear));
  EXPECT_NE(SweepToml(asked).find("scheme = 'classic'"), std::string::npos);
}

// A target that cannot be fitted is refused, named as it was given.
TEST(SweepPlanCheck, TargetsThatCannotBeFitted) {
  struct Bad {
    const char* what;
    // A pointer to the member under test. It both sets that one target and finds its row in
    // kTargetMeasures, so a new entry in the table needs no other code.
    std::optional<double> Targets::*target;
    double value;
    const char* mustSay;  // empty: it can be fitted
  } cases[] = {
      {"negative runout", &Targets::runout, -5, "--x -5: a length cannot be below zero"},
      {"negative length", &Targets::length, -0.5, "--x -0.5: a length cannot be below zero"},
      {"negative depth", &Targets::depth, -1, "a length cannot be below zero"},
      {"negative stop time", &Targets::stopTime, -2, "--x -2: a time cannot be below zero"},
      {"zero length", &Targets::length, 0, "a target must not be zero"},
      {"zero runout", &Targets::runout, 0, "a target must not be zero"},
      {"a tail where it starts", &Targets::tail, 25, "the tail starts there (XTail 25)"},
      {"a tail behind zero", &Targets::tail, -300, ""},
      {"a tail at zero", &Targets::tail, 0, ""},
      {"a length", &Targets::length, 300, ""},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.what);
    Targets t;
    // A fresh set for each entry leaves the other targets unset. The tail is a position, judged by
    // its distance from tailStart: 25 - 25 = 0 is refused, while 0 and -300 are fair targets
    // although a length of zero is not.
    t.tailStart = 25;
    t.*b.target = b.value;
    const TargetMeasure* m = nullptr;
    for (const TargetMeasure& k : kTargetMeasures) {
      if (k.target == b.target) m = &k;
    }
    ASSERT_TRUE(m);
    const std::string fault = TargetFault(t, *m, "--x");
    if (std::string(b.mustSay).empty()) {
      EXPECT_EQ(fault, "");
    } else {
      EXPECT_NE(fault.find(b.mustSay), std::string::npos) << fault;
    }
  }
}

TEST(SweepToml, BrokenFilesAreRefusedWithWhereAndWhy) {
  dorvtest::TempDir dir;
  const auto path = (dir / "sweep.toml").string();
  struct Bad {
    const char* text;
    const char* mustSay;
  };
  const Bad cases[] = {
      {"[base\nXTail = '0'\n", "sweep.toml:1"},
      {"sample = 'grid'\n", "no [base]"},
      {"[base]\nXTail = 0\n", "XTail"},
  };
  // A whole file but for one thing in its targets.
  SweepPlan plan = PlanOf({"TauY=50,100"});
  const std::string good = SweepToml(plan);
  // Puts a line directly under the [calibration] header of a valid file, so that the line is the
  // only fault. It relies on SweepToml writing that header even for a plan without targets.
  const auto calibration = [&](const std::string& extra) {
    std::string text = good;
    const auto at = text.find("[calibration]\n");
    return text.insert(at + std::string("[calibration]\n").size(), extra);
  };
  const std::string unknown = calibration("target_width_m = 300\n");
  const std::string notANumber = calibration("target_tail_m = 'far'\n");
  // The entries hold bare pointers into the two strings above, which must therefore stay alive and
  // unchanged until the loop ends.
  const Bad targets[] = {
      {unknown.c_str(), "[calibration] target_width_m: no such measure to fit"},
      {notANumber.c_str(), "[calibration] target_tail_m is a number"},
  };
  for (const auto& list : {std::vector<Bad>(std::begin(cases), std::end(cases)),
                           std::vector<Bad>(std::begin(targets), std::end(targets))}) {
    for (const Bad& b : list) {
      SCOPED_TRACE(b.text);
      dorvtest::WriteFile(path, b.text);
      std::string why;
      EXPECT_FALSE(ReadSweepToml(path, why));
      EXPECT_NE(why.find(b.mustSay), std::string::npos) << why;
    }
  }
}

}  // namespace
