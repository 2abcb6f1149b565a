// The tidy tables read back against the sheets of the same run, the description of the run, and
// what the writer leaves behind when a run does not get as far as an outcome.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "formats/NumberFormat.h"
#include "formats/Provenance.h"
#include "results/SampleRuns.h"
#include "results/TidyTables.h"
#include "run/RunCase.h"
#include "run/RunTestSupport.h"
#include "support/TableRows.h"

namespace {

using dorv::FormatPattern;
using dorv::RunOutcome;
using dorv::RunResult;
using dorvtest::FakeHost;
using dorvtest::Lines;
using dorvtest::ReadFile;
using dorvtest::TempDir;
using dorvtest::WriteFile;
namespace fs = std::filesystem;

using dorvtest::Rows;

// A number field must read back whole, as a number: no quotes, "." as decimal point.
double Number(const std::string& field) {
  double v = NAN;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  EXPECT_TRUE(ec == std::errc() && end == field.data() + field.size()) << "'" << field << "'";
  return v;
}

std::string Quoted(double v, const char* pattern) {
  std::string q(1, '"');
  q += FormatPattern(v, pattern);
  q += '"';
  return q;
}

struct TidyRun {
  TempDir dir;
  dorv::ModelState ms;
  FakeHost host;
  RunResult result;
  std::string finishFault;
};

// A run with the tidy tables as a second writer, which the run finishes.
void RunWithTables(TidyRun& run, dorv::InputTexts in, const char* bed = dorvtest::kSteadySlope) {
  dorvtest::Request request = dorvtest::SampleRequest(run.dir, bed, in);
  dorv::TidyTables tidy(request.inputs.OutPath, request.inputs.BedFile, request.inputs.OutFile,
                        request.inputs.FrontFile);
  request.options.writers.push_back(&tidy);
  run.result = dorvtest::RunCase(request, run.host, run.ms);
  run.finishFault = tidy.Fault();
}

// Several profile blocks and a front that moves: 0.5 min written every 0.1 min.
dorv::InputTexts SeveralBlocks() {
  dorv::InputTexts in = dorvtest::SampleInputs();
  in.EndTime = "0.5";
  in.WriteOutPeriod = "0.1";
  return in;
}

TEST(TidyTables, ProfilesShapedByTheSheetPatternAreWhatTheOutputSheetPrinted) {
  TidyRun run;
  RunWithTables(run, SeveralBlocks());
  ASSERT_EQ(run.result.outcome, RunOutcome::Complete) << run.result.message;
  ASSERT_EQ(run.finishFault, "");

  const auto rows = Rows(ReadFile(run.dir / "profiles.csv"));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"time_min", "node", "x_m", "depth_m", "velocity_ms",
                                               "block", "nominal_time_min"}));
  // The output sheet: eight header records, then blocks of a title, the column titles, 21 node
  // records and an empty record.
  const std::vector<std::string> sheet = Lines(ReadFile(run.dir / "outfile.csv"));
  const int nodes = 21;
  const std::size_t blocks = (sheet.size() - 8) / (nodes + 3);
  ASSERT_EQ(sheet.size(), 8 + blocks * (nodes + 3));
  ASSERT_EQ(rows.size(), 1 + blocks * nodes);
  ASSERT_GE(blocks, 6u);

  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t title = 8 + b * (nodes + 3);
    for (int i = 1; i <= nodes; ++i) {
      const std::vector<std::string>& row = rows[1 + b * nodes + (i - 1)];
      ASSERT_EQ(row.size(), 7u);
      const double t = Number(row[0]);
      EXPECT_EQ(row[5], std::to_string(b));
      // Due at a multiple of the 0.1 min interval, which the clock reaches within a step.
      const double nominal = Number(row[6]);
      EXPECT_EQ(nominal, std::stod(FormatPattern(std::nearbyint(t / 0.1) * 0.1, "#0.000")))
          << "block " << b;
      EXPECT_LE(std::fabs(nominal - t), 0.01 / 60) << "block " << b;
      EXPECT_EQ(sheet[title], "\"Time = " + FormatPattern(t, "#0.000") + "min\"");
      EXPECT_EQ(row[1], std::to_string(i));
      const double x = Number(row[2]), d = Number(row[3]), u = Number(row[4]);
      const std::string& printed = sheet[title + 2 + (i - 1)];
      if (t == 0) {
        // Time zero: the sheet prints no thickness yet; the table gives the deposit's.
        EXPECT_EQ(printed, Quoted(x, "#0.000") + "," + Quoted(0.0, "#0.00000000") + "," +
                               Quoted(u, "#0.00000000"));
      } else {
        EXPECT_EQ(printed, Quoted(x, "#0.000") + "," + Quoted(d, "#0.00000000") + "," +
                               Quoted(u, "#0.00000000"))
            << "block " << b << " node " << i;
      }
    }
  }
}

