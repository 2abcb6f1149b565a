// Runs of a sweep go side by side on threads of one process; nothing of one may reach the other.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "RunTestSupport.h"
#include "run/RunCase.h"

namespace dorv {
namespace {

using dorvtest::FakeHost;
using dorvtest::ReadFile;
using dorvtest::TempDir;

struct Sheets {
  RunOutcome outcome = RunOutcome::Refused;
  std::string out, front;
};

// Long enough (thousands of steps, a hundred blocks) that two runs overlap for a good while.
InputTexts Case(Rheology rheology, const char* exponent, const char* nodes) {
  InputTexts in = dorvtest::SampleInputs();
  in.rheology = rheology;
  in.HBExp = exponent;
  in.TauY = "100";
  in.Nodes = nodes;
  in.DeltaT = "0.002";
  in.EndTime = "3";
  in.WriteOutPeriod = "0.02";
  return in;
}

Sheets RunInto(const TempDir& dir, const InputTexts& in) {
  ModelState ms;
  FakeHost host;
  Sheets s;
  s.outcome =
      dorvtest::RunCase(dorvtest::SampleRequest(dir, dorvtest::kSteadySlope, in), host, ms).outcome;
  s.out = dorvtest::WithoutDateLine(ReadFile(dir / "outfile.csv"));
  s.front = dorvtest::WithoutDateLine(ReadFile(dir / "frntfile.csv"));
  return s;
}

TEST(ConcurrentRuns, TwoRunsOnTwoThreadsWriteTheSheetsOfTheSameRunsOneAfterTheOther) {
  const struct {
    const char* name;
    InputTexts a, b;
  } pairs[] = {
      {"two rheologies", Case(Rheology::HerschelBulkley, "0.5", "41"),
       Case(Rheology::Bilinear, "10", "41")},
      {"one case twice", Case(Rheology::HerschelBulkley, "1", "31"),
       Case(Rheology::HerschelBulkley, "1", "31")},
      {"two exponents", Case(Rheology::HerschelBulkley, "0.3", "22"),
       Case(Rheology::HerschelBulkley, "0.8", "40")},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.name);
    TempDir alone[2], together[2];
    const Sheets firstAlone = RunInto(alone[0], p.a);
    const Sheets secondAlone = RunInto(alone[1], p.b);
    Sheets first, second;
    std::thread t1([&] { first = RunInto(together[0], p.a); });
    std::thread t2([&] { second = RunInto(together[1], p.b); });
    t1.join();
    t2.join();
    // Whichever way each run ends (one of them goes unsound late), it must end the same way.
    for (RunOutcome o : {firstAlone.outcome, secondAlone.outcome}) {
      ASSERT_TRUE(o == RunOutcome::Complete || o == RunOutcome::OutOfGas ||
                  o == RunOutcome::Unsound);
    }
    EXPECT_GT(firstAlone.out.size(), 50000u);
    EXPECT_EQ(first.outcome, firstAlone.outcome);
    EXPECT_EQ(second.outcome, secondAlone.outcome);
    EXPECT_TRUE(first.out == firstAlone.out);
    EXPECT_TRUE(first.front == firstAlone.front);
    EXPECT_TRUE(second.out == secondAlone.out);
    EXPECT_TRUE(second.front == secondAlone.front);
  }
}

}  // namespace
}  // namespace dorv
