// dorv-batch --scheme: the Herschel-Bulkley scheme a run is stepped with.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"

namespace {

using namespace dorvtest;

constexpr const char* kNote =
    "\"Scheme: implicit yield (yield resistance stops a node but never reverses it)\"";

struct SchemeCase {
  TempDir dir;
  Params params;

  SchemeCase() {
    WriteFile(dir / "steep.bed", kSteepBed);
    params.BedFile = (dir / "steep.bed").string();
  }
  Result Run(std::vector<std::string> extra) {
    WriteFile(dir / "run.prm", params.Bytes());
    std::vector<std::string> args{"--param", (dir / "run.prm").string(), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBatchExe(args, dir.path());
  }
  std::string Sheet(const char* name) { return ReadFile(dir / name); }
};

std::string WithoutFirstLine(const std::string& s) { return s.substr(s.find("\r\n") + 2); }

// classic is the default and changes nothing; implicit closes both sheets with its note.
TEST(BatchScheme, ClassicIsTheDefaultAndImplicitNamesItselfInBothSheets) {
  SchemeCase c;
  ASSERT_EQ(c.Run({}).code, 0);
  const std::string plainOut = c.Sheet("outfile.csv"), plainFront = c.Sheet("frntfile.csv");
  ASSERT_EQ(c.Run({"--scheme", "classic"}).code, 0);
  EXPECT_EQ(WithoutFirstLine(c.Sheet("outfile.csv")), WithoutFirstLine(plainOut));
  EXPECT_EQ(WithoutFirstLine(c.Sheet("frntfile.csv")), WithoutFirstLine(plainFront));

  const Result r = c.Run({"--scheme", "implicit"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Calculations complete. Return or Exit\n");
  for (const char* name : {"outfile.csv", "frntfile.csv"}) {
    const std::vector<std::string> lines = CrLfLines(c.Sheet(name));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kNote) << name;
  }
}

// run.json of the tidy tables names the scheme the run was stepped with.
TEST(BatchScheme, TidyRunRecordNamesTheScheme) {
  for (const char* scheme : {"classic", "implicit"}) {
    SchemeCase c;
    ASSERT_EQ(c.Run({"--scheme", scheme, "--tidy"}).code, 0) << scheme;
    const std::string json = c.Sheet("run.json");
    EXPECT_NE(json.find(std::string("\"scheme\": \"") + scheme + "\""), std::string::npos) << json;
  }
}

TEST(BatchScheme, RefusesUnknownSchemeAndBilinearImplicit) {
  struct Row {
    std::vector<std::string> args;
    bool optHB;
    int code;
    const char* message;
  };
  const Row rows[] = {
      {{"--scheme", "explicit"}, true, 1, "dorv-batch: unknown scheme 'explicit'"},
      {{"--scheme"}, true, 1, "dorv-batch: option '--scheme' needs a value"},
      {{"--scheme", "implicit"},
       false,
       2,
       "dorv-batch: The implicit scheme is for the Herschel-Bulkley rheology only.\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args.back());
    SchemeCase c;
    c.params.optHB = row.optHB;
    c.params.HBExp = row.optHB ? "1" : "10";
    const Result r = c.Run(row.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.err.rfind(row.message, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(c.dir / "outfile.csv"));
  }
}

TEST(BatchScheme, HelpDescribesTheOption) {
  TempDir dir;
  const Result r = RunBatchExe({"--help"}, dir.path());
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("--scheme classic|implicit"), std::string::npos);
  EXPECT_NE(r.out.find("classic (default) or implicit"), std::string::npos);
}

// The example's implicit run with `extra` options, from its parameter file with the time step
// `step` put in (empty: as the file has it): its run.json.
nlohmann::json ExampleRun(const std::vector<std::string>& extra, const std::string& step = {}) {
  TempDir out;
  std::string param = ReadFile(std::string(DORV_SOURCE_DIR) + "/examples/hb/dorvparm.prm");
  const std::string bed = "\"examples/slope.bed\"";
  param.replace(param.find(bed), bed.size(),
                "\"" + std::string(DORV_SOURCE_DIR) + "/examples/slope.bed\"");
  if (!step.empty()) param.replace(param.find("\"0.0004\""), 8, "\"" + step + "\"");
  WriteFile(out / "run.prm", param);
  std::vector<std::string> args{"--param",   (out / "run.prm").string(),
                                "--out-dir", out.path().string(),
                                "--quiet",   "--tidy",
                                "--scheme",  "implicit"};
  args.insert(args.end(), extra.begin(), extra.end());
  const Result r = RunBatchExe(args, out.path());
  EXPECT_EQ(r.code, 0) << r.err;
  return nlohmann::json::parse(ReadFile(out / "run.json"), nullptr, false);
}

// --step auto: for the implicit scheme 30 times the proposal (the example's artificial viscosity
// would allow 50), with its front at 10 minutes within 0.1 % of the converged one, taken from a
// run at an eighth of the proposal.
TEST(BatchScheme, AutoStepKeepsTheImplicitAnswerWithinATenthOfAPerCent) {
  // 100 m over 20 spacings.
  const double proposal = 0.0006 * std::sqrt(5 / 9.81);
  const nlohmann::json automatic = ExampleRun({"--step", "auto"});
  ASSERT_TRUE(automatic.is_object());
  EXPECT_NEAR(automatic["inputs"]["DeltaT"].get<double>(), 30 * proposal, 5e-8);
  const nlohmann::json proposed = ExampleRun({"--step", "proposal"});
  EXPECT_NEAR(proposed["inputs"]["DeltaT"].get<double>(), proposal, 5e-8);

  char eighth[32];
  std::snprintf(eighth, sizeof eighth, "%.10f", proposal / 8);
  const nlohmann::json converged = ExampleRun({}, eighth);
  const double reference = converged["front_m"].get<double>();
  EXPECT_NEAR(automatic["front_m"].get<double>(), reference, 0.001 * reference);
}

}  // namespace
