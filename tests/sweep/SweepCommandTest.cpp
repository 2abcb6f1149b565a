#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/sweep/SweepSession.h"
#include "bed/BedFile.h"
#include "formats/NumberFormat.h"
#include "formats/Provenance.h"
#include "results/BedPath.h"
#include "study/CaseRunner.h"
#include "study/SweepPlan.h"
#include "support/Nodes.h"
#include "sweep/SweepTestSupport.h"

namespace {

using namespace dorvtest;
using dorv::FormatPattern;
using dorv::sweep::Row;

// Lines of a file with LF line ends.
std::vector<std::string> CsvLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl == std::string::npos ? nl : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string Unquoted(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
  return s;
}

std::vector<std::string> Fields(const std::string& record) {
  std::vector<std::string> f;
  std::size_t start = 0;
  for (;;) {
    const auto c = record.find(',', start);
    f.push_back(Unquoted(record.substr(start, c == std::string::npos ? c : c - start)));
    if (c == std::string::npos) return f;
    start = c + 1;
  }
}

// What dorv-batch's sheets say about a run, for the numbers the summary keeps.
struct BatchView {
  int code = -1;
  std::string message;  // stderr without the command's prefix
  std::string err;
  std::string lastTime, lastFront, lastVelocity, firstFront, maxVelocity, maxDepth;
};

BatchView RunBatchCase(SweepCase& c, const Params& p, const std::string& folder,
                       const std::vector<std::string>& extra = {}) {
  fs::create_directories(c.dir / folder);
  WriteFile(c.dir / folder / "run.prm", p.Bytes());
  std::vector<std::string> args{"--param", (c.dir / folder / "run.prm").string(), "--out-dir",
                                (c.dir / folder).string(), "--quiet"};
  args.insert(args.end(), extra.begin(), extra.end());
  const Result r = RunBatchExe(args, c.dir.path());
  BatchView v;
  v.code = r.code;
  v.err = r.err;
  if (r.err.rfind("dorv-batch: ", 0) == 0) v.message = r.err.substr(12, r.err.size() - 13);
  const auto front = CrLfLines(ReadFile(c.dir / folder / "frntfile.csv"));
  double best = -1e300;
  for (std::size_t i = 9; i < front.size(); ++i) {
    const auto f = Fields(front[i]);
    if (f.size() != 3) continue;  // the closing note of an unsound run
    if (v.firstFront.empty()) v.firstFront = f[1];
    v.lastTime = f[0];
    v.lastFront = f[1];
    v.lastVelocity = f[2];
    if (std::atof(f[2].c_str()) > best) {
      best = std::atof(f[2].c_str());
      v.maxVelocity = f[2];
    }
  }
  const auto out = CrLfLines(ReadFile(c.dir / folder / "outfile.csv"));
  std::size_t block = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i].rfind("\"Time = ", 0) == 0) block = i;
  }
  double deepest = -1;
  for (std::size_t i = block + 2; block > 0 && i < out.size(); ++i) {
    const auto f = Fields(out[i]);
    if (f.size() != 3) break;
    if (std::atof(f[1].c_str()) > deepest) {
      deepest = std::atof(f[1].c_str());
      v.maxDepth = f[1];
    }
  }
  return v;
}

void ExpectRowMatchesBatch(const Row& row, const BatchView& b) {
  if (row.outcome == "refused") {
    EXPECT_EQ(b.code, 2);
    EXPECT_EQ(row.message, b.message);
    return;
  }
  EXPECT_EQ(b.code, row.outcome == "unsound" ? 5 : 0) << b.message;
  ASSERT_TRUE(row.measured);
  // The sheets hold four decimals of time, front and velocity and eight of the thickness.
  EXPECT_EQ(FormatPattern(row.stopTime, "#0.0000"), b.lastTime);
  EXPECT_EQ(row.stopReason.empty(), false);
  // An unsound run keeps its stop time and nothing else: its numbers are not a deposit's.
  if (row.outcome == "unsound") {
    EXPECT_EQ(row.stopReason, "unsound");
    EXPECT_FALSE(row.HasMeasures());
    EXPECT_FALSE(row.atRest.has_value());
    return;
  }
  EXPECT_TRUE(row.atRest.has_value());
  EXPECT_EQ(row.beyondBed, false);
  EXPECT_EQ(FormatPattern(row.front, "#0.0000"), b.lastFront);
  EXPECT_EQ(FormatPattern(row.frontVelocity, "#0.0000"), b.lastVelocity);
  EXPECT_EQ(FormatPattern(row.front - row.runout, "#0.0000"), b.firstFront);
  EXPECT_EQ(FormatPattern(row.maxFrontVelocity, "#0.0000"), b.maxVelocity);
  EXPECT_EQ(FormatPattern(row.maxFinalDepth, "#0.00000000"), b.maxDepth);
  // The stop reason, whether at rest, tail, length, the centre of mass's travel and drop, H/L.
  EXPECT_EQ(DepositLinesOf(row), b.err);
}

TEST(SweepCommand, EveryRowEqualsADorvBatchRunOfTheSameInputs) {
  std::set<std::string> outcomes;
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat bed" : "steep bed");
    SweepCase c;
    std::vector<std::string> vary{"--vary", "TauY=-5,10,40", "--vary", "rheology=hb,bilinear"};
    if (flat) {
      // On the flat bed the mound slumps and runs out of gas; the large step tears the short
      // deposit apart.
      c.params.BedFile = (c.dir / "flat.bed").string();
      c.params.TauY = "1000";
      c.params.EndTime = "10";
      c.params.WriteOutPeriod = "1";
      vary = {"--vary", "InitLen=5,100", "--vary", "Dmax=0.5,10", "--vary", "DeltaT=0.0004,0.002"};
    }
    // dorv-batch's default scheme, which can end unsound.
    std::vector<std::string> args{"--param", c.ParamPath(), "--out-dir", "out",    "--jobs",
                                  "4",       "--quiet",     "--scheme",  "classic"};
    args.insert(args.end(), vary.begin(), vary.end());
    const Result r = c.Sweep(args);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.code, 0) << r.err;
    const auto rows = SummaryRows(c.dir / "out" / "summary.csv", flat ? 3 : 2);
    ASSERT_EQ(rows.size(), flat ? 8u : 6u);
    for (const auto& [n, row] : rows) {
      SCOPED_TRACE("case " + std::to_string(n));
      outcomes.insert(row.outcome);
      Params p = c.params;
      if (flat) {
        p.InitLen = row.values[0];
        p.Dmax = row.values[1];
        p.DeltaT = row.values[2];
      } else {
        p.TauY = row.values[0];
        p.optHB = row.values[1] == "hb";
      }
      ExpectRowMatchesBatch(row, RunBatchCase(c, p, "batch" + std::to_string(n)));
    }
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"complete", "out_of_gas", "unsound", "refused"}));
}

// A bed the run refuses is no fault of the checks: such a case is bed_refused, the run's own word
// for it, and is counted and named with the refused ones. (The command refuses such a bed before
// any case runs; a row of it comes from a bed that changed while the sweep ran.)
TEST(SweepCounts, CaseWhoseBedIsRefusedIsCountedAndNamedWithTheRefused) {
  std::vector<Row> rows(3);
  const char* outcomes[] = {"refused", "bed_refused", "complete"};
  const std::string bedMessage = "/data/bad.bed: " + std::string(dorv::kBedNotSequential);
  for (int n = 1; n <= 3; ++n) {
    rows[n - 1].number = n;
    rows[n - 1].outcome = outcomes[n - 1];
    rows[n - 1].measured = n == 3;
  }
  rows[0].message = "txtTauY: Value must be greater than zero!";
  rows[1].message = bedMessage;
  EXPECT_EQ(dorv::sweep::Counts(rows), "3 cases: 1 complete, 0 out of gas, 0 unsound, 2 refused");
  std::ostringstream err;
  dorv::sweep::TellRefused(rows, err);
  EXPECT_EQ(err.str(),
            "dorv-sweep: case 1 refused: txtTauY: Value must be greater than zero!\n"
            "dorv-sweep: case 2 refused: " +
                bedMessage + "\n");
}

// A base case that cannot run whatever is varied (its bed file missing or refused, an input that
// is not varied failing its check) ends the command before any case runs, with the message once,
// and leaves no trace: no folder, or the folder of an earlier start as it was.
TEST(SweepCommand, BaseCaseThatCannotRunExitsTwoBeforeAnyCaseAndLeavesNothing) {
  struct Base {
    const char* what;
    const char* bed;  // the bed file's bytes; nullptr: no bed file
    std::string Params::*input;
    const char* value;
    std::vector<std::string> more;
    std::string mustSay;  // after "dorv-sweep: no case can run: "
  };
  const std::string notSequential = std::string(": ") + dorv::kBedNotSequential;
  const std::vector<Base> bases = {
      {"missing bed",
       nullptr,
       nullptr,
       nullptr,
       {},
       "txtBedFile: Bed Elevation File Not Found! (looked for "},
      {"bed not sequential",
       "3\r\n0 0\r\n20 -1\r\n10 -2\r\n",
       nullptr,
       nullptr,
       {},
       "case.bed" + notSequential},
      {"bed not numeric",
       "2\r\n0 0\r\nfar -1\r\n",
       nullptr,
       nullptr,
       {},
       std::string("case.bed: ") + dorv::kBedNonNumeric},
      {"an input not varied",
       kSteepBed,
       &Params::Dmax,
       "-1",
       {},
       "txtDmax: Value must be greater than zero!"},
      {"the exponent, the rheology not varied",
       kSteepBed,
       &Params::HBExp,
       "2",
       {},
       "txtHBExp: N cannot be greater than 1!"},
      {"for Slurm", nullptr, nullptr, nullptr, {"--slurm"}, "txtBedFile: "},
      {"for a search",
       "3\r\n0 0\r\n20 -1\r\n10 -2\r\n",
       nullptr,
       nullptr,
       {"--search", "--target-runout", "300"},
       "case.bed" + notSequential},
  };
  for (const Base& b : bases) {
    SCOPED_TRACE(b.what);
    SweepCase c;
    c.params.BedFile = (c.dir / "case.bed").string();
    if (b.bed) WriteFile(c.dir / "case.bed", b.bed);
    if (b.input) c.params.*b.input = b.value;
    // The first case fails its own check first: the base's fault is found all the same.
    std::vector<std::string> args{"--param",      c.ParamPath(), "--vary",
                                  "TauY=-5:40:3", "--out-dir",   "out"};
    if (std::find(b.more.begin(), b.more.end(), "--search") != b.more.end()) args[3] = "TauY=-5:40";
    args.insert(args.end(), b.more.begin(), b.more.end());
    const Result r = c.Sweep(args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 2) << r.err;
    // A bed's fault names the bed file.
    const std::string fault =
        b.mustSay.rfind("case.bed", 0) == 0 ? (c.dir / b.mustSay).string() : b.mustSay;
    const std::string said = "dorv-sweep: no case can run: " + fault;
    EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line, once: " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(c.dir / "out"));
  }

  {
    // A relative bed path is looked for from the working folder, then beside the parameter file.
    SweepCase c;
    c.params.BedFile = "lost.bed";
    fs::create_directories(c.dir / "sub");
    const Result r =
        c.Sweep({"--param", c.ParamPath("sub/base.prm"), "--vary", "TauY=10", "--out-dir", "out"});
    EXPECT_EQ(r.code, 2);
    const std::string beside = (c.dir / "sub" / "lost.bed").string();
    EXPECT_NE(r.err.find("Not Found! (looked for lost.bed and " + beside + ")\n"),
              std::string::npos)
        << r.err;
  }

  // A folder of an earlier start whose bed has gone since is left as it was.
  SweepCase c;
  c.params.BedFile = (c.dir / "case.bed").string();
  WriteFile(c.dir / "case.bed", kSteepBed);
  const std::vector<std::string> args{"--param",   c.ParamPath(), "--vary", "TauY=10,20",
                                      "--out-dir", "out",         "--quiet"};
  ASSERT_EQ(c.Sweep(args).code, 0);
  const std::string summary = c.Summary("out"), toml = ReadFile(c.dir / "out" / "sweep.toml");
  fs::remove(c.dir / "case.bed");
  const Result again = c.Sweep(args);
  EXPECT_EQ(again.code, 2);
  EXPECT_NE(again.err.find("no case can run: txtBedFile: Bed Elevation File Not Found!"),
            std::string::npos)
      << again.err;
  EXPECT_EQ(c.Summary("out"), summary);
  EXPECT_EQ(ReadFile(c.dir / "out" / "sweep.toml"), toml);
}