TEST(TidyTables, TimeZeroDepthsAreTheInitialDepositsAndTheEndsLieOnTheBed) {
  TidyRun run;
  RunWithTables(run, SeveralBlocks());
  ASSERT_EQ(run.finishFault, "");
  const auto rows = Rows(ReadFile(run.dir / "profiles.csv"));
  // The parabolic deposit of 10 m greatest thickness over 100 m, sampled at 21 nodes 5 m apart:
  // a node's thickness is the mean of its two cells weighted by the other cell's width, here
  // their plain mean. Cell j's thickness is 40 (xi - xi^2), xi its midpoint over 100 m.
  const auto cell = [](int j) {
    const double xi = ((j - 1) * 5.0 + 2.5) / 100.0;
    return (xi - xi * xi) * 40.0;
  };
  for (int i = 1; i <= 21; ++i) {
    const std::vector<std::string>& row = rows[i];
    ASSERT_EQ(Number(row[0]), 0.0);
    const double d = Number(row[3]);
    if (i == 1 || i == 21) {
      EXPECT_EQ(d, 0.0);
    } else {
      EXPECT_NEAR(d, (cell(i - 1) + cell(i)) / 2, 1e-12) << "node " << i;
    }
  }
  // The middle node, under the crest: (9.975 + 9.975) / 2.
  EXPECT_NEAR(Number(rows[11][3]), 9.975, 1e-12);
}

