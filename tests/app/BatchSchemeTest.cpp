// dorv-batch --scheme: the Herschel-Bulkley scheme a run is stepped with.

#include <gtest/gtest.h>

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
    EXPECT_NE(json.find(std::string("\"scheme\": \"") + scheme + "\""), std::string::npos)
        << json;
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

}  // namespace