// Refusals that come of the varied values are each case's own: recorded, and the sweep goes on.
TEST(SweepCommand, RefusalsOfTheVariedValuesAreTheCasesOwn) {
  struct Own {
    const char* what;
    std::string Params::*input;
    const char* value;
    std::vector<std::string> vary;
    const char* counts;
  } cases[] = {
      {"every value refused",
       nullptr,
       nullptr,
       {"--vary", "TauY=-5,-10"},
       "2 cases: 0 complete, 0 out of gas, 0 unsound, 2 refused"},
      {"the exponent's cap, with the rheology varied",
       &Params::HBExp,
       "2",
       {"--vary", "rheology=hb,bilinear"},
       "2 cases: 1 complete, 0 out of gas, 0 unsound, 1 refused"},
  };
  for (const Own& o : cases) {
    SCOPED_TRACE(o.what);
    SweepCase c;
    if (o.input) c.params.*o.input = o.value;
    std::vector<std::string> args{"--param", c.ParamPath(), "--out-dir", "out", "--quiet"};
    args.insert(args.end(), o.vary.begin(), o.vary.end());
    const Result r = c.Sweep(args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(o.counts), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("dorv-sweep: case 1 refused: "), std::string::npos) << r.err;
  }
}

// The implicit-yield scheme for every Herschel-Bulkley case unless --scheme classic is given; a
// bilinear case keeps its one scheme. The choice is in sweep.toml and in every row, and each row
// equals a dorv-batch run with the row's scheme.
TEST(SweepCommand, HerschelBulkleyCasesRunImplicitByDefaultClassicOneFlagAway) {
  struct Choice {
    const char* name;
    std::vector<std::string> flag;
    const char* scheme;
    const char* step;  // the default that goes with the scheme
  } choices[] = {
      {"default", {}, "implicit", "auto"},
      {"--scheme classic", {"--scheme", "classic"}, "classic", "file"},
      {"--scheme implicit", {"--scheme", "implicit"}, "implicit", "auto"},
  };
  for (const Choice& ch : choices) {
    SCOPED_TRACE(ch.name);
    SweepCase c;
    c.params.EndTime = "1";
    std::vector<std::string> args{"--param",
                                  c.ParamPath(),
                                  "--out-dir",
                                  "out",
                                  "--jobs",
                                  "4",
                                  "--quiet",
                                  "--vary",
                                  "TauY=10,40",
                                  "--vary",
                                  "rheology=hb,bilinear"};
    args.insert(args.end(), ch.flag.begin(), ch.flag.end());
    const Result r = c.Sweep(args);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string toml = ReadFile(c.dir / "out" / "sweep.toml");
    EXPECT_NE(toml.find(std::string("scheme = '") + ch.scheme + "'"), std::string::npos) << toml;
    EXPECT_NE(toml.find(std::string("step = '") + ch.step + "'"), std::string::npos) << toml;
    const auto rows = SummaryRows(c.dir / "out" / "summary.csv", 2);
    ASSERT_EQ(rows.size(), 4u);
    for (const auto& [n, row] : rows) {
      SCOPED_TRACE("case " + std::to_string(n));
      Params p = c.params;
      p.TauY = row.values[0];
      p.optHB = row.values[1] == "hb";
      EXPECT_EQ(row.scheme, p.optHB ? ch.scheme : "classic");
      // With auto the bilinear cases run at the proposal, as dorv-batch --step auto has them.
      std::vector<std::string> batch{"--scheme", row.scheme};
      if (std::string(ch.step) == "auto") batch.insert(batch.end(), {"--step", "auto"});
      ExpectRowMatchesBatch(row, RunBatchCase(c, p, "batch" + std::to_string(n), batch));
    }
    // The same folder with the other scheme is another sweep.
    const Result other = c.Sweep({"--param", c.ParamPath(), "--out-dir", "out", "--quiet", "--vary",
                                  "TauY=10,40", "--vary", "rheology=hb,bilinear", "--scheme",
                                  std::string(ch.scheme) == "classic" ? "implicit" : "classic"});
    EXPECT_EQ(other.code, 2) << other.err;
    EXPECT_NE(other.err.find("different sweep"), std::string::npos) << other.err;
  }
  SweepCase c;
  const Result bad = c.Sweep({"--param", c.ParamPath(), "--out-dir", "out2", "--quiet", "--scheme",
                              "newer", "--vary", "TauY=10"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("unknown scheme 'newer'"), std::string::npos) << bad.err;
  // A sweep with no Herschel-Bulkley case runs classic whatever is asked, and is one sweep.
  c.params.optHB = false;
  const std::vector<std::string> bilinear{
      "--param", c.ParamPath("bilinear.prm"), "--out-dir", "bilinear", "--quiet", "--vary",
      "TauY=10"};
  ASSERT_EQ(c.Sweep(bilinear).code, 0);
  EXPECT_NE(ReadFile(c.dir / "bilinear" / "sweep.toml").find("scheme = 'classic'"),
            std::string::npos);
  std::vector<std::string> classic = bilinear;
  classic.insert(classic.end(), {"--scheme", "classic"});
  EXPECT_EQ(c.Sweep(classic).code, 0);
}

// A folder of an earlier version: its sweep.toml names no scheme and no version, its summary has
// the first columns only. Its sweep is classic, and going on with it keeps every row and runs
// only the missing case, into a summary of this version's columns.
TEST(SweepCommand, FolderOfAnEarlierVersionGoesOnClassicKeepingItsRows) {
  SweepCase c;
  c.params.EndTime = "1";
  const std::vector<std::string> classic{"--param",  c.ParamPath(), "--vary", "TauY=10,20,30",
                                         "--scheme", "classic",     "--quiet"};
  const auto in = [&](const char* dir) {
    std::vector<std::string> a = classic;
    a.insert(a.end(), {"--out-dir", dir});
    return a;
  };
  ASSERT_EQ(c.Sweep(in("now")).code, 0);
  // The earlier version's files of the same sweep, its third case not yet run.
  fs::create_directories(c.dir / "earlier");
  std::string toml = ReadFile(c.dir / "now" / "sweep.toml");
  for (const std::string key : {"scheme = 'classic'\n", "step = 'file'\n", "version = '"}) {
    const auto at = toml.find(key);
    ASSERT_NE(at, std::string::npos) << toml;
    toml.erase(at, toml.find('\n', at) + 1 - at);
  }
  WriteFile(c.dir / "earlier" / "sweep.toml", toml);
  const auto now = CsvLines(ReadFile(c.dir / "now" / "summary.csv"));
  ASSERT_EQ(now.size(), 4u);
  std::string earlier;
  for (std::size_t k = 0; k < 3; ++k) {
    std::vector<std::string> f;
    ASSERT_TRUE(dorv::SplitFields(now[k], f));
    std::string line;
    for (std::size_t i = 0; i < 12; ++i) {
      if (i > 0) line += ',';
      line += dorv::QuotedField(f[i]);
    }
    earlier += line + "\n";
  }
  WriteFile(c.dir / "earlier" / "summary.csv", earlier);

  const Result again =
      c.Sweep({"--sweep", "earlier/sweep.toml", "--out-dir", "earlier", "--quiet"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("3 cases: 3 complete"), std::string::npos) << again.out;
  const auto rows = SummaryRows(c.dir / "earlier" / "summary.csv", 1);
  ASSERT_EQ(rows.size(), 3u);
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(rows.at(n).scheme, "classic");
    EXPECT_EQ(rows.at(n).version, "");  // not known: an earlier version ran it
    EXPECT_FALSE(rows.at(n).atRest.has_value());
  }
  // The case that ran now is the one of the sweep run whole.
  const auto whole = SummaryRows(c.dir / "now" / "summary.csv", 1);
  EXPECT_EQ(rows.at(3).scheme, "classic");
  EXPECT_EQ(rows.at(3).version, whole.at(3).version);
  EXPECT_EQ(rows.at(3).runout, whole.at(3).runout);
  EXPECT_EQ(rows.at(1).runout, whole.at(1).runout);
  EXPECT_EQ(CsvLines(ReadFile(c.dir / "earlier" / "summary.csv")).front(), now.front());
  // And the same sweep from the command line is that folder's only with the classic scheme.
  const Result implicit = c.Sweep(
      {"--param", c.ParamPath(), "--vary", "TauY=10,20,30", "--out-dir", "earlier", "--quiet"});
  EXPECT_EQ(implicit.code, 2) << implicit.err;
  EXPECT_EQ(c.Sweep(in("earlier")).code, 0);
}

TEST(SweepCommand, RefusedCaseIsRecordedWithItsMessageAndTheOthersRun) {
  SweepCase c;
  const Result r = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=-5,10", "--vary",
                            "Nodes=21,1", "--out-dir", "out", "--quiet"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0) << r.err;
  const auto rows = SummaryRows(c.dir / "out" / "summary.csv", 2);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.at(1).outcome, "refused");
  EXPECT_EQ(rows.at(1).message, "txtTauY: Value must be greater than zero!");
  EXPECT_EQ(rows.at(4).message,
            "txtNodes: More nodes are required for the model to function!  Try 21 or higher.");
  EXPECT_EQ(rows.at(3).outcome, "complete");
  EXPECT_NE(r.out.find("4 cases: 1 complete, 0 out of gas, 0 unsound, 3 refused"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("dorv-sweep: case 1 refused: txtTauY: Value must be greater than zero!\n"),
            std::string::npos)
      << r.err;
}