// cells.csv beside profiles.csv: per block each cell between its two nodes, its volume (the
// model's, fixed for the run) and its mean thickness over its length. On the steady slope the
// cells stay nearly equal; on a steep bed they stretch unequally, and the node thicknesses, linear
// between the nodes, no longer hold the deposit's volume while the cells still do.
TEST(TidyTables, CellsHoldTheDepositsVolumeInEveryBlockWhereTheNodeProfileDoesNot) {
  // The parabola laid out in 20 cells of 5 m, each its midpoint's thickness:
  // 4 Dmax L (1/6 + 1/(12 N^2)) = 667.5 m^2.
  constexpr double kVolume = 667.5;
  dorv::InputTexts steep = SeveralBlocks();
  steep.EndTime = "1";
  steep.WriteOutPeriod = "0.25";
  const struct {
    const char* name;
    dorv::InputTexts in;
    const char* bed;
    double trapezoidOffAtLeast;  // relative, in the last block
  } cases[] = {
      {"steady slope", SeveralBlocks(), dorvtest::kSteadySlope, 0},
      {"steep bed", steep, "3\r\n-200 60\r\n200 -60\r\n5000 -60\r\n", 0.01},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    TidyRun run;
    RunWithTables(run, k.in, k.bed);
    ASSERT_EQ(run.result.outcome, RunOutcome::Complete) << run.result.message;
    ASSERT_EQ(run.finishFault, "");
    const auto cells = Rows(ReadFile(run.dir / "cells.csv"));
    const auto nodes = Rows(ReadFile(run.dir / "profiles.csv"));
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells[0],
              (std::vector<std::string>{"block", "nominal_time_min", "time_min", "cell", "x_from_m",
                                        "x_to_m", "mean_depth_m", "volume_m2"}));
    const std::size_t blocks = (nodes.size() - 1) / 21;
    ASSERT_EQ(cells.size(), 1 + blocks * 20);
    ASSERT_GE(blocks, 5u);
    double trapezoid = 0, volume = 0, shortest = 0, longest = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      trapezoid = volume = 0;
      shortest = INFINITY;
      longest = 0;
      for (int j = 1; j <= 20; ++j) {
        const auto& c = cells[1 + b * 20 + (j - 1)];
        const auto& from = nodes[1 + b * 21 + (j - 1)];
        const auto& to = nodes[1 + b * 21 + j];
        ASSERT_EQ(c.size(), 8u);
        EXPECT_EQ(c[0], std::to_string(b));
        EXPECT_EQ(c[1], from[6]);  // nominal time
        EXPECT_EQ(c[2], from[0]);  // time
        EXPECT_EQ(c[3], std::to_string(j));
        EXPECT_EQ(c[4], from[2]);
        EXPECT_EQ(c[5], to[2]);
        const double length = Number(c[5]) - Number(c[4]);
        const double v = Number(c[7]);
        EXPECT_NEAR(Number(c[6]) * length, v, 1e-12 * v) << "block " << b << " cell " << j;
        // The volume is the model's, the same in every block.
        EXPECT_EQ(c[7], cells[1 + (j - 1)][7]) << "block " << b << " cell " << j;
        volume += v;
        trapezoid += length * (Number(from[3]) + Number(to[3])) / 2;
        shortest = std::min(shortest, length);
        longest = std::max(longest, length);
      }
      EXPECT_NEAR(volume, kVolume, 1e-12 * kVolume) << "block " << b;
    }
    // The last block: unequal cells on the steep bed, and the node profile off the volume.
    EXPECT_GE(std::fabs(trapezoid / volume - 1), k.trapezoidOffAtLeast)
        << trapezoid << " m^2 between the nodes; cells " << shortest << " to " << longest << " m";
    if (k.trapezoidOffAtLeast > 0) {
      EXPECT_GT(longest, 4 * shortest);
    }
  }
}

TEST(TidyTables, FrontRowsShapedByTheSheetPatternAreWhatTheFrontSheetPrinted) {
  TidyRun run;
  RunWithTables(run, SeveralBlocks());
  ASSERT_EQ(run.finishFault, "");
  const auto rows = Rows(ReadFile(run.dir / "front.csv"));
  const std::vector<std::string> sheet = Lines(ReadFile(run.dir / "frntfile.csv"));
  ASSERT_EQ(rows[0], (std::vector<std::string>{"time_min", "front_m", "front_velocity_ms", "row",
                                               "nominal_time_min"}));
  ASSERT_EQ(rows.size() - 1, sheet.size() - 9);
  ASSERT_GT(rows.size(), 20u);
  for (std::size_t k = 1; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 5u);
    EXPECT_EQ(rows[k][3], std::to_string(k - 1));
    // Front rows are due every 0.1 / 20 min.
    const double t = Number(rows[k][0]);
    EXPECT_EQ(Number(rows[k][4]),
              std::stod(FormatPattern(std::nearbyint(t / 0.005) * 0.005, "#0.000")))
        << "row " << k;
    EXPECT_EQ(sheet[8 + k], Quoted(Number(rows[k][0]), "#0.0000") + "," +
                                Quoted(Number(rows[k][1]), "#0.0000") + "," +
                                Quoted(Number(rows[k][2]), "#0.0000"))
        << "row " << k;
  }
  // The shortest form that reads back as the same double: the last row is the run's end exactly.
  EXPECT_EQ(Number(rows.back()[1]), run.result.frontLocation);
  EXPECT_EQ(Number(rows.back()[2]), run.result.frontVelocity);
}

