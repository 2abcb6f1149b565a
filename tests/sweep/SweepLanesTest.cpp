// A sweep whose cases are stepped together in lanes writes every file the sweep run one case at a
// time writes, byte for byte (the summary's wall times aside): mixed exponents and node counts
// in one lane group, lanes that end early and are refilled, and the implicit cases that run
// alone.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "SweepTestSupport.h"

namespace dorvtest {
namespace {

// Every file under `root` by its path below it; a sheet without the date and time its first line
// ends with.
std::map<std::string, std::string> FilesUnder(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::string bytes = ReadFile(e.path());
    const std::string path = fs::relative(e.path(), root).string();
    if (path.rfind("cases/", 0) == 0) {
      const std::size_t stamp = bytes.find(",#");
      const std::size_t eol = bytes.find('\n');
      if (stamp < eol && eol != std::string::npos) bytes.erase(stamp, eol - stamp);
    }
    files[path] = std::move(bytes);
  }
  return files;
}

TEST(SweepLanes, EveryFileIsTheOneOfTheCasesRunOneAtATime) {
  struct Trial {
    const char* name;
    bool hb;
    std::vector<std::string> args;
  };
  const Trial trials[] = {
      {"classic Herschel-Bulkley, two exponents and node counts",
       true,
       {"--scheme", "classic", "--vary", "TauY=5,60,400,2500", "--vary", "HBExp=1,0.5", "--vary",
        "Nodes=21,30", "--vary", "EndTime=0.3,2.5"}},
      {"bilinear, two ratios",
       false,
       {"--vary", "TauY=5,60,400,2500", "--vary", "HBExp=10,3", "--vary", "EndTime=0.3,2.5"}},
      {"implicit, alone in its lane", true, {"--scheme", "implicit", "--vary", "TauY=5,400"}},
  };
  for (const Trial& t : trials) {
    SCOPED_TRACE(t.name);
    SweepCase c;
    c.params.optHB = t.hb;
    c.params.DeltaT = "0.001";
    const std::string param = c.ParamPath();
    // One case at a time, four lanes, and the default (groups of the best count for the kind).
    const std::vector<std::string> lanes[] = {{"--lanes", "1"}, {"--lanes", "4"}, {}};
    std::map<std::string, std::string> files[3];
    std::vector<std::string> summaries[3];
    for (int k = 0; k < 3; ++k) {
      const std::string out = "lanes-" + std::to_string(k);
      std::vector<std::string> args{"--param", param,   "--out-dir", out, "--keep-sheets",
                                    "--quiet", "--yes", "--jobs",    "2"};
      args.insert(args.end(), lanes[k].begin(), lanes[k].end());
      args.insert(args.end(), t.args.begin(), t.args.end());
      const Result r = c.Sweep(args);
      ASSERT_TRUE(r.exited);
      ASSERT_EQ(r.code, 0) << r.err;
      files[k] = FilesUnder(c.dir / out);
      summaries[k] = WithoutWallTimes(files[k].at("summary.csv"));
      files[k].erase("summary.csv");
    }
    ASSERT_GT(files[0].size(), 4u);
    for (int k = 1; k < 3; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(summaries[0], summaries[k]);
      EXPECT_EQ(files[0].size(), files[k].size());
      for (const auto& [path, bytes] : files[0]) {
        const auto other = files[k].find(path);
        ASSERT_NE(other, files[k].end()) << path;
        EXPECT_TRUE(other->second == bytes) << path << " differs";
      }
    }
  }
}

TEST(SweepLanes, LaneCountOutsideOneToEightIsAUsageError) {
  SweepCase c;
  for (const char* lanes : {"0", "9", "-1"}) {
    const Result r = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10", "--lanes", lanes,
                              "--quiet", "--out-dir", "out"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 1) << lanes;
    EXPECT_NE(r.err.find("--lanes takes 1 to 8"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace dorvtest