TEST(SweepCommand, DescriptionsThatCannotBeUnderstoodExitTwoAndTouchNothing) {
  struct Bad {
    const char* name;
    std::vector<std::string> args;
    const char* mustSay;
  };
  const std::vector<Bad> cases = {
      {"unknown input", {"--vary", "Yield=50,100"}, "'Yield' is not an input"},
      {"malformed range", {"--vary", "TauY=50:500:10:x"}, "neither log nor lin"},
      {"count of zero", {"--vary", "TauY=50:500:0"}, "at least 1"},
      {"grid without a count", {"--vary", "TauY=50:500"}, "a grid needs a count"},
      {"value not a number", {"--vary", "TauY=50,fifty"}, "'fifty' is not a number"},
      {"nothing varied", {}, "nothing is varied"},
      {"sample of zero", {"--vary", "TauY=50:500", "--sample", "lhs:0"}, "at least one case"},
      {"search without target", {"--vary", "TauY=50:500", "--search"}, "--target-runout"},
      {"search over a list",
       {"--vary", "TauY=50,60", "--search", "--target-runout", "900"},
       "over a range"},
      {"zero target", {"--vary", "TauY=50,60", "--target-runout", "0"}, "must not be zero"},
      {"sweep file and base case", {"--sweep", "other.toml"}, "give no --param"},
      {"missing sweep file", {"--sweep", "other.toml", "--param", ""}, "other.toml"},
      {"target on an unknown measure",
       {"--vary", "TauY=50,60", "--target-width", "300"},
       "--target-width: no such measure to fit; the targets are --target-runout"},
      {"target on an unknown measure, with =",
       {"--vary", "TauY=50,60", "--target-toe=300"},
       "--target-toe: no such measure"},
      {"negative runout",
       {"--vary", "TauY=50,60", "--target-runout", "-5"},
       "--target-runout -5: a length cannot be below zero"},
      {"negative deposit length",
       {"--vary", "TauY=50,60", "--target-length", "-300"},
       "--target-length -300: a length cannot be below zero"},
      {"negative thickness",
       {"--vary", "TauY=50,60", "--target-depth", "-1.5"},
       "--target-depth -1.5: a length cannot be below zero"},
      {"negative stop time",
       {"--vary", "TauY=50,60", "--target-stop-time", "-3"},
       "--target-stop-time -3: a time cannot be below zero"},
      {"zero deposit length", {"--vary", "TauY=50,60", "--target-length", "0"}, "must not be zero"},
      {"tail where it starts",
       {"--vary", "TauY=50,60", "--target-tail", "0"},
       "--target-tail 0: the tail starts there"},
      {"tolerance without a target",
       {"--vary", "TauY=50,60", "--tolerance", "2"},
       "--tolerance needs a target"},
      {"search on the length without a range",
       {"--vary", "TauY=50,60", "--search", "--target-length", "300"},
       "over a range"},
      {"search over three ranges",
       {"--vary", "TauY=50:60", "--vary", "GammaR=1:5", "--vary", "Dmax=1:2", "--search",
        "--target-runout", "300"},
       "--search varies one or two inputs over ranges"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.name);
    SweepCase c;
    std::vector<std::string> args{"--param", c.ParamPath(), "--out-dir", "out"};
    args.insert(args.end(), b.args.begin(), b.args.end());
    const Result r = c.Sweep(args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("dorv-sweep: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(b.mustSay), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(c.dir / "out"));
  }
  SweepCase c;
  const Result r = c.Sweep({"--param", "missing.prm", "--vary", "TauY=1"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("missing.prm"), std::string::npos) << r.err;

  // The same faults in a sweep file name its key.
  ASSERT_EQ(
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=50", "--out-dir", "made", "--quiet"}).code,
      0);
  const std::string toml = ReadFile(c.dir / "made" / "sweep.toml");
  const struct {
    const char* target;
    const char* mustSay;
  } inFile[] = {
      {"target_deposit_length_m = -4",
       "made/sweep.toml: [calibration] target_deposit_length_m -4: a length cannot be below zero"},
      {"target_width_m = 4", "[calibration] target_width_m: no such measure to fit"},
  };
  for (const auto& f : inFile) {
    SCOPED_TRACE(f.target);
    std::string edited = toml;
    const auto at = edited.find("[calibration]\n");
    ASSERT_NE(at, std::string::npos) << toml;
    edited.insert(at + std::string("[calibration]\n").size(), std::string(f.target) + "\n");
    WriteFile(c.dir / "made" / "sweep.toml", edited);
    const Result bad = c.Sweep({"--sweep", "made/sweep.toml", "--out-dir", "other"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find(f.mustSay), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(c.dir / "other"));
  }
}

// Counts beyond any sweep, values beyond a double and steps of nothing: refused before a case is
// made, with 2, and nothing written.
TEST(SweepCommand, BoundlessAndNonFiniteDescriptionsExitTwoAndLeaveNoTrace) {
  struct Trial {
    std::vector<std::string> args;
    const char* message;
  };
  const Trial trials[] = {
      {{"--vary", "TauY=1:2:1000000", "--vary", "Dmax=1:2:1000000", "--yes"},
       "dorv-sweep: the sweep has 1e+12 cases; a sweep holds at most 1000000\n"},
      {{"--sample", "lhs:2000000", "--vary", "TauY=10:60", "--yes"},
       "dorv-sweep: the sweep has 2e+06 cases; a sweep holds at most 1000000\n"},
      {{"--vary", "TauY=-1e308:1e308:5"},
       "dorv-sweep: --vary 'TauY=-1e308:1e308:5': a range's ends and its width must be finite "
       "numbers\n"},
      {{"--vary", "TauY=10:1e309:5"},
       "dorv-sweep: --vary 'TauY=10:1e309:5': the ends of a range must be numbers\n"},
      {{"--vary", "TauY=10:60", "--search", "--target-runout", "100", "--resolution", "0"},
       "dorv-sweep: --resolution must be a step above zero\n"},
      {{"--vary", "TauY=10:60", "--search", "--target-runout", "100", "--resolution", "-inf"},
       "dorv-sweep: --resolution must be a step above zero\n"},
      {{"--vary", "TauY=10:60", "--search", "--target-runout", "inf"},
       "dorv-sweep: --target-runout inf: a target must be a finite number\n"},
      {{"--vary", "TauY=10:60:3", "--target-tail", "-inf"},
       "dorv-sweep: --target-tail -inf: a target must be a finite number\n"},
      // A search is bounded as a sweep is, over one range or two, and its first round must fit
      // in its budget.
      {{"--vary", "TauY=50:500:100000", "--vary", "GammaR=0.5:50:100000:log", "--search",
        "--target-runout", "100", "--budget", "2000000000", "--yes"},
       "dorv-sweep: --budget 2000000000: a search runs at most 1000000 cases, as a sweep holds\n"},
      {{"--vary", "TauY=10:60", "--vary", "Dmax=1,2,3", "--vary", "Nodes=21,22", "--search",
        "--target-runout", "100", "--budget", "11"},
       "dorv-sweep: --search: the listed values make 6 searches, whose first round takes at least "
       "12 runs; the budget is 11\n"},
      {{"--vary", "TauY=10:60", "--vary", "GammaR=1:5", "--vary", "Dmax=1,2", "--search",
        "--target-runout", "100", "--budget", "7"},
       "dorv-sweep: --search: the listed values make 2 searches, whose first round takes at least "
       "8 runs; the budget is 7\n"},
  };
  SweepCase c;
  for (const Trial& t : trials) {
    std::vector<std::string> args{"--param", c.ParamPath(), "--out-dir", "out", "--quiet"};
    args.insert(args.end(), t.args.begin(), t.args.end());
    SCOPED_TRACE(args[5] + " " + args[6]);
    const Result r = c.Sweep(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, t.message);
    EXPECT_FALSE(fs::exists(c.dir / "out"));
  }
  // A sweep file of a boundless grid is refused where it is read, by every command that reads it.
  ASSERT_EQ(c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,20", "--out-dir", "hand",
                     "--slurm", "--quiet"})
                .code,
            0);
  std::string toml = ReadFile(c.dir / "hand" / "sweep.toml");
  const std::size_t at = toml.find("values = '10,20'");
  ASSERT_NE(at, std::string::npos) << toml;
  toml.replace(at, 16, "values = '1:2:1000000'\n[[vary]]\nname = 'Dmax'\nvalues = '1:2:1000000'");
  WriteFile(c.dir / "hand" / "sweep.toml", toml);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--run-part", "1", "--chunk", "1", "--out-dir", "hand"},
        std::vector<std::string>{"--collect", "hand"},
        std::vector<std::string>{"--export-case", "1", "exported", "--out-dir", "hand"}}) {
    const Result r = c.Sweep(args);
    EXPECT_EQ(r.code, 2) << args[0];
    EXPECT_NE(r.err.find("a sweep holds at most 1000000"), std::string::npos) << r.err;
  }
}

TEST(SweepCommand, CommandLineUsage) {
  struct Usage {
    std::vector<std::string> args;
    int code;
    const char* mustSay;
  };
  const Usage cases[] = {
      {{"--help"}, 0, "--target-runout METRES"},
      {{"--bogus"}, 1, "unknown option '--bogus'"},
      {{"--vary"}, 1, "option '--vary' needs a value"},
      {{"--jobs", "many", "--vary", "TauY=1"}, 1, "--jobs"},
      {{"--jobs", "2000", "--vary", "TauY=1"}, 1, "--jobs runs at most 1024 cases at once"},
      {{"--collect", "x", "--slurm"}, 1, "--collect goes alone"},
  };
  TempDir dir;
  for (const Usage& u : cases) {
    SCOPED_TRACE(u.args.front());
    const Result r = RunSweepExe(u.args, dir.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, u.code);
    const std::string& text = u.code == 0 ? r.out : r.err;
    EXPECT_NE(text.find(u.mustSay), std::string::npos) << text;
    if (u.code == 1) {
      EXPECT_NE(r.err.find("usage: dorv-sweep"), std::string::npos);
    }
  }
}

// Threads the system will not start (here for want of address space for their stacks) leave
// their cases to the ones it did: every case runs and the sweep ends as usual.
TEST(SweepCommand, JobsBeyondWhatTheSystemStartsRunEveryCaseOnTheThreadsItDid) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not fit under an address-space limit";
#endif
  SweepCase c;
  TempDir capture;
  const auto limited = [] {
    const rlimit space{1500ul << 20, 1500ul << 20};
    setrlimit(RLIMIT_AS, &space);
  };
  const Result r =
      Wait(SpawnProgram(DORV_SWEEP_EXE,
                        {"--param", c.ParamPath(), "--vary", "TauY=50:500:300", "--vary",
                         "EndTime=0.02", "--jobs", "1000", "--out-dir", "out", "--quiet", "--yes"},
                        c.dir.path(), capture.path(), limited),
           std::chrono::seconds(240));
  ASSERT_TRUE(r.exited) << "signal " << r.signal << ": " << r.err;
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(CsvLines(c.Summary("out")).size(), 301u);
}

TEST(SweepCommand, FolderOfAnotherSweepIsRefusedAndTheSameSweepRunsNothingAgain) {
  SweepCase c;
  const std::vector<std::string> a{"--param",   c.ParamPath(), "--vary", "TauY=10,20",
                                   "--out-dir", "out",         "--quiet"};
  ASSERT_EQ(c.Sweep(a).code, 0);
  const std::string first = c.Summary("out");
  const std::string toml = ReadFile(c.dir / "out" / "sweep.toml");

  for (const auto& other : {std::vector<std::string>{"--vary", "TauY=10,30"},
                            std::vector<std::string>{"--vary", "Dmax=10,20"}}) {
    std::vector<std::string> b{"--param", c.ParamPath(), "--out-dir", "out", "--quiet"};
    b.insert(b.end(), other.begin(), other.end());
    const Result r = c.Sweep(b);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("different sweep"), std::string::npos) << r.err;
    EXPECT_EQ(c.Summary("out"), first);
    EXPECT_EQ(ReadFile(c.dir / "out" / "sweep.toml"), toml);
  }
  // The same sweep again: every row is there, so the summary stays as it was to the byte.
  const Result again = c.Sweep(a);
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(c.Summary("out"), first);
  // And from its own sweep file.
  const Result fromFile = c.Sweep({"--sweep", "out/sweep.toml", "--out-dir", "out", "--quiet"});
  EXPECT_EQ(fromFile.code, 0) << fromFile.err;
  EXPECT_EQ(c.Summary("out"), first);

  // A summary with no sweep file of its own is not mixed with.
  fs::create_directories(c.dir / "stray");
  WriteFile(c.dir / "stray" / "summary.csv", "case,TauY\n");
  const Result stray =
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10", "--out-dir", "stray"});
  EXPECT_EQ(stray.code, 2);
  EXPECT_EQ(ReadFile(c.dir / "stray" / "summary.csv"), "case,TauY\n");
}