TEST(TidyTables, RunJsonHoldsTheInputsTheOutcomeAndTheFinalStatus) {
  TidyRun run;
  RunWithTables(run, SeveralBlocks());
  ASSERT_EQ(run.finishFault, "");
  const nlohmann::json j = nlohmann::json::parse(ReadFile(run.dir / "run.json"));
  EXPECT_EQ(j["inputs"]["rheology"], "hb");
  EXPECT_EQ(j["inputs"]["InitLen"], 100.0);
  EXPECT_EQ(j["inputs"]["TauY"], 10.0);
  EXPECT_EQ(j["inputs"]["Nodes"], 21);
  EXPECT_EQ(j["inputs"]["DeltaT"], 0.01);
  EXPECT_EQ(j["inputs"]["BedFile"], (run.dir / "slope.bed").string());
  EXPECT_EQ(j["outcome"], "complete");
  EXPECT_EQ(j["status"], dorv::kStatusComplete);
  EXPECT_EQ(j["stop_time_min"].get<double>(), run.result.stopTime);
  EXPECT_EQ(j["front_m"].get<double>(), run.result.frontLocation);
  EXPECT_EQ(j["files"]["output_sheet"], "outfile.csv");
  EXPECT_EQ(j["files"]["cells"], "cells.csv");
  EXPECT_NE(j["time_zero_depths"].get<std::string>().find("initial deposit"), std::string::npos);

  // Where the run came from: the build's version, when, and the bed by its content.
  EXPECT_EQ(j["version"], dorv::ProgramVersion());
  EXPECT_TRUE(std::regex_match(j["date"].get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4})")))
      << j["date"];
  EXPECT_EQ(j["bed"]["absolute_path"], (run.dir / "slope.bed").string());
  // sha256sum of kSteadySlope's bytes.
  EXPECT_EQ(j["bed"]["sha256"], "842322cd1b0c7d78db74b85db33fdd3da590be07a490b5ad22c5fe5847b6e835");
  EXPECT_EQ(j["bed"]["points"], nlohmann::json::parse("[[-200, 10], [5000, -250]]"));

  // How it ended and what it left, as the run's result says.
  EXPECT_EQ(j["stop_reason"], "end_time");
  EXPECT_EQ(j["at_rest"], run.result.atRest);
  EXPECT_EQ(j["runout_m"].get<double>(), run.result.runout);
  EXPECT_EQ(j["deposit_length_m"].get<double>(), run.result.depositLength);
  EXPECT_EQ(j["max_final_depth_m"].get<double>(), run.result.maxFinalDepth);
  EXPECT_EQ(j["mass_drop_m"].get<double>(), run.result.massDrop);
  EXPECT_EQ(j["beyond_bed"], false);
  EXPECT_TRUE(j["beyond_bed_time_min"].is_null());
}

TEST(TidyTables, UnsoundRunIsSaidSoWithItsNote) {
  TidyRun run;
  // At 1 ms a node of the thinning mud overtakes its neighbour early on.
  RunWithTables(run, dorvtest::ThinningMud(), dorvtest::kThinningBed);
  ASSERT_EQ(run.result.outcome, RunOutcome::Unsound);
  ASSERT_EQ(run.finishFault, "");
  const nlohmann::json j = nlohmann::json::parse(ReadFile(run.dir / "run.json"));
  EXPECT_EQ(j["outcome"], "unsound");
  EXPECT_EQ(j["stop_reason"], "unsound");
  // Its numbers are no measure of a deposit.
  for (const char* measure : {"at_rest", "runout_m", "max_final_depth_m", "mass_travel_m"})
    EXPECT_TRUE(j[measure].is_null()) << measure;
  EXPECT_EQ(j["note"], run.result.message);
  EXPECT_EQ(j["message"], run.result.message);
  // Values of the last rows may no longer be numbers; the tables still hold a row per node.
  const auto rows = Rows(ReadFile(run.dir / "profiles.csv"));
  EXPECT_EQ((rows.size() - 1) % 41, 0u);
}

