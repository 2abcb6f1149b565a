#pragma once
// Runs whose sheets the reader tests and the figure tests read back.

#include <gtest/gtest.h>

#include <memory>

#include "run/RunCase.h"
#include "run/RunHost.h"
#include "run/RunTestSupport.h"

namespace dorvtest {

// A run's folder: bed file slope.bed, the two sheets under their default names.
struct SampleRun {
  TempDir dir;
  dorv::ModelState ms;
  dorv::RunResult result;
  fs::path Bed() const { return dir / "slope.bed"; }
  fs::path OutSheet() const { return dir / "outfile.csv"; }
  fs::path FrontSheet() const { return dir / "frntfile.csv"; }
};

inline void MakeRun(SampleRun& run, const dorv::InputTexts& in, const char* bed = kSteadySlope) {
  dorv::QuietHost host;
  run.result = dorvtest::RunCase(SampleRequest(run.dir, bed, in), host, run.ms);
}

// 0.5 min of the sample Bingham deposit, a profile block every 0.1 min.
inline dorv::InputTexts SeveralBlocks() {
  dorv::InputTexts in = SampleInputs();
  in.EndTime = "0.5";
  in.WriteOutPeriod = "0.1";
  return in;
}

// A suite whose tests share one sample run, made before its first test (SeveralBlocks unless a
// suite's own SetUpTestSuite makes another) and removed after its last.
class SampleRunSuite : public ::testing::Test {
 protected:
  static void MakeSuiteRun(const dorv::InputTexts& in) {
    run_ = std::make_unique<SampleRun>();
    MakeRun(*run_, in);
    ASSERT_EQ(run_->result.outcome, dorv::RunOutcome::Complete);
  }
  static void SetUpTestSuite() { MakeSuiteRun(SeveralBlocks()); }
  static void TearDownTestSuite() { run_.reset(); }
  inline static std::unique_ptr<SampleRun> run_;
};

// A Herschel-Bulkley mud with n = 0.5 whose nodes overtake each other early at a 1 ms step: the
// sheets close with the unsound note.
inline dorv::InputTexts ThinningMud() {
  dorv::InputTexts in = SampleInputs();
  in.Dmax = "5";
  in.HBExp = "0.5";
  in.TauY = "300";
  in.ArtVisc = "0.01";
  in.Nodes = "41";
  in.DeltaT = "0.001";
  in.EndTime = "10";
  in.WriteOutPeriod = "1";
  return in;
}
inline constexpr const char* kThinningBed = "2\r\n-100 10\r\n5000 -240\r\n";

}  // namespace dorvtest
