#include "setup/TimeStep.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "formats/Numbers.h"

namespace dorv {
namespace {

// For 100 m and 21 nodes dx is 100 / 20 = 5, giving 0.00042835 and the text ".0004284": seven
// decimals, with no zero before the point when the value is below 1.
TEST(ProposeTimeStep, WorkedValues) {
  struct Case {
    const char* L;
    const char* N;
    const char* text;
  };
  // 0.0006 * sqrt(dx / 9.81) for dx = 5, 1, 10, 100 and 5 again, rounded to seven decimals by
  // hand: 0.00042835, 0.00019157, 0.00060578, 0.00191565, 0.00042835.
  const Case cases[] = {
      {"100", "21", ".0004284"},
      {"10", "11", ".0001916"},
      {"1000", "101", ".0006058"},
      {"100", "2", ".0019157"},
      {"200", "41", ".0004284"},
      // The node count keeps its fraction: dx = 100 / 1.5, ts = 0.00156412.
      {"100", "2.5", ".0015641"},
      // Large spacings: dx = 1e7 gives ts = 0.60578253, dx = 1e8 gives ts = 1.91565257.
      {"1e7", "2", ".6057825"},
      {"1e8", "2", "1.9156526"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.L) + " m, " + c.N + " nodes");
    const std::optional<std::string> t = ProposeTimeStep(c.L, c.N);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, c.text);
  }
}

// One node would divide by zero, and 0.5 nodes give dx = 100 / -0.5 = -200, which has no real
// root.
TEST(ProposeTimeStep, NoProposalForUnusableTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "21"},     {"100", ""},    {"abc", "21"},  {"100", "x"}, {"100", "1"},
      {"100", "1.0"}, {"-100", "21"}, {"100", "0.5"}, {"0", "21"},  {"1e308", "1e-308"},
  };
  for (const auto& [L, N] : cases) {
    SCOPED_TRACE(std::string(L) + " / " + N);
    EXPECT_FALSE(ProposeTimeStep(L, N).has_value());
  }
}

// The last two rows differ in the node count less one: 1e-308 gives about -1 and so a negative
// spacing, while 1.0000000000000002 gives about 2.2e-16, and 1e308 divided by that overflows.
TEST(ProposeTimeStep, EveryRefusalSaysWhichInputStandsInTheWay) {
  struct Case {
    const char *L, *N, *reason;
  } cases[] = {
      {"", "21", "initial length is not a number"},
      {"abc", "21", "initial length is not a number"},
      {"100", "", "number of nodes is not a number"},
      {"100", "x", "number of nodes is not a number"},
      {"100", "1", "one node"},
      {"100", "1.0", "one node"},
      {"-100", "21", "above zero"},
      {"100", "0.5", "above zero"},
      {"0", "21", "above zero"},
      {"1e308", "1e-308", "above zero"},
      {"1e308", "1.0000000000000002", "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.L) + " / " + c.N);
    const TimeStepProposal p = ProposeTimeStepOrSayWhy(c.L, c.N);
    EXPECT_FALSE(p.text.has_value());
    EXPECT_NE(p.whyNot.find(c.reason), std::string::npos) << p.whyNot;
  }
  const TimeStepProposal good = ProposeTimeStepOrSayWhy("100", "21");
  EXPECT_EQ(good.text, std::optional<std::string>(".0004284"));
  EXPECT_TRUE(good.whyNot.empty());
}

// With seven decimals this would read .0000000, a zero that is no usable step, so the text must
// keep the small value in some other form.
TEST(ProposeTimeStep, TinyProposalStillPassesRun) {
  // dx = 1e-8 m gives 0.0006 * sqrt(1.0194e-9) = 1.9157e-8 s, below the pattern's last decimal.
  const std::optional<std::string> t = ProposeTimeStep("1e-8", "2");
  ASSERT_TRUE(t.has_value());
  const std::optional<double> v = ParseNumber(*t);
  ASSERT_TRUE(v.has_value()) << *t;
  EXPECT_NEAR(*v, 1.9157e-8, 1e-12);
}

TEST(ProposeTimeStep, ProposalsPassRunsNumberChecks) {
  // From the fewest nodes a run accepts to the most. At 32767 the step is about 0.0000106, still
  // above the last decimal.
  for (const char* n : {"2", "21", "101", "32767"}) {
    const std::optional<std::string> t = ProposeTimeStep("100", n);
    ASSERT_TRUE(t.has_value());
    const std::optional<double> v = ParseNumber(*t);
    ASSERT_TRUE(v.has_value()) << *t;
    EXPECT_GT(*v, 0) << *t;
  }
}

// The implicit scheme's step for an answer: 30 times the proposal on coarse meshes, less where the
// artificial viscosity's cap binds, and on fine meshes as long as lets a front of 25 m/s advance a
// sixth of a spacing, never below the proposal; classic cases and the plain proposal take 1.
TEST(ProposeStepFor, AnswerStepShrinksWithTheSpacingOnFineMeshes) {
  struct Case {
    const char* L;
    const char* N;
    const char* artVisc;
    SchemeVariant scheme;
    bool forAnswer;
    double multiple;  // 11.11 sqrt(9.81 dx) on fine meshes, worked by hand
  };
  const Case cases[] = {
      {"100", "21", "0.005", SchemeVariant::Implicit, true, 30},
      {"100", "21", "0.02", SchemeVariant::Implicit, true, 12.5},
      {"100", "401", "0.005", SchemeVariant::Implicit, true, 17.40},
      {"100", "1001", "0.005", SchemeVariant::Implicit, true, 11.01},
      {"100", "2001", "0.005", SchemeVariant::Implicit, true, 7.78},
      {"100", "2001", "0.05", SchemeVariant::Implicit, true, 5},
      {"10", "2001", "0.005", SchemeVariant::Implicit, true, 2.460},
      {"0.01", "2001", "0.005", SchemeVariant::Implicit, true, 1},
      {"100", "2001", "0.005", SchemeVariant::Classic, true, 1},
      {"100", "2001", "0.005", SchemeVariant::Implicit, false, 1},
      {"100", "21", "x", SchemeVariant::Implicit, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.L) + " m, " + c.N + " nodes, ArtVisc " + c.artVisc);
    const TimeStepProposal p = ProposeStepFor(c.L, c.N, c.artVisc, c.scheme, c.forAnswer);
    const std::optional<std::string> one = ProposeTimeStep(c.L, c.N);
    ASSERT_TRUE(p.text && one);
    const double step = *ParseNumber(*p.text), proposal = *ParseNumber(*one);
    // Both shown to seven decimals or, below that, to their leading digits.
    EXPECT_NEAR(step / proposal, c.multiple,
                0.002 * c.multiple + (1 + c.multiple) * 5e-8 / proposal);
  }
}

}  // namespace
}  // namespace dorv