TEST(TidyTables, TableNamedLikeASheetIsRefusedAndNothingIsReplaced) {
  TidyRun run;
  dorv::InputTexts in = SeveralBlocks();
  in.FrontFile = "front.csv";
  WriteFile(run.dir / "front.csv", "an earlier front sheet\r\n");
  RunWithTables(run, in);
  EXPECT_EQ(run.result.outcome, RunOutcome::ResultFileFailed);
  EXPECT_NE(run.result.message.find("would replace the front tracking sheet"), std::string::npos)
      << run.result.message;
  EXPECT_EQ(ReadFile(run.dir / "front.csv"), "an earlier front sheet\r\n");
  EXPECT_FALSE(fs::exists(run.dir / "profiles.csv"));
  EXPECT_FALSE(fs::exists(run.dir / "run.json"));
}

// A FIFO or a device where a table would go is left as it is, and the run is refused before it
// writes anything: a table replaced it by a regular file, and a run cut off after its start
// removed it as a table of an earlier set.
TEST(TidyTables, TableWhereADeviceOrAFifoIsIsRefusedAndLeavesItAlone) {
  for (const char* name : {"profiles.csv", "front.csv", "cells.csv", "run.json"}) {
    for (const char* kind : {"fifo", "device"}) {
      SCOPED_TRACE(std::string(name) + " as a " + kind);
      TidyRun run;
      const fs::path node = run.dir / name;
      const std::string k = kind;
      if (k == "fifo") {
        ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
      }
      // /dev/full's numbers; only root may make one.
      if (k == "device" && ::mknod(node.c_str(), S_IFCHR | 0600, ::makedev(1, 7)) != 0) continue;
      const fs::file_status before = fs::symlink_status(node);
      RunWithTables(run, SeveralBlocks());
      EXPECT_EQ(run.result.outcome, RunOutcome::ResultFileFailed);
      EXPECT_NE(run.result.message.find("Cannot replace " + node.string() +
                                        ": it is not a regular file (a device, a FIFO"),
                std::string::npos)
          << run.result.message;
      EXPECT_EQ(fs::symlink_status(node).type(), before.type());
      for (const fs::directory_entry& e : fs::directory_iterator(run.dir.path())) {
        const std::string left = e.path().filename().string();
        EXPECT_TRUE(left == name || left.find(".bed") != std::string::npos) << left;
      }
    }
  }
}

// Tables of a run opened on `ms` into `dir`, given rows and left unfinished, committed or not.
void LeaveUnfinished(const fs::path& dir, const dorv::ModelState& ms, bool committed) {
  dorv::TidyTables tidy(dir.string(), "", "outfile.csv", "frntfile.csv");
  ASSERT_EQ(tidy.Open(ms, dorv::Rheology::HerschelBulkley), "");
  tidy.FrontRow(ms);
  tidy.Profile(ms);
  if (committed) tidy.Commit();
  tidy.FrontRow(ms);
}

void ExpectNoSideFile(const fs::path& dir) {
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
  }
}