// Every file of a folder and its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadFile(e.path());
  }
  return files;
}

// A folder is one sweep's at a time, and a refusal leaves it as it was to the byte.
TEST(SweepCommand, FolderInUseOrTamperedIsRefusedAndLeftAsItWas) {
  enum Holder { kNone, kSweep, kArrayTask };  // who holds the folder while the command runs
  struct Trial {
    const char* what;
    Holder holder;
    std::vector<std::string> args;  // after the sweep's own: {} is the same sweep again
    bool tamper;                    // case 2 given other values, case 1 repeated
    const char* message;
  };
  const char* kInUse =
      "dorv-sweep: 'out' is in use by another dorv-sweep; wait until it ends, or "
      "give another --out-dir\n";
  const Trial trials[] = {
      {"a second sweep while one runs", kSweep, {}, false, kInUse},
      {"a sweep while array tasks run", kArrayTask, {}, false, kInUse},
      {"an array task while a sweep runs",
       kSweep,
       {"--run-part", "1", "--chunk", "1", "--out-dir", "out", "--quiet"},
       false,
       kInUse},
      {"a collect while a sweep runs",
       kSweep,
       {"--collect", "out"},
       false,
       "dorv-sweep: 'out' is in use by another dorv-sweep; wait until it ends, or give another "
       "--out-dir\n"},
      {"a tampered summary",
       kNone,
       {},
       true,
       "dorv-sweep: case 2 of 'out/summary.csv' has other values than this sweep gives it; give "
       "another --out-dir\n"},
  };
  for (const Trial& t : trials) {
    SCOPED_TRACE(t.what);
    SweepCase c;
    const std::vector<std::string> sweep{"--param",   c.ParamPath(), "--vary", "TauY=10,20",
                                         "--out-dir", "out",         "--quiet"};
    ASSERT_EQ(c.Sweep(sweep).code, 0);
    if (t.tamper) {
      const std::vector<std::string> lines = CsvLines(c.Summary("out"));
      ASSERT_EQ(lines.size(), 3u);
      std::string two = lines[2];
      ASSERT_EQ(two.rfind("2,20,", 0), 0u) << two;
      two.replace(0, 5, "2,25,");
      WriteFile(c.dir / "out" / "summary.csv",
                lines[0] + "\n" + lines[1] + "\n" + two + "\n" + lines[1] + "\n");
    }
    const auto before = FolderBytes(c.dir / "out");
    int held = -1;
    if (t.holder != kNone) {
      held = ::open((c.dir / "out" / "sweep.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      ASSERT_GE(held, 0);
      ASSERT_EQ(::flock(held, t.holder == kSweep ? LOCK_EX : LOCK_SH), 0);
    }
    const Result r = c.Sweep(t.args.empty() ? sweep : t.args);
    if (held >= 0) ::close(held);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, t.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(FolderBytes(c.dir / "out"), before);
  }
}

// A FIFO or a folder where the summary or the sweep file should be is named and left alone, never
// waited on: on going on, on --collect and on --sweep.
TEST(SweepCommand, SummaryOrSweepFileThatIsNoFileIsRefusedUnread) {
  struct Trial {
    const char* what;
    const char* file;  // in the sweep's folder, replaced by a FIFO or a folder
    bool fifo;
    std::vector<std::string> args;  // {} is the same sweep again
    const char* message;
  };
  const char* kSummary =
      "dorv-sweep: out/summary.csv: it is not a regular file (a folder, a device or a FIFO), so "
      "not a summary\n";
  const char* kToml =
      "dorv-sweep: out/sweep.toml: it is not a regular file (a folder, a device or a FIFO), so "
      "not a sweep file\n";
  const Trial trials[] = {
      {"going on with a FIFO as summary", "summary.csv", true, {}, kSummary},
      {"going on with a folder as summary", "summary.csv", false, {}, kSummary},
      {"collecting into a FIFO as summary", "summary.csv", true, {"--collect", "out"}, kSummary},
      {"collecting with a FIFO as sweep file", "sweep.toml", true, {"--collect", "out"}, kToml},
      {"a FIFO as sweep file to go on from",
       "sweep.toml",
       true,
       {"--sweep", "out/sweep.toml", "--out-dir", "out", "--quiet"},
       kToml},
  };
  for (const Trial& t : trials) {
    SCOPED_TRACE(t.what);
    SweepCase c;
    const std::vector<std::string> sweep{"--param",   c.ParamPath(), "--vary", "TauY=10,20",
                                         "--out-dir", "out",         "--quiet"};
    ASSERT_EQ(c.Sweep(sweep).code, 0);
    const fs::path path = c.dir / "out" / t.file;
    fs::remove(path);
    if (t.fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    } else {
      fs::create_directory(path);
    }
    const Result r = c.Sweep(t.args.empty() ? sweep : t.args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, t.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(fs::status(path).type(), t.fifo ? fs::file_type::fifo : fs::file_type::directory);
  }
}

TEST(SweepCommand, SummaryThatCannotBeWrittenExitsFour) {
  SweepCase c;
  WriteFile(c.dir / "plain-file", "not a folder\n");
  const Result r = c.Sweep(
      {"--param", c.ParamPath(), "--vary", "TauY=10", "--out-dir", "plain-file/out", "--quiet"});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 4);
  EXPECT_NE(r.err.find("plain-file/out"), std::string::npos) << r.err;
}

TEST(SweepCommand, KeptSheetsThatCannotBeWrittenStopTheSweepAndNoCaseCountsAsRefused) {
  SweepCase c;
  fs::create_directories(c.dir / "out");
  WriteFile(c.dir / "out" / "cases", "a file where the case folders go\n");
  const std::vector<std::string> args{"--param",   c.ParamPath(), "--vary",        "TauY=10,20",
                                      "--out-dir", "out",         "--keep-sheets", "--jobs",
                                      "1",         "--quiet"};
  const Result r = c.Sweep(args);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 4);
  EXPECT_NE(r.err.find("case 1: cannot make the folder"), std::string::npos) << r.err;
  EXPECT_EQ(SummaryRows(c.dir / "out" / "summary.csv", 1).size(), 0u);
  // Once the folder can be made the same sweep runs every case.
  fs::remove(c.dir / "out" / "cases");
  const Result again = c.Sweep(args);
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(SummaryRows(c.dir / "out" / "summary.csv", 1).size(), 2u);
}

TEST(SweepCommand, StoppedSweepKeepsItsRowsAndGoesOnToTheUninterruptedSummary) {
  struct Stop {
    int signal;
    int code;
  };
  for (const Stop s : {Stop{SIGINT, 130}, Stop{SIGTERM, 143}, Stop{SIGHUP, 129}}) {
    SCOPED_TRACE(s.code);
    SweepCase c;
    c.params.DeltaT = "0.0004";
    c.params.EndTime = "2";  // about a quarter of a second per case
    const std::vector<std::string> args{"--param",       c.ParamPath(), "--vary",
                                        "TauY=10:100:8", "--vary",      "Nodes=21,31",
                                        "--jobs",        "2",           "--quiet"};
    auto withDir = [&](const char* out) {
      std::vector<std::string> a = args;
      a.insert(a.end(), {"--out-dir", out});
      return a;
    };
    TempDir capture;
    const Child child = SpawnSweep(withDir("stopped"), c.dir.path(), capture.path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (SummaryRows(c.dir / "stopped" / "summary.csv", 2).size() < 3 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(child.pid, s.signal);
    const Result r = Wait(child);
    ASSERT_TRUE(r.exited) << "ended by the signal itself";
    EXPECT_EQ(r.code, s.code) << r.err;
    const auto kept = SummaryRows(c.dir / "stopped" / "summary.csv", 2);
    EXPECT_GE(kept.size(), 3u);
    EXPECT_LT(kept.size(), 16u) << "stopped too late to tell";

    const Result resumed = c.Sweep(withDir("stopped"));
    EXPECT_EQ(resumed.code, 0) << resumed.err;
    const Result whole = c.Sweep(withDir("whole"));
    EXPECT_EQ(whole.code, 0) << whole.err;
    EXPECT_EQ(WithoutWallTimes(c.Summary("stopped")), WithoutWallTimes(c.Summary("whole")));
    EXPECT_EQ(SummaryRows(c.dir / "stopped" / "summary.csv", 2).size(), 16u);
  }
}

// The summary's header is not synced before the rows come: a crash before the disk has it
// leaves an empty file beside sweep.toml, which the same command goes on from.
TEST(SweepCommand, EmptySummaryLeftByACrashIsGoneOnFrom) {
  SweepCase c;
  const auto args = [&](const char* out) {
    return std::vector<std::string>{"--param",   c.ParamPath(), "--vary", "TauY=10,40",
                                    "--out-dir", out,           "--quiet"};
  };
  const Result whole = c.Sweep(args("whole"));
  ASSERT_EQ(whole.code, 0) << whole.err;
  const Result first = c.Sweep(args("crashed"));
  ASSERT_EQ(first.code, 0) << first.err;
  WriteFile(c.dir / "crashed" / "summary.csv", "");
  const Result again = c.Sweep(args("crashed"));
  EXPECT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(WithoutWallTimes(c.Summary("crashed")), WithoutWallTimes(c.Summary("whole")));
}

// Short cases for a search, and the runout of one at TauY 37 as its target.
double SearchTarget(SweepCase& c) {
  c.params.DeltaT = "0.0004";
  c.params.EndTime = "2";  // about a quarter of a second per case
  const Result known =
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=37", "--out-dir", "known", "--quiet"});
  EXPECT_EQ(known.code, 0) << known.err;
  const auto rows = SummaryRows(c.dir / "known" / "summary.csv", 1);
  return rows.count(1) ? rows.at(1).runout : NAN;
}

TEST(SweepCommand, StoppedSearchGoesOnThroughTheSameRounds) {
  SweepCase c;
  const double target = SearchTarget(c);
  ASSERT_TRUE(std::isfinite(target));
  const std::vector<std::string> args{"--param",
                                      c.ParamPath(),
                                      "--vary",
                                      "TauY=5:100:8",
                                      "--search",
                                      "--target-runout",
                                      dorv::ShortestText(target),
                                      "--tolerance",
                                      "0.5",
                                      "--budget",
                                      "24",
                                      "--jobs",
                                      "2",
                                      "--quiet"};
  auto withDir = [&](const char* out) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--out-dir", out});
    return a;
  };
  TempDir capture;
  const Child child = SpawnSweep(withDir("stopped"), c.dir.path(), capture.path());
  // Stopped in its second round, after the eight coarse cases.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (SummaryRows(c.dir / "stopped" / "summary.csv", 1).size() < 10 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(child.pid, SIGINT);
  const Result r = Wait(child);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 130) << r.err;

  const Result resumed = c.Sweep(withDir("stopped"));
  EXPECT_EQ(resumed.code, 0) << resumed.err;
  const Result whole = c.Sweep(withDir("whole"));
  EXPECT_EQ(whole.code, 0) << whole.err;
  EXPECT_GT(SummaryRows(c.dir / "whole" / "summary.csv", 1).size(), 10u);
  EXPECT_EQ(WithoutWallTimes(c.Summary("stopped")), WithoutWallTimes(c.Summary("whole")));
  // The same intervals and ranking, apart from the folder named on the first line.
  EXPECT_EQ(resumed.out.substr(resumed.out.find('\n')), whole.out.substr(whole.out.find('\n')));
}

// Over two ranges: the coarse grid and its halvings within the budget, the runs and the fitting
// region told at the end, then the ranking.
TEST(SweepCommand, SearchOverTwoRangesTellsItsRunsAndTheFittingRegion) {
  SweepCase c;
  const double known = SearchTarget(c);
  ASSERT_TRUE(std::isfinite(known));
  const std::string target = dorv::ShortestText(known);
  const Result r =
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=5:100:4", "--vary", "GammaR=1:25:3:log",
               "--search", "--target-runout", target, "--tolerance", "2", "--budget", "40",
               "--jobs", "3", "--quiet", "--out-dir", "s"});
  ASSERT_EQ(r.code, 0) << r.err;
  const auto rows = SummaryRows(c.dir / "s" / "summary.csv", 2);
  EXPECT_GT(rows.size(), 12u);  // the coarse grid of 4 by 3, then halvings
  EXPECT_LE(rows.size(), 40u);
  for (const auto& [number, row] : rows) {
    const double tau = std::stod(row.values[0]), gamma = std::stod(row.values[1]);
    EXPECT_TRUE(tau >= 5 && tau <= 100 && gamma >= 1 && gamma <= 25) << number;
  }
  const std::string head = "Search over TauY 5 .. 100 and GammaR 1 .. 25 for runout " + target +
                           " m within 2 %: " + std::to_string(rows.size()) + " runs in ";
  const auto at = r.out.find(head);
  ASSERT_NE(at, std::string::npos) << r.out;
  const auto region = r.out.find("The fitting region, by the cells that fit", at);
  ASSERT_NE(region, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("runs fit, in ", region), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nTarget: runout " + target, region), std::string::npos) << r.out;
}

