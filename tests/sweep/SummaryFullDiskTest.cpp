#include <sys/resource.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "sweep/SweepTestSupport.h"

namespace {

using namespace dorvtest;

// A summary's lines, each with whether it ended with its LF.
struct Line {
  std::string text;
  bool ended;
};
std::vector<Line> LinesOf(const std::string& bytes) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const auto nl = bytes.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back({bytes.substr(start), false});
      break;
    }
    lines.push_back({bytes.substr(start, nl - start), true});
    start = nl + 1;
  }
  return lines;
}

std::string Joined(const std::vector<Line>& lines, std::size_t count) {
  std::string s;
  for (std::size_t k = 0; k < count; ++k) s += lines[k].text + "\n";
  return s;
}

// A full disk (here a file-size limit, which fails the write with EFBIG as a full disk fails it
// with ENOSPC) while rows are added: the sweep exits 4 naming the summary, every row in it is
// whole, and the same command then runs each missing case once. A row cut short by a hard stop
// is left out and its case runs again.
TEST(SweepSummary, FullDiskLeavesRowsWholeOrAbsentAndTheSweepGoesOn) {
  TempDir dir;
  WriteFile(dir / "steep.bed", kSteepBed);
  Params params;
  params.BedFile = (dir / "steep.bed").string();
  params.EndTime = "0.2";
  WriteFile(dir / "base.prm", params.Bytes());
  const auto args = [](const std::string& out) {
    return std::vector<std::string>{"--param",       "base.prm",  "--vary",
                                    "TauY=10:100:8", "--jobs",    "2",
                                    "--quiet",       "--out-dir", out};
  };
  ASSERT_EQ(RunSweepExe(args("whole"), dir.path()).code, 0);
  const std::string whole = ReadFile(dir / "whole" / "summary.csv");
  const std::vector<Line> wholeLines = LinesOf(whole);
  ASSERT_EQ(wholeLines.size(), 9u);

  constexpr std::size_t kKept = 3;  // rows of the earlier start, written whole
  const std::string kept = Joined(wholeLines, 1 + kKept);
  const std::size_t next = wholeLines[1 + kKept].text.size() + 1;  // the next row and its LF
  struct Limit {
    const char* what;
    std::size_t beyond;  // bytes the summary may grow by
    bool cutRow;         // the earlier start left a row cut short
  } limits[] = {
      {"no room for a row", 0, false},
      {"room for a byte of a row", 1, false},
      {"room for all of a row but its line end", next - 1, false},
      {"room for a row and a half", next + next / 2, false},
      {"no room, after a row cut short", 0, true},
      {"room for a row, after a row cut short", next + 10, true},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.what);
    const std::string out = "out" + std::to_string(&l - limits);
    fs::remove_all(dir / out);
    ASSERT_EQ(RunSweepExe(args(out), dir.path()).code, 0);
    const fs::path summary = dir / out / "summary.csv";
    WriteFile(summary, kept + (l.cutRow ? wholeLines[5].text.substr(0, 40) : std::string()));

    const rlimit small{kept.size() + l.beyond, kept.size() + l.beyond};
    TempDir capture;
    const Result full = Wait(SpawnProgram(DORV_SWEEP_EXE, args(out), dir.path(), capture.path(),
                                          [&] { setrlimit(RLIMIT_FSIZE, &small); }),
                             std::chrono::seconds(240));
    ASSERT_TRUE(full.exited) << "ended by signal " << full.signal;
    EXPECT_EQ(full.code, 4);
    EXPECT_EQ(full.err, "dorv-sweep: cannot write to " + out + "/summary.csv: File too large\n");
    const std::vector<Line> lines = LinesOf(ReadFile(summary));
    ASSERT_GE(lines.size(), 1 + kKept);
    EXPECT_EQ(lines[0].text, wholeLines[0].text);
    std::set<int> numbers;
    for (std::size_t k = 1; k < lines.size(); ++k) {
      EXPECT_TRUE(lines[k].ended) << lines[k].text;
      const auto row = dorv::ParseRow(lines[k].text, 1);
      ASSERT_TRUE(row) << lines[k].text;
      EXPECT_TRUE(numbers.insert(row->number).second) << "case " << row->number << " twice";
    }
    EXPECT_LT(numbers.size(), 8u);

    const Result resumed = RunSweepExe(args(out), dir.path());
    EXPECT_EQ(resumed.code, 0) << resumed.err;
    EXPECT_EQ(WithoutWallTimes(ReadFile(summary)), WithoutWallTimes(whole));
  }
}

}  // namespace