TEST(TidyTables, RunThatNeverStartsLeavesEarlierTablesAndNoSideFile) {
  TempDir dir;
  WriteFile(dir / "profiles.csv", "earlier\n");
  WriteFile(dir / "run.json", "{}\n");
  {
    // A bed file the run refuses: no writer is opened.
    TidyRun run;
    dorvtest::Request request = dorvtest::SampleRequest(run.dir, "1\r\n0 0\r\n", SeveralBlocks());
    request.inputs.OutPath = dir.path().string();
    dorv::TidyTables tidy(request.inputs.OutPath, request.inputs.BedFile, request.inputs.OutFile,
                          request.inputs.FrontFile);
    request.options.writers.push_back(&tidy);
    run.result = dorvtest::RunCase(request, run.host, run.ms);
    EXPECT_EQ(run.result.outcome, RunOutcome::BedFileRefused);
    EXPECT_EQ(tidy.Fault(), "");
  }
  // Tables opened but cut off before the first step: the sheets were not replaced either.
  TidyRun run;
  run.result =
      dorvtest::RunCase(dorvtest::SampleRequest(run.dir, dorvtest::kSteadySlope), run.host, run.ms);
  ASSERT_EQ(run.result.outcome, RunOutcome::Complete);
  LeaveUnfinished(dir.path(), run.ms, false);
  EXPECT_EQ(ReadFile(dir / "profiles.csv"), "earlier\n");
  EXPECT_EQ(ReadFile(dir / "run.json"), "{}\n");
  EXPECT_FALSE(fs::exists(dir / "front.csv"));
  EXPECT_FALSE(fs::exists(dir / "cells.csv"));
  ExpectNoSideFile(dir.path());

  // Cut off after it: the new sheets are in place, and an earlier set beside them would pass for
  // theirs, so it goes.
  LeaveUnfinished(dir.path(), run.ms, true);
  EXPECT_FALSE(fs::exists(dir / "profiles.csv"));
  EXPECT_FALSE(fs::exists(dir / "run.json"));
  ExpectNoSideFile(dir.path());
}

TEST(TidyTables, UnwritableFolderIsAFaultAndTheRunStopsBeforeStepping) {
  TidyRun run;
  // A file where the folder should be: no side file can be made in it, whoever runs the test.
  const fs::path notAFolder = run.dir / "not-a-folder";
  WriteFile(notAFolder, "x");
  dorvtest::Request request = dorvtest::SampleRequest(run.dir, dorvtest::kSteadySlope);
  dorv::TidyTables tidy(notAFolder.string(), request.inputs.BedFile, "outfile.csv", "frntfile.csv");
  request.options.writers.push_back(&tidy);
  run.result = dorvtest::RunCase(request, run.host, run.ms);
  EXPECT_EQ(run.result.outcome, RunOutcome::ResultFileFailed);
  EXPECT_NE(run.result.message.find("Cannot create " + notAFolder.string() + "/profiles.csv"),
            std::string::npos)
      << run.result.message;
  EXPECT_EQ(run.ms.TotalTime, 0);
  EXPECT_EQ(tidy.Fault(), "");
  // The sheets were not put in place either.
  EXPECT_FALSE(fs::exists(run.dir / "outfile.csv"));
}