// A deposit observed as one case of the sweep left it (its cells' mean thicknesses, at nodes and
// within cells, and nothing beyond its front) is fitted best, and exactly, by that case; the
// profile's file and the thickness it is held against are part of the sweep's description, the
// file checked by its SHA-256 when the sweep goes on.
TEST(SweepCommand, TargetProfileTakenFromACaseRanksThatCaseFirst) {
  SweepCase c;
  SearchTarget(c);  // short cases
  const std::vector<std::string> base{"--param", c.ParamPath(), "--vary", "TauY=20,37,60",
                                      "--quiet"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = base;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  ASSERT_EQ(c.Sweep(with({"--out-dir", "plain"})).code, 0);
  std::string why;
  const auto plan = dorv::sweep::ReadSweepToml((c.dir / "plain" / "sweep.toml").string(), why);
  ASSERT_TRUE(plan) << why;
  dorv::ModelState ms;
  const Row own = dorv::sweep::RunOne(
      *plan, dorv::sweep::Case{2, {"37"}}, {}, [] { return false; }, ms);
  ASSERT_TRUE(own.HasMeasures());
  const auto mean = [&](int j) {
    return dorv::CellMeanDepth(ms.XNode[j], ms.XNode[j + 1], ms.VolCell[j]);
  };
  std::string profile = "location_m,thickness_m\n";
  for (int i = 1; i <= ms.NMax; i += 3) {
    // A node belongs to the cell downstream of it, the front node to the last cell.
    profile += dorv::ShortestText(ms.XNode[i]) + "," +
               dorv::ShortestText(mean(std::min(i, ms.NMaxless1))) + "\n";
    if (i < ms.NMax)
      profile += dorv::ShortestText((ms.XNode[i] + ms.XNode[i + 1]) / 2) + "," +
                 dorv::ShortestText(mean(i)) + "\n";
  }
  profile += dorv::ShortestText(ms.XNode[ms.NMax] + 50) + ",0\n";
  WriteFile(c.dir / "deposit.csv", profile);

  const Result fit = c.Sweep(with({"--target-profile", "deposit.csv", "--out-dir", "fit"}));
  ASSERT_EQ(fit.code, 0) << fit.err;
  EXPECT_NE(fit.out.find("\nBest: case 2: TauY=37 "), std::string::npos) << fit.out;
  EXPECT_NE(fit.out.find("profile RMS 0.000 m  (misfit 0.000 %)"), std::string::npos) << fit.out;
  const auto rows = SummaryRows(c.dir / "fit" / "summary.csv", 1);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_LT(rows.at(2).profileRms, 1e-12);  // within cells, to the last bit
  EXPECT_GT(rows.at(1).profileRms, 0);
  EXPECT_GT(rows.at(3).profileRms, 0);
  // A sweep without a profile leaves the column empty.
  EXPECT_TRUE(std::isnan(SummaryRows(c.dir / "plain" / "summary.csv", 1).at(2).profileRms));
  const std::string toml = ReadFile(c.dir / "fit" / "sweep.toml");
  EXPECT_NE(toml.find("target_profile = 'deposit.csv'"), std::string::npos) << toml;
  EXPECT_NE(toml.find("target_profile_sha256 = '" +
                      *dorv::FileSha256((c.dir / "deposit.csv").string()) + "'"),
            std::string::npos)
      << toml;
  EXPECT_NE(toml.find("profile_thickness = 'cell_mean'"), std::string::npos) << toml;

  // Another deposit in the same file is not the sweep's.
  WriteFile(c.dir / "deposit.csv", profile + "1e6,0\n");
  const Result changed = c.Sweep({"--sweep", "fit/sweep.toml", "--out-dir", "fit", "--quiet"});
  EXPECT_EQ(changed.code, 2);
  EXPECT_NE(changed.err.find("deposit.csv is not the file this sweep fitted"), std::string::npos)
      << changed.err;
  // A file that is no profile is refused by its line, before anything is written.
  WriteFile(c.dir / "bad.csv", "x,h\n100,1\n110,-1\n");
  const Result bad = c.Sweep(with({"--target-profile", "bad.csv", "--out-dir", "bad"}));
  EXPECT_EQ(bad.code, 2);
  EXPECT_NE(bad.err.find("bad.csv:3: a thickness cannot be below zero"), std::string::npos)
      << bad.err;
  EXPECT_FALSE(fs::exists(c.dir / "bad"));
}

// A sweep.toml written before the choice was recorded fitted the node thicknesses: going on with
// it keeps that meaning, so that its rows and the new ones are one fit, and the command line (now
// fitting cell means) names another sweep. The node profile of a case is then its exact fit,
// which the cell means are not.
TEST(SweepCommand, SweepTomlWithoutTheThicknessChoiceGoesOnFittingTheNodes) {
  SweepCase c;
  SearchTarget(c);
  const std::vector<std::string> base{"--param", c.ParamPath(),      "--vary",     "TauY=20,37,60",
                                      "--quiet", "--target-profile", "deposit.csv"};
  ASSERT_EQ(
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=37", "--quiet", "--out-dir", "one"}).code,
      0);
  std::string why;
  const auto plan = dorv::sweep::ReadSweepToml((c.dir / "one" / "sweep.toml").string(), why);
  ASSERT_TRUE(plan) << why;
  dorv::ModelState ms;
  ASSERT_TRUE(dorv::sweep::RunOne(
                  *plan, dorv::sweep::Case{1, {"37"}}, {}, [] { return false; }, ms)
                  .HasMeasures());
  std::string profile;
  for (int i = 1; i <= ms.NMax; ++i)
    profile += dorv::ShortestText(ms.XNode[i]) + "," + dorv::ShortestText(ms.DNode[i]) + "\n";
  WriteFile(c.dir / "deposit.csv", profile);

  std::vector<std::string> now = base;
  for (const char* a : {"--out-dir", "now"}) now.push_back(a);
  ASSERT_EQ(c.Sweep(now).code, 0);
  const double onCells = SummaryRows(c.dir / "now" / "summary.csv", 1).at(2).profileRms;
  EXPECT_GT(onCells, 0.01);  // the node profile is not the cells'

  // The same folder as an earlier version left it: no profile_thickness, and rows still to run.
  fs::create_directories(c.dir / "old");
  std::string toml = ReadFile(c.dir / "now" / "sweep.toml");
  const std::size_t line = toml.find("profile_thickness = 'cell_mean'\n");
  ASSERT_NE(line, std::string::npos) << toml;
  toml.erase(line, std::string("profile_thickness = 'cell_mean'\n").size());
  WriteFile(c.dir / "old" / "sweep.toml", toml);
  std::vector<std::string> again = base;
  for (const char* a : {"--out-dir", "old"}) again.push_back(a);
  const Result other = c.Sweep(again);
  EXPECT_EQ(other.code, 2);
  EXPECT_NE(other.err.find("holds the results of a different sweep"), std::string::npos)
      << other.err;
  const Result resumed = c.Sweep({"--sweep", "old/sweep.toml", "--out-dir", "old", "--quiet"});
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  const auto rows = SummaryRows(c.dir / "old" / "summary.csv", 1);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_LT(rows.at(2).profileRms, 1e-12);
  EXPECT_NE(ReadFile(c.dir / "old" / "sweep.toml").find("profile_thickness = 'node'"),
            std::string::npos);

  // A word of no choice is refused.
  std::string bad = toml;
  bad.insert(bad.find("target_profile ="), "profile_thickness = 'trapezoid'\n");
  fs::create_directories(c.dir / "bad");
  WriteFile(c.dir / "bad" / "sweep.toml", bad);
  const Result refused = c.Sweep({"--sweep", "bad/sweep.toml", "--out-dir", "bad", "--quiet"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_NE(refused.err.find("profile_thickness is 'cell_mean' or 'node'"), std::string::npos)
      << refused.err;
}

TEST(SweepCommand, SheetsOnlyWithKeepSheetsEachCaseInItsOwnFolder) {
  SweepCase c;
  ASSERT_EQ(
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,20", "--out-dir", "plain", "--quiet"})
          .code,
      0);
  EXPECT_FALSE(fs::exists(c.dir / "plain" / "cases"));
  EXPECT_FALSE(fs::exists(c.dir / "outfile.csv"));

  ASSERT_EQ(c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,20", "--out-dir", "kept",
                     "--keep-sheets", "--quiet"})
                .code,
            0);
  const auto rows = SummaryRows(c.dir / "kept" / "summary.csv", 1);
  for (int n : {1, 2}) {
    const fs::path folder = c.dir / "kept" / "cases" / ("case-" + std::to_string(n));
    const auto front = CrLfLines(ReadFile(folder / "frntfile.csv"));
    ASSERT_GT(front.size(), 10u);
    // The last front row, before the implicit scheme's closing note.
    std::vector<std::string> last = Fields(front.back());
    if (last.size() == 1) last = Fields(front[front.size() - 2]);
    ASSERT_EQ(last.size(), 3u) << front.back();
    EXPECT_EQ(last[1], FormatPattern(rows.at(n).front, "#0.0000"));
    EXPECT_EQ(ReadFile(folder / "outfile.csv").rfind("\"DORV.  Output Sheet\"", 0), 0u);
  }
}

TEST(SweepCommand, SlurmPartsRunOneByOneCollectIntoTheLocalSummary) {
  SweepCase c;
  const std::vector<std::string> base{"--param", c.ParamPath(), "--vary", "TauY=10:60:5",
                                      "--quiet"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = base;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const Result slurm =
      c.Sweep(with({"--out-dir", "cluster", "--slurm", "--chunk", "2", "--at", "-900=cable-A"}));
  ASSERT_EQ(slurm.code, 0) << slurm.err;
  const std::string script = ReadFile(c.dir / "cluster" / "sweep.sbatch");
  EXPECT_NE(script.find("#SBATCH --array=1-3\n"), std::string::npos) << script;
  EXPECT_NE(script.find("--run-part \"$SLURM_ARRAY_TASK_ID\" --chunk 2"), std::string::npos);
  EXPECT_EQ(ReadFile(c.dir / "cluster" / "cases.csv"),
            "case,TauY\n1,10\n2,22.5\n3,35\n4,47.5\n5,60\n");
  EXPECT_FALSE(fs::exists(c.dir / "cluster" / "summary.csv"));

  // Parts 3 and 1 first: collecting then tells what is missing.
  for (const char* k : {"3", "1"})
    ASSERT_EQ(c.Sweep({"--run-part", k, "--chunk", "2", "--out-dir", "cluster", "--quiet"}).code,
              0);
  Result collect = c.Sweep({"--collect", "cluster"});
  EXPECT_EQ(collect.code, 4);
  EXPECT_NE(collect.err.find("2 of 5 cases have no row yet (3, 4)"), std::string::npos)
      << collect.err;
  ASSERT_EQ(c.Sweep({"--run-part", "2", "--chunk", "2", "--out-dir", "cluster", "--quiet"}).code,
            0);
  EXPECT_TRUE(fs::exists(c.dir / "cluster" / "parts" / "part-2.done"));
  collect = c.Sweep({"--collect", "cluster"});
  EXPECT_EQ(collect.code, 0) << collect.err;
  // The whole summary tells the hazard at the locations the sweep was asked for, as a local run.
  EXPECT_NE(collect.out.find("\ncable-A: P(front_m >= -900 m) = 1.000 (90 % Wilson band "),
            std::string::npos)
      << collect.out;

  ASSERT_EQ(c.Sweep(with({"--out-dir", "local"})).code, 0);
  EXPECT_EQ(WithoutWallTimes(c.Summary("cluster")), WithoutWallTimes(c.Summary("local")));
}

// Folder names that a shell or sbatch would read as more than a name. The script is run by a real
// shell with a stand-in for the command, which must receive the folder exactly and nothing else.
TEST(SweepCommand, SlurmScriptCarriesHostileFolderNamesAndRunsNothingOfThem) {
  struct Name {
    const char* folder;
    bool refused;  // a line break or backslash cannot be carried: nothing is written
  };
  const Name names[] = {
      {"line\ntouch PWNED-newline", true},
      {"line\rtouch PWNED-return", true},
      {"my sweep", false},
      {"run 100%j", false},
      {"it's \"quoted\"", false},
      {"$(touch PWNED-dollar)$HOME", false},
      {"`touch PWNED-backtick`", false},
      {"semi;touch PWNED-semi #", false},
      {"back\\slash %%A", true},
      {"100%% %A_%a", false},
  };
  SweepCase c;
  WriteFile(c.dir / "stub.sh",
            "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > stub.out\n");
  fs::permissions(c.dir / "stub.sh", fs::perms::owner_all);
  for (const Name& n : names) {
    SCOPED_TRACE(n.folder);
    const fs::path folder = c.dir / n.folder;
    const Result r = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10:60:5", "--quiet",
                              "--out-dir", n.folder, "--slurm", "--chunk", "2"});
    if (n.refused) {
      EXPECT_EQ(r.code, 2) << r.err;
      EXPECT_EQ(r.err,
                "dorv-sweep: --out-dir: a folder whose name holds a line break or a "
                "backslash cannot be named in a batch script; give another --out-dir\n");
      EXPECT_FALSE(fs::exists(folder));
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path script = folder / "sweep.sbatch";
    const std::string text = ReadFile(script);
    std::string sbatchDir;
    for (const char ch : folder.string() + "/parts") {
      if (ch == '"') sbatchDir += '\\';
      sbatchDir += ch;
      if (ch == '%') sbatchDir += '%';
    }
    EXPECT_NE(text.find("\n#SBATCH --output=\"" + sbatchDir + "/slurm-%A_%a.out\"\n"),
              std::string::npos)
        << text;

    TempDir capture;
    EXPECT_EQ(
        Wait(SpawnProgram("/bin/bash", {"-n", script.string()}, c.dir.path(), capture.path())).code,
        0);
    fs::remove(c.dir / "stub.out");
    const Result dry =
        Wait(SpawnProgram("/usr/bin/env",
                          {"DORV_SWEEP=" + (c.dir / "stub.sh").string(), "SLURM_ARRAY_TASK_ID=2",
                           "SLURM_CPUS_PER_TASK=3", "/bin/sh", script.string()},
                          c.dir.path(), capture.path()));
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(ReadFile(c.dir / "stub.out"),
              "[--run-part]\n[2]\n[--chunk]\n[2]\n[--jobs]\n[3]\n"
              "[--quiet]\n[--out-dir]\n[" +
                  folder.string() + "]\n");
    for (const auto& e : fs::recursive_directory_iterator(c.dir.path()))
      EXPECT_NE(e.path().filename().string().rfind("PWNED", 0), 0u) << e.path();
  }
}

TEST(SweepCommand, ProgressBarWithEtaOnlyOnATerminal) {
  if (!TerminalAvailable()) {
    GTEST_SKIP() << "no pseudo-terminal can be opened here, so the progress bar cannot be seen";
  }
  SweepCase c;
  c.params.DeltaT = "0.0004";
  c.params.EndTime = "2";  // about a quarter of a second per case
  // At the parameter file's step, whatever the scheme's default.
  const std::vector<std::string> args{"--param", c.ParamPath(), "--vary", "TauY=10,20,30,40",
                                      "--jobs",  "1",           "--step", "file"};
  int code = -1;
  auto withDir = [&](const char* out) {
    std::vector<std::string> a = args;
    a.insert(a.end(), {"--out-dir", out});
    return a;
  };
  const std::string terminal = RunOnTerminal(DORV_SWEEP_EXE, withDir("tty"), c.dir.path(), &code);
  EXPECT_EQ(code, 0) << terminal;
  EXPECT_NE(terminal.find("\r["), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("4/4 cases"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("ETA"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("4 cases to run"), std::string::npos) << terminal;

  const Result plain = c.Sweep(withDir("file"));
  EXPECT_EQ(plain.code, 0);
  EXPECT_EQ(plain.err.find('\r'), std::string::npos) << plain.err;
  EXPECT_NE(plain.err.find("4 cases to run"), std::string::npos) << plain.err;
  EXPECT_EQ(c.Sweep([&] {
               auto a = withDir("quiet");
               a.push_back("--quiet");
               return a;
             }())
                .err,
            "");
}

TEST(SweepCommand, LargeSweepWaitsForYes) {
  SweepCase c;
  const Result r =
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=1:1000:1001", "--out-dir", "big"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("1001 cases to run"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--yes"), std::string::npos) << r.err;
  EXPECT_EQ(SummaryRows(c.dir / "big" / "summary.csv", 1).size(), 0u);
  // Refused before its first case, the sweep leaves no trace: the next one there is not refused.
  EXPECT_FALSE(fs::exists(c.dir / "big"));
}

// A mapped deposit's extent: its tail and length, without its toe, constrain the yield strength.
// A case exported from a sweep is a run of its own: dorv-batch runs the parameter file written
// for it, from any working folder, with sheets beside it, and ends with the same deposit as the
// case's row to the digit it prints (its runout among them).
TEST(SweepCommand, ExportedCaseRunsAgainInDorvBatchToTheSameDeposit) {
  struct Export {
    const char* what;
    std::vector<std::string> sweep;  // besides --param and --out-dir
    std::size_t varied;
    int number;
  } exports[] = {
      {"the implicit default", {"--vary", "TauY=10,37,60"}, 1, 2},
      {"a bilinear case of a classic sweep",
       {"--vary", "TauY=10,37", "--vary", "rheology=hb,bilinear", "--scheme", "classic"},
       2,
       4},
      // The run rounds a count given as 30.5 to 30; the parameter file must say so.
      {"a node count and a step",
       {"--vary", "Nodes=21,30.5", "--vary", "DeltaT=0.001,0.0005"},
       2,
       3},
      {"a case of a search",
       {"--vary", "TauY=5:100:6", "--search", "--target-runout", "330", "--budget", "12"},
       1,
       9},
  };
  for (const Export& e : exports) {
    SCOPED_TRACE(e.what);
    SweepCase c;
    std::vector<std::string> args{"--param", c.ParamPath(), "--out-dir", "sweep", "--quiet"};
    args.insert(args.end(), e.sweep.begin(), e.sweep.end());
    ASSERT_EQ(c.Sweep(args).code, 0);
    const auto rows = SummaryRows(c.dir / "sweep" / "summary.csv", e.varied);
    ASSERT_TRUE(rows.count(e.number));
    const Row& row = rows.at(e.number);
    const Result exported =
        c.Sweep({"--export-case", std::to_string(e.number), "exported", "--out-dir", "sweep"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    const fs::path dir = c.dir / "exported";
    const std::string param = (dir / "dorvparm.prm").string();
    EXPECT_NE(exported.out.find("  dorv-batch --param " + param +
                                (row.scheme == "implicit" ? " --scheme implicit\n" : "\n")),
              std::string::npos)
        << exported.out;
    EXPECT_EQ(ReadFile(dir / "steep.bed"), kSteepBed);
    // Run from elsewhere: the parameter file names its bed copy and its sheets' folder whole.
    fs::create_directories(c.dir / "elsewhere");
    std::vector<std::string> batch{"--param", param, "--quiet"};
    if (row.scheme == "implicit") batch.insert(batch.end(), {"--scheme", "implicit"});
    const Result r = RunBatchExe(batch, c.dir / "elsewhere");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, DepositLinesOf(row));
    EXPECT_NE(r.err.find("runout " + FormatPattern(row.runout, "#0.0000") + " m"),
              std::string::npos)
        << r.err;
    const auto front = CrLfLines(ReadFile(dir / "frntfile.csv"));
    ASSERT_GT(front.size(), 10u);
    EXPECT_TRUE(fs::exists(dir / "outfile.csv"));
  }
}

// A bed that dorv-bed made goes out with its record of where it lies on the map, which still
// describes the copy; a bed without one goes out alone.
TEST(SweepCommand, ExportCopiesTheBedsPathRecordBesideTheBedCopy) {
  for (const bool withRecord : {true, false}) {
    SCOPED_TRACE(withRecord ? "with a path record" : "without one");
    SweepCase c;
    dorv::BedPath record;
    record.bedFile = "steep.bed";
    record.bedSha256 = *dorv::FileSha256((c.dir / "steep.bed").string());
    record.sourceKind = "profile";
    record.points = {{0, 0, dorv::BedPath::kNotGiven, dorv::BedPath::kNotGiven}};
    const std::string json = dorv::BedPathJson(record);
    if (withRecord) WriteFile(c.dir / "steep.bed.path.json", json);
    ASSERT_EQ(
        c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,20", "--out-dir", "sweep", "--quiet"})
            .code,
        0);
    const Result exported = c.Sweep({"--export-case", "2", "exported", "--out-dir", "sweep"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    const fs::path copy = c.dir / "exported" / "steep.bed.path.json";
    EXPECT_EQ(fs::exists(copy), withRecord);
    EXPECT_EQ(exported.out.find(" with " + fs::absolute(copy).lexically_normal().string()) !=
                  std::string::npos,
              withRecord)
        << exported.out;
    if (!withRecord) continue;
    EXPECT_EQ(ReadFile(copy), json);
    dorv::BedPath read;
    bool found = false;
    EXPECT_EQ(dorv::ReadBedPathBeside((c.dir / "exported" / "steep.bed").string(), read, found),
              "");
    EXPECT_TRUE(found);
  }
}

// A case that is not the sweep's, a sweep that is not there or a folder that cannot be written is
// refused, and nothing is written.
TEST(SweepCommand, ExportOfACaseThatIsNotThereOrIntoAFolderThatCannotBeWrittenIsRefused) {
  SweepCase c;
  ASSERT_EQ(
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,20", "--out-dir", "sweep", "--quiet"})
          .code,
      0);
  WriteFile(c.dir / "plain-file", "not a folder\n");
  struct Bad {
    const char* what;
    std::vector<std::string> args;
    int code;
    const char* mustSay;
  } bad[] = {
      {"no such case",
       {"--export-case", "3", "out", "--out-dir", "sweep"},
       2,
       "case 3 is not a case of the sweep in sweep (it has 2 cases)"},
      {"case zero",
       {"--export-case", "0", "out", "--out-dir", "sweep"},
       2,
       "--export-case: '0' is not a case number"},
      {"not a number",
       {"--export-case", "two", "out", "--out-dir", "sweep"},
       2,
       "--export-case: 'two' is not a case number"},
      {"no sweep there",
       {"--export-case", "1", "out", "--out-dir", "nowhere"},
       2,
       "'nowhere' holds no sweep.toml"},
      {"a folder under a file",
       {"--export-case", "1", "plain-file/out", "--out-dir", "sweep"},
       4,
       "cannot make the folder 'plain-file/out'"},
      {"no folder",
       {"--export-case", "1", "--out-dir", "sweep"},
       1,
       "--export-case takes a case number and a folder"},
      {"with a description",
       {"--export-case", "1", "out", "--vary", "TauY=5"},
       1,
       "--export-case reads the sweep in --out-dir"},
      {"with a correlation",
       {"--export-case", "1", "out", "--correlate", "TauY,Dmax=0.5"},
       1,
       "--export-case reads the sweep in --out-dir; give no --correlate"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    const Result r = c.Sweep(b.args);
    EXPECT_EQ(r.code, b.code) << r.err;
    EXPECT_NE(r.err.find(b.mustSay), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(c.dir / "out"));
  }
  // A grid's case is known before it ran: from a sweep written for Slurm, without a summary.
  ASSERT_EQ(c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,20", "--vary", "Dmax=5,7",
                     "--out-dir", "cluster", "--slurm", "--quiet"})
                .code,
            0);
  ASSERT_FALSE(fs::exists(c.dir / "cluster" / "summary.csv"));
  const Result slurm = c.Sweep({"--export-case", "3", "case3", "--out-dir", "cluster"});
  EXPECT_EQ(slurm.code, 0) << slurm.err;
  EXPECT_NE(slurm.out.find("case 3 (TauY=20 Dmax=5)"), std::string::npos) << slurm.out;
  const std::string bytes = ReadFile(c.dir / "case3" / "dorvparm.prm");
  EXPECT_EQ(bytes.rfind("\"0\",\"100\",\"5\",\"" + (c.dir / "case3" / "steep.bed").string() +
                            "\"\r\n\"5\",\"1\",\"20\",",
                        0),
            0u)
      << bytes;

  // A folder that exists but cannot be written (root writes anywhere).
  if (geteuid() != 0) {
    fs::create_directories(c.dir / "locked");
    fs::permissions(c.dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    const Result r = c.Sweep({"--export-case", "1", "locked", "--out-dir", "sweep"});
    EXPECT_EQ(r.code, 4) << r.err;
    fs::permissions(c.dir / "locked", fs::perms::owner_all);
  }
}

// A parameter file or a bed copy in the export's folder that is a device or a FIFO is refused
// and left as it was, never replaced by a regular file.
TEST(SweepCommand, ExportOntoADeviceOrAFifoLeavesItAsItWas) {
  SweepCase c;
  ASSERT_EQ(
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,20", "--out-dir", "sweep", "--quiet"})
          .code,
      0);
  const struct {
    const char* name;
    dorvtest::NodeKind kind;
  } nodes[] = {{"dorvparm.prm", dorvtest::NodeKind::kFifo},
               {"dorvparm.prm", dorvtest::NodeKind::kDevice},
               {"steep.bed", dorvtest::NodeKind::kFifo}};
  for (const auto& n : nodes) {
    SCOPED_TRACE(std::string(n.name) + " a " + dorvtest::NodeName(n.kind));
    const fs::path out = c.dir / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    if (const std::string skipped = dorvtest::MakeNode(out / n.name, n.kind); !skipped.empty()) {
      std::cout << "skipped: " << skipped << "\n";
      continue;
    }
    const Result r = c.Sweep({"--export-case", "1", "out", "--out-dir", "sweep"});
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(
        r.err.find("Cannot replace " + fs::absolute(out / n.name).lexically_normal().string() +
                   ": it is not a regular file (a device, a FIFO or a socket)"),
        std::string::npos)
        << r.err;
    EXPECT_TRUE(dorvtest::IsNode(out / n.name, n.kind)) << "replaced";
    for (const fs::directory_entry& e : fs::directory_iterator(out)) {
      EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
    }
  }
}

TEST(SweepCommand, SearchFindsTheYieldStrengthOfAKnownTailAndLength) {
  SweepCase c;
  ASSERT_EQ(
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=37", "--out-dir", "known", "--quiet"})
          .code,
      0);
  const Row known = SummaryRows(c.dir / "known" / "summary.csv", 1).at(1);
  ASSERT_TRUE(known.HasMeasures());
  const std::string tail = dorv::ShortestText(known.tail);
  const std::string length = dorv::ShortestText(known.depositLength);
  const Result r =
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=5:100", "--search", "--target-tail", tail,
               "--target-length", length, "--tolerance", "0.2", "--out-dir", "search", "--quiet"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("for tail " + tail + " m, deposit length " + length + " m within 0.2 %"),
            std::string::npos)
      << r.out;
  const std::string toml = ReadFile(c.dir / "search" / "sweep.toml");
  EXPECT_NE(toml.find("target_tail_m = "), std::string::npos) << toml;
  EXPECT_NE(toml.find("target_deposit_length_m = "), std::string::npos) << toml;
  bool near = false;
  for (const auto& [n, row] : SummaryRows(c.dir / "search" / "summary.csv", 1)) {
    const double tau = std::atof(row.values[0].c_str());
    const bool fits =
        std::fabs(row.tail - known.tail) <= std::fabs(known.tail) * 0.002 &&
        std::fabs(row.depositLength - known.depositLength) <= known.depositLength * 0.002;
    if (fits) near = near || std::fabs(tau - 37) < 1;
  }
  EXPECT_TRUE(near) << r.out;
  // The ranking names the tail and the length of each fit.
  EXPECT_NE(r.out.find(", tail "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", length "), std::string::npos) << r.out;
}

TEST(SweepCommand, SearchFindsTheYieldStrengthOfAKnownRunout) {
  SweepCase c;
  // The runout of a case whose yield strength the search is not told.
  ASSERT_EQ(
      c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=37", "--out-dir", "known", "--quiet"})
          .code,
      0);
  const double target = SummaryRows(c.dir / "known" / "summary.csv", 1).at(1).runout;
  const Result r = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=5:100", "--search",
                            "--target-runout", dorv::ShortestText(target), "--tolerance", "0.05",
                            "--out-dir", "search", "--quiet"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("interval"), std::string::npos) << r.out;
  // Some fitting run lies close to 37 Pa, and none of the fits is unsound.
  bool near = false;
  for (const auto& [n, row] : SummaryRows(c.dir / "search" / "summary.csv", 1)) {
    const double tau = std::atof(row.values[0].c_str());
    const bool fits = std::fabs(row.runout - target) <= target * 0.0005;
    if (fits && row.outcome != "unsound") near = near || std::fabs(tau - 37) < 1;
  }
  EXPECT_TRUE(near) << r.out;
}

}  // namespace

namespace {

// The header's last columns, from the first after the step check's.
std::string LikelihoodColumns(const std::string& summary) {
  const std::string header = summary.substr(0, summary.find('\n'));
  const std::string last = "remaining_travel_m";
  return header.substr(header.find(last) + last.size());
}

}  // namespace

// A target with its uncertainty after a colon, in its own units: taken with the likelihood's
// columns and recorded in sweep.toml; an uncertainty that is not a finite number above zero is
// refused with 2 naming the option, one that is not a number as the line's usage, nothing written.
TEST(SweepTargets, TargetFormsAreTakenWithTheirColumnsOrRefusedNamingTheOption) {
  struct Form {
    std::vector<std::string> targets;
    int code;
    const char* columns;   // the header after the step check's, or the message
    const char* recorded;  // in sweep.toml
  };
  const Form forms[] = {
      {{"--target-runout", "420"}, 0, "", "[[vary]]"},
      {{"--target-runout", "420:30"},
       0,
       ",loglik,misfit_runout",
       "target_runout_m = 420.0\ntarget_runout_sigma_m = 30.0\ntolerance_percent = 1.0\n"},
      // A tail that did not move is an observation once it has an uncertainty.
      {{"--target-tail", "0:5", "--target-runout=420:30"},
       0,
       ",loglik,misfit_runout,misfit_tail",
       "target_tail_sigma_m = 5.0"},
      {{"--target-runout", "420:30", "--target-length", "770", "--tolerance", "5"},
       0,
       ",loglik,misfit_runout,misfit_length",
       "target_deposit_length_m = 770.0\ntarget_runout_m"},
      {{"--target-stop-time", "1:0.5", "--target-depth", "0:0.1"},
       0,
       ",loglik,misfit_stop_time,misfit_depth",
       "target_max_final_depth_sigma_m = 0.1"},
      // The greatest front speed, its misfit after every other.
      {{"--target-velocity", "3:0.5", "--target-runout", "420:30"},
       0,
       ",loglik,misfit_runout,misfit_velocity",
       "target_max_front_velocity_ms = 3.0\ntarget_max_front_velocity_sigma_ms = 0.5\n"},
      {{"--target-velocity", "3", "--target-depth", "5"}, 0, "", "[[vary]]"},
      {{"--target-velocity", "-1"},
       2,
       "dorv-sweep: --target-velocity -1: a speed cannot be below zero\n",
       nullptr},
      {{"--target-velocity", "3:0"},
       2,
       "dorv-sweep: --target-velocity 3:0: an uncertainty must be a finite number above zero\n",
       nullptr},
      {{"--target-runout", "800:0"},
       2,
       "dorv-sweep: --target-runout 800:0: an uncertainty must be a finite number above zero\n",
       nullptr},
      {{"--target-tail", "0:-5"},
       2,
       "dorv-sweep: --target-tail 0:-5: an uncertainty must be a finite number above zero\n",
       nullptr},
      {{"--target-length", "770:inf"},
       2,
       "dorv-sweep: --target-length 770:inf: an uncertainty must be a finite number above zero\n",
       nullptr},
      // Without an uncertainty a tail where it starts is refused as before.
      {{"--target-tail", "0"},
       2,
       "dorv-sweep: --target-tail 0: the tail starts there (XTail 0): a tolerance is a percent "
       "of its travel, and it would travel nothing\n",
       nullptr},
      {{"--target-runout", "800:wide"}, 1, "--target-runout", nullptr},
  };
  SweepCase c;
  c.params.EndTime = "1";
  for (const Form& f : forms) {
    std::vector<std::string> args{"--param",   c.ParamPath(), "--vary", "TauY=60,120",
                                  "--out-dir", "out",         "--quiet"};
    args.insert(args.end(), f.targets.begin(), f.targets.end());
    SCOPED_TRACE(f.targets[0] + " " + f.targets[1]);
    const Result r = c.Sweep(args);
    EXPECT_EQ(r.code, f.code) << r.err;
    if (f.code == 0) {
      EXPECT_EQ(LikelihoodColumns(c.Summary("out")), f.columns);
      const std::string toml = ReadFile(c.dir / "out" / "sweep.toml");
      EXPECT_NE(toml.find(f.recorded), std::string::npos) << toml;
      if (*f.columns == '\0') {
        EXPECT_EQ(toml.find("sigma"), std::string::npos) << toml;
      }
    } else if (f.code == 2) {
      EXPECT_EQ(r.err, f.columns);
    } else {
      EXPECT_NE(r.err.find(f.columns), std::string::npos) << r.err;
    }
    if (f.code != 0) {
      EXPECT_FALSE(fs::exists(c.dir / "out"));
    }
    fs::remove_all(c.dir / "out");
  }
}

// The likelihood's columns are made from the targets on every write: a sweep with uncertainties
// gives the same rows run at once, gone on with from its sweep.toml, or run as array parts, and
// other uncertainties name another sweep.
TEST(SweepTargets, ASweepWithUncertaintiesGivesOneSummaryHoweverItRuns) {
  SweepCase c;
  c.params.EndTime = "1";
  const std::vector<std::string> base{"--param",         c.ParamPath(),   "--vary",
                                      "TauY=60,120,240", "--quiet",       "--target-runout",
                                      "420:30",          "--target-tail", "0:5"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = base;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  ASSERT_EQ(c.Sweep(with({"--out-dir", "once"})).code, 0);
  const std::vector<std::string> once = WithoutWallTimes(c.Summary("once"));
  ASSERT_EQ(once.size(), 4u);  // the header and three rows
  EXPECT_NE(once[0].find(",loglik,misfit_runout,misfit_tail"), std::string::npos) << once[0];

  ASSERT_EQ(c.Sweep({"--sweep", "once/sweep.toml", "--out-dir", "again", "--quiet"}).code, 0);
  EXPECT_EQ(WithoutWallTimes(c.Summary("again")), once);

  ASSERT_EQ(c.Sweep(with({"--out-dir", "array", "--slurm", "--chunk", "2"})).code, 0);
  for (const char* part : {"1", "2"}) {
    const Result r = c.Sweep({"--run-part", part, "--chunk", "2", "--out-dir", "array", "--quiet"});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  const Result collected = c.Sweep({"--collect", "array", "--quiet"});
  ASSERT_EQ(collected.code, 0) << collected.err;
  EXPECT_EQ(WithoutWallTimes(c.Summary("array")), once);

  std::vector<std::string> other = with({"--out-dir", "once"});
  other[other.size() - 3] = "0:6";
  const Result r = c.Sweep(other);
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(WithoutWallTimes(c.Summary("once")), once);
}

// A sweep file without uncertainties goes on as it was written: its sweep.toml and its summary's
// columns are those of before.
TEST(SweepTargets, ASweepFileWithoutUncertaintiesGoesOnUnchanged) {
  SweepCase c;
  c.params.EndTime = "1";
  ASSERT_EQ(c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=60,120", "--target-runout", "420",
                     "--out-dir", "old", "--quiet", "--slurm"})
                .code,
            0);
  const std::string toml = ReadFile(c.dir / "old" / "sweep.toml");
  ASSERT_EQ(toml.find("sigma"), std::string::npos) << toml;
  const Result r = c.Sweep({"--sweep", "old/sweep.toml", "--out-dir", "old", "--quiet"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(c.dir / "old" / "sweep.toml"), toml);
  EXPECT_EQ(LikelihoodColumns(c.Summary("old")), "");
  EXPECT_NE(r.out.find("within 1 %"), std::string::npos);
}

// Named locations are told after the sweep and recorded for the report, but name no other sweep:
// the folder goes on with them or without, its rows those of a sweep without them. One off the
// bed, or a form that is not one, exits 2 naming the option with nothing written.
TEST(SweepHazard, NamedLocationsAreToldAndRecordedButNoPartOfTheIdentity) {
  SweepCase c;
  c.params.EndTime = "1";
  const std::vector<std::string> base{"--param", c.ParamPath(), "--vary", "TauY=60,120,240",
                                      "--quiet"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = base;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  ASSERT_EQ(c.Sweep(with({"--out-dir", "plain"})).code, 0);
  const Result r = c.Sweep(with({"--out-dir", "named", "--at", "-900=cable-A,99000=cable-B"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("\ncable-A: P(front_m >= -900 m) = 1.000 (90 % Wilson band "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\ncable-B: P(front_m >= 99000 m) = 0.000 (90 % Wilson band 0.000 to "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("0 of 3 sound cases; counted apart: 0 unsound, 0 refused, 0 without a "
                       "deposit\n"),
            std::string::npos);
  const std::string toml = ReadFile(c.dir / "named" / "sweep.toml");
  EXPECT_NE(toml.find("[hazard]\nat = '-900=cable-A,99000=cable-B'\n"), std::string::npos) << toml;
  EXPECT_EQ(WithoutWallTimes(c.Summary("named")), WithoutWallTimes(c.Summary("plain")));
  // The same sweep, gone on with from its file and with other locations or none.
  const Result again = c.Sweep({"--sweep", "named/sweep.toml", "--out-dir", "named", "--quiet"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_NE(again.out.find("\ncable-B: P(front_m >= 99000 m)"), std::string::npos) << again.out;
  ASSERT_EQ(c.Sweep(with({"--out-dir", "plain", "--at", "500"})).code, 0);
  EXPECT_NE(ReadFile(c.dir / "plain" / "sweep.toml").find("[hazard]\nat = '500'\n"),
            std::string::npos);
  ASSERT_EQ(c.Sweep(with({"--out-dir", "named"})).code, 0);
  EXPECT_EQ(WithoutWallTimes(c.Summary("named")), WithoutWallTimes(c.Summary("plain")));

  const struct {
    const char* at;
    const char* message;
  } bad[] = {
      {"200000=far",
       "dorv-sweep: --at 200000=far: outside the bed, which runs from -1000 to "
       "100000 m ("},
      {"-1001", "dorv-sweep: --at -1001: outside the bed, which runs from -1000 to 100000 m ("},
      {"5=a,6=a", "dorv-sweep: --at 5=a,6=a: the name 'a' is given twice\n"},
      {"5,6", "dorv-sweep: --at 5,6: several locations each take a name: X=NAME,X=NAME\n"},
      {"5=a b",
       "dorv-sweep: --at 5=a b: a location's name is of letters, digits, '-', '_' and "
       "'.', not 'a b'\n"},
      {"far=a", "dorv-sweep: --at far=a: a location is a number of metres, not 'far'\n"},
  };
  for (const auto& b : bad) {
    const Result refused = c.Sweep(with({"--out-dir", "bad", "--at", b.at}));
    EXPECT_EQ(refused.code, 2) << b.at;
    EXPECT_EQ(refused.err.rfind(b.message, 0), 0u) << refused.err;
    EXPECT_FALSE(fs::exists(c.dir / "bad")) << b.at;
  }
}

// A profile whose points carry their errors fits through them: the summary gains loglik and
// misfit_profile (the RMS of the standardised differences), the log-likelihood is the sum of the
// points' Gaussian terms, and the summary is the same run at once, gone on with or as array
// parts. An error that is not a finite number above zero exits 2 naming the file and line.
TEST(SweepTargets, AProfileWithAnErrorPerPointFitsThroughThem) {
  SweepCase c;
  c.params.EndTime = "1";
  WriteFile(c.dir / "deposit.csv", "x,h,sd\n-900,1,0.5\n-600,2,0.25\n-300,0.5,1\n");
  const std::vector<std::string> base{"--param",         c.ParamPath(), "--vary",
                                      "TauY=60,120,240", "--quiet",     "--target-profile",
                                      "deposit.csv"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = base;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const Result r = c.Sweep(with({"--out-dir", "once"}));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("cases fit within one standard deviation of every target"),
            std::string::npos)
      << r.out;
  const std::string summary = c.Summary("once");
  EXPECT_EQ(LikelihoodColumns(summary), ",loglik,misfit_profile");
  // Each row's loglik from its misfit: -3 z^2 / 2 less the points' ln(sd sqrt(2 pi)).
  const double norm = std::log(0.5 * std::sqrt(2 * M_PI)) + std::log(0.25 * std::sqrt(2 * M_PI)) +
                      std::log(1 * std::sqrt(2 * M_PI));
  std::size_t start = summary.find('\n') + 1, rows = 0;
  while (start < summary.size()) {
    const std::size_t nl = summary.find('\n', start);
    const std::string line = summary.substr(start, nl - start);
    const std::size_t cut = line.rfind(',');
    const double z = std::stod(line.substr(cut + 1));
    const std::string before = line.substr(0, cut);
    const double loglik = std::stod(before.substr(before.rfind(',') + 1));
    EXPECT_GT(z, 0);
    EXPECT_NEAR(loglik, -1.5 * z * z - norm, 1e-9 * std::fabs(loglik)) << line;
    ++rows;
    start = nl + 1;
  }
  EXPECT_EQ(rows, 3u);
  const std::vector<std::string> once = WithoutWallTimes(summary);
  ASSERT_EQ(c.Sweep({"--sweep", "once/sweep.toml", "--out-dir", "once", "--quiet"}).code, 0);
  EXPECT_EQ(WithoutWallTimes(c.Summary("once")), once);
  ASSERT_EQ(c.Sweep(with({"--out-dir", "array", "--slurm", "--chunk", "2"})).code, 0);
  for (const char* part : {"1", "2"}) {
    const Result p = c.Sweep({"--run-part", part, "--chunk", "2", "--out-dir", "array", "--quiet"});
    ASSERT_EQ(p.code, 0) << p.err;
  }
  ASSERT_EQ(c.Sweep({"--collect", "array", "--quiet"}).code, 0);
  EXPECT_EQ(WithoutWallTimes(c.Summary("array")), once);

  WriteFile(c.dir / "bad.csv", "x,h,sd\n-900,1,0.5\n-600,2,0\n");
  const Result bad = c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=60", "--quiet",
                              "--target-profile", "bad.csv", "--out-dir", "bad"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err,
            "dorv-sweep: bad.csv:3: an error (one standard deviation, m) must be a finite number "
            "above zero\n");
  EXPECT_FALSE(fs::exists(c.dir / "bad"));
}