// Names on disk are bytes: one that is not UTF-8 reaches run.json as \udcNN escapes, which
// Python's surrogateescape turns back into the bytes, and the run goes on as any other.
TEST(TidyTables, NamesThatAreNotUtf8AreKeptByteForByte) {
  TidyRun run;
  const std::string bedName = std::string("caf\xE9-\xF4\x8F\xBF\xBF.bed");  // Latin-1, and U+10FFFF
  dorv::InputTexts in = SeveralBlocks();
  in.OutFile = std::string("out\xFF.csv");
  dorvtest::Request request = dorvtest::SampleRequest(run.dir, dorvtest::kSteadySlope, in);
  fs::rename(request.inputs.BedFile, run.dir / bedName);
  request.inputs.BedFile = (run.dir / bedName).string();
  dorv::TidyTables tidy(request.inputs.OutPath, request.inputs.BedFile, request.inputs.OutFile,
                        request.inputs.FrontFile);
  request.options.writers.push_back(&tidy);
  run.result = dorvtest::RunCase(request, run.host, run.ms);
  ASSERT_EQ(run.result.outcome, RunOutcome::Complete) << run.result.message;
  EXPECT_TRUE(fs::exists(run.dir / in.OutFile));
  const std::string json = ReadFile(run.dir / "run.json");
  EXPECT_NE(json.find(R"("output_sheet": "out\udcff.csv")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"(caf\udce9-\udcf4\udc8f\udcbf\udcbf.bed")"), std::string::npos) << json;
  // Every other byte is ASCII: the file is UTF-8 throughout.
  for (char c : json) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
  for (const fs::directory_entry& e : fs::directory_iterator(run.dir.path())) {
    EXPECT_EQ(e.path().filename().string().find(".new"), std::string::npos) << e.path();
  }
}

// Once the new sheets are in place an earlier set of tables no longer belongs beside them: when
// the new tables cannot be put in place, none are left, so no run.json passes for the sheets'.
TEST(TidyTables, TablesThatCannotBePlacedLeaveNoEarlierSetBesideTheNewSheets) {
  TidyRun run;
  WriteFile(run.dir / "run.json", "{\"earlier\": true}\n");
  WriteFile(run.dir / "profiles.csv", "earlier\n");
  WriteFile(run.dir / "cells.csv", "earlier\n");
  fs::create_directory(run.dir / "front.csv");  // the front table cannot take its name
  RunWithTables(run, SeveralBlocks());
  EXPECT_EQ(run.result.outcome, RunOutcome::ResultFileFailed);
  EXPECT_NE(run.result.message.find("Cannot replace"), std::string::npos) << run.result.message;
  EXPECT_TRUE(fs::exists(run.dir / "outfile.csv"));
  EXPECT_FALSE(fs::exists(run.dir / "run.json"));
  EXPECT_FALSE(fs::exists(run.dir / "profiles.csv"));
  EXPECT_FALSE(fs::exists(run.dir / "cells.csv"));
}

// A table's failure reaches the run's result with the table's name and the errno of the call that
// failed, none for a name refused before anything is written.
TEST(TidyTables, FailuresCarryTheTableAndErrnoIntoTheRunsResult) {
  struct Case {
    const char* what;
    const char* table;
    const char* frontFile;
    bool fifo;
    int error;
  };
  const Case cases[] = {
      {"a FIFO in a table's place", "cells.csv", "frntfile.csv", true, 0},
      {"a table of the front sheet's name", "front.csv", "front.csv", false, 0},
      {"a folder where a table is placed", "front.csv", "frntfile.csv", false, EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TidyRun run;
    const fs::path table = run.dir / c.table;
    if (c.fifo) ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);
    if (c.error == EISDIR) fs::create_directory(table);
    dorv::InputTexts in = SeveralBlocks();
    in.FrontFile = c.frontFile;
    RunWithTables(run, in);
    ASSERT_EQ(run.result.outcome, RunOutcome::ResultFileFailed);
    EXPECT_EQ(run.result.file.path, table.string()) << run.result.message;
    EXPECT_EQ(run.result.file.error, c.error) << run.result.message;
  }
  // A folder that cannot hold the tables: the side file's errno, under the table's own name.
  TidyRun run;
  const fs::path notAFolder = run.dir / "not-a-folder";
  WriteFile(notAFolder, "x");
  dorvtest::Request request = dorvtest::SampleRequest(run.dir, dorvtest::kSteadySlope);
  dorv::TidyTables tidy(notAFolder.string(), request.inputs.BedFile, "outfile.csv", "frntfile.csv");
  request.options.writers.push_back(&tidy);
  run.result = dorvtest::RunCase(request, run.host, run.ms);
  EXPECT_EQ(run.result.file.path, (notAFolder / "profiles.csv").string());
  EXPECT_EQ(run.result.file.error, ENOTDIR);
}

// The side files of a run killed outright are removed by the next run into the folder.
TEST(TidyTables, SideFilesOfAKilledRunAreRemovedByTheNext) {
  TidyRun run;
  // A process number no process has: the largest a pid can be is far below it.
  const fs::path stale = run.dir / "profiles.csv.new2147483646-0";
  WriteFile(stale, "time_min,node\n");
  RunWithTables(run, SeveralBlocks());
  ASSERT_EQ(run.finishFault, "");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(run.dir / "profiles.csv"));
}

}  // namespace
