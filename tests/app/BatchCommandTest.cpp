/*
 * Runs the batch program as a child process in temporary folders and judges it from outside, by
 * its exit status, its two output streams and the sheets it leaves. A test changes the parameters
 * of a Case, which writes them to disk when the run starts, and then picks the sheets apart with
 * the small helpers below. The statuses pinned here are 0 for a finished run, 1 for usage, 2 for
 * inputs, 3 for bed data, 4 for sheets, 5 for an unsound run and 130 for an interrupt.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"

namespace {

using namespace dorvtest;

// Both status lines are compared whole with the last line of stdout, so spacing and full stops
// count. An interrupted run is expected to end with this first one too.
constexpr const char* kComplete = "Calculations complete. Return or Exit";
constexpr const char* kOutOfGas = "Ran out of gas.  Return or Exit.";

// A folder with a steep bed and a parameter file pointing at it.
struct Case {
  TempDir dir;
  Params params;

  // The bed path is built from the folder's own path, so a run finds the bed whatever its working
  // folder is.
  Case() {
    WriteFile(dir / "steep.bed", kSteepBed);
    params.BedFile = (dir / "steep.bed").string();
  }
  // Writes the parameters as they are at this moment. A later change to `params` reaches the
  // program only after another call or another write.
  std::string ParamPath() {
    WriteFile(dir / "run.prm", params.Bytes());
    return (dir / "run.prm").string();
  }
  // Runs in the case's own folder, with `extra` after the fixed arguments. `--quiet` is always
  // passed, so tests of the progress line start the program themselves.
  Result Run(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--param", ParamPath(), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunBatchExe(args, dir.path());
  }
};

// The record lines of the last profile block, from its time line to its empty record.
std::vector<std::string> LastProfileBlock(const std::string& sheet) {
  const auto lines = CrLfLines(sheet);
  // The index is tested before it is lowered, so the unsigned counter ends at 0 without wrapping,
  // and an empty sheet skips the loop. Going backwards makes the first match the last block.
  for (std::size_t i = lines.size(); i-- > 0;) {
    // A search by rfind limited to position 0 can match only at the start, so this is a prefix
    // test. The same form is used throughout.
    if (lines[i].rfind("\"Time = ", 0) == 0) return {lines.begin() + i, lines.end()};
  }
  // A sheet without a time line gives an empty block, which fails the size check in the next
  // helper.
  return {};
}

// Checks that the sheet ends with a whole profile block of `nodes` node records.
void ExpectEndsWithCompleteBlock(const std::string& sheet, int nodes) {
  const auto block = LastProfileBlock(sheet);
  // Besides the nodes a block has a time line, a column heading and an empty closing record: 21
  // nodes make 24 records. The size is asserted first because the lines below index into the
  // block.
  ASSERT_EQ(block.size(), static_cast<std::size_t>(nodes) + 3) << "last block is cut short";
  EXPECT_EQ(block[1], "\"Location(m)\",\"Depth (m)\",\"Average Velocity (m/s)\"");
  EXPECT_EQ(block.back(), "");
  // The first line break ends the last node record and the second is the empty record itself, so a
  // sheet cut off between the two is caught.
  EXPECT_EQ(sheet.substr(sheet.size() - 4), "\r\n\r\n");
}

// Time in minutes of a line such as "Time = 0.500min" (quoted).
double BlockTime(const std::string& timeLine) {
  // Skips the eight characters of the quoted prefix, and atof stops at the first letter after the
  // number: "Time = 0.500min" gives 0.5.
  return std::atof(timeLine.substr(std::string("\"Time = ").size()).c_str());
}

// Front sheet records after the nine header records.
std::vector<std::string> FrontRecords(const std::string& sheet) {
  const auto lines = CrLfLines(sheet);
  // A sheet with nothing but its header gives no records, so callers check for empty before they
  // use the last one.
  if (lines.size() <= 9) return {};
  return {lines.begin() + 9, lines.end()};
}

// The step of one passes the opening quote and atof stops at the closing one, so a record starting
// "0.5000" in quotes gives 0.5. The record must not be empty.
double FirstQuotedNumber(const std::string& record) { return std::atof(record.c_str() + 1); }

// One way to describe the material, with the header record it must lead to. The exponent comes
// back as the second number of that record.
struct RheologyCase {
  const char* name;
  bool optHB;
  const char* exponent;
  const char* rheologyLine;  // record 5 of both headers starts with it
};

TEST(BatchCommand, CompletesStronglyDrivenRunAndClosesBothSheets) {
  // The expected records are matched character by character, spelling included, so they follow
  // what the program writes and not the trace names beside them.
  const RheologyCase cases[] = {
      {"Herschel-Bulkley", true, "1", "\"Herschel-Buckley\",5,1,10,1600"},
      {"Bilinear", false, "10", "\"Bilinear\",5,10,10,1600"},
  };
  for (const auto& rc : cases) {
    SCOPED_TRACE(rc.name);
    Case c;
    c.params.optHB = rc.optHB;
    c.params.HBExp = rc.exponent;
    const Result r = c.Run({"--out-dir", c.dir.path().string()});
    // Asserted before the exit code is looked at, since a process ended by a signal has no exit
    // code of its own to judge.
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.LastOutLine(), kComplete);
    // After the status, what the run left, on stderr.
    EXPECT_EQ(r.err.rfind("dorv-batch: stop reason end_time, at rest ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\ndorv-batch: front "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" m; H/L "), std::string::npos) << r.err;

    const std::string out = ReadFile(c.dir / "outfile.csv");
    const std::string front = ReadFile(c.dir / "frntfile.csv");
    EXPECT_EQ(out.rfind("\"DORV.  Output Sheet\",#", 0), 0u);
    EXPECT_EQ(front.rfind("\"DORV.  Front Tracking Sheet\",#", 0), 0u);
    const auto outLines = CrLfLines(out);
    const auto frontLines = CrLfLines(front);
    ASSERT_GT(outLines.size(), 8u);
    // Nine header records and the row of time zero make ten, so more than ten means that the run
    // added at least one row.
    ASSERT_GT(frontLines.size(), 10u);
    for (const auto* lines : {&outLines, &frontLines}) {
      EXPECT_EQ((*lines)[4].rfind(rc.rheologyLine, 0), 0u) << (*lines)[4];
      // The header carries the converted inputs: ArtVisc, NMax, delt, EndTime.
      EXPECT_EQ((*lines)[6], "0.005,21,0.001,0.5");
    }
    EXPECT_EQ(frontLines[8], "\"Time (min)\",\"Front Location (m)\",\"Front Velocity (m/s)\"");
    // Time zero of a deposit from 0 m to 100 m, at rest but for its tiny start velocities.
    EXPECT_EQ(frontLines[9], "\"0.0000\",\"100.0000\",\"0.0000\"");
    EXPECT_EQ(outLines[8], "\"Time = 0.000min\"");

    ExpectEndsWithCompleteBlock(out, 21);
    // The run stops within one step (1/60000 min) after its end time of 0.5 min.
    EXPECT_NEAR(BlockTime(LastProfileBlock(out)[0]), 0.5, 0.0005);
    const auto rows = FrontRecords(front);
    ASSERT_FALSE(rows.empty());
    // This sheet gives times to four decimals, and the tolerance is half of the last place.
    // Overshooting by one step, about 0.000017 min, still prints as 0.5000.
    EXPECT_NEAR(FirstQuotedNumber(rows.back()), 0.5, 0.00005);
    EXPECT_EQ(front.substr(front.size() - 2), "\r\n");
  }
}

// Case::Run would pass `--param`, so the program is started directly here and has to find the file
// by its default name in the working folder.
TEST(BatchCommand, ReadsDefaultParameterFileAndRenamesSheets) {
  Case c;
  WriteFile(c.dir / "dorvparm.prm", c.params.Bytes());  // output path "." = the working folder
  const Result r =
      RunBatchExe({"--quiet", "--out-file", "a.csv", "--front-file", "b.csv"}, c.dir.path());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.LastOutLine(), kComplete);
  EXPECT_EQ(ReadFile(c.dir / "a.csv").rfind("\"DORV.  Output Sheet\"", 0), 0u);
  EXPECT_EQ(ReadFile(c.dir / "b.csv").rfind("\"DORV.  Front Tracking Sheet\"", 0), 0u);
  // The new names must replace the default ones, not add a second pair of sheets.
  EXPECT_FALSE(fs::exists(c.dir / "outfile.csv"));
  EXPECT_FALSE(fs::exists(c.dir / "frntfile.csv"));
}

TEST(BatchCommand, FlatBedRunsOutOfGasWithExitZero) {
  Case c;
  WriteFile(c.dir / "flat.bed", "2\r\n-1000 0\r\n100000 0\r\n");
  c.params.BedFile = (c.dir / "flat.bed").string();
  // The mound slumps on the flat bed and stops within about two minutes; 5 min is the latest
  // the front-speed test lets it go on.
  c.params.TauY = "200";
  c.params.DeltaT = "0.0004";
  // Far beyond the expected stop: a run that went on to its end time would report the other status
  // line and fail the check below.
  c.params.EndTime = "60";
  c.params.WriteOutPeriod = "1";
  const Result r = c.Run({"--out-dir", c.dir.path().string()});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.LastOutLine(), kOutOfGas);
  const std::string out = ReadFile(c.dir / "outfile.csv");
  ExpectEndsWithCompleteBlock(out, 21);
  // The margin of 0.01 min leaves room for the last step and for the rounding of the printed time.
  EXPECT_LT(BlockTime(LastProfileBlock(out)[0]), 5.01);
}

TEST(BatchCommand, UnsoundRunExitsFiveAndClosesSheetsWithANote) {
  Case c;
  // A time step twenty times the proposal for this spacing tears the mesh within a few steps.
  WriteFile(c.dir / "flat.bed", "2\r\n-1000 0\r\n100000 0\r\n");
  c.params.BedFile = (c.dir / "flat.bed").string();
  c.params.InitLen = "5";
  c.params.Dmax = "0.5";
  c.params.TauY = "1000";
  c.params.DeltaT = "0.002";
  c.params.EndTime = "10";
  c.params.WriteOutPeriod = "1";
  const Result r = c.Run({"--out-dir", c.dir.path().string()});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 5) << r.err;
  // A failed run keeps stdout empty, so a script reading it cannot take the failure for a status
  // line.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("dorv-batch: ", 0), 0u) << r.err;
  // Longer than the bare prefix and line break means that there is a message, without tying the
  // test to its wording.
  EXPECT_GT(r.err.size(), std::string("dorv-batch: \n").size());
  for (const char* sheet : {"outfile.csv", "frntfile.csv"}) {
    SCOPED_TRACE(sheet);
    const auto lines = CrLfLines(ReadFile(c.dir / sheet));
    ASSERT_GT(lines.size(), 9u);
    // A sheet that ended with an ordinary profile block would have an empty last record, so text
    // here shows that something was written after the results.
    EXPECT_NE(lines.back(), "") << "no closing note";
  }
}

// One change to otherwise good inputs and the refusal it must cause. `message` leaves out the
// program's prefix and the line break, which the test adds.
struct InputFault {
  const char* name;
  std::function<void(Params&)> change;
  std::vector<std::string> extraArgs;
  const char* message;  // the whole line on stderr
};

TEST(BatchCommand, RefusesEachInputFaultWithItsMessage) {
  const std::vector<InputFault> faults = {
      {"tail missing", [](Params& p) { p.XTail = ""; }, {}, "txtXTail: INPUT MISSING!"},
      {"length zero",
       [](Params& p) { p.InitLen = "0"; },
       {},
       "txtInitLen: Value must be greater than zero!"},
      {"blank thickness", [](Params& p) { p.Dmax = "  "; }, {}, "txtDmax: NUMERIC DATA REQUIRED!"},
      {"exponent above one",
       [](Params& p) { p.HBExp = "1.5"; },
       {},
       "txtHBExp: N cannot be greater than 1!"},
      {"negative yield",
       [](Params& p) { p.TauY = "-3"; },
       {},
       "txtTauY: Value must be greater than zero!"},
      {"fractional nodes",
       [](Params& p) { p.Nodes = "21.0"; },
       {},
       "txtNodes: INTEGER VALUE REQUIRED!"},
      {"one node",
       [](Params& p) { p.Nodes = "1"; },
       {},
       "txtNodes: More nodes are required for the model to function!  Try 21 or higher."},
      {"earlier box first",
       [](Params& p) {
         // Two faults at once: the blank yield and the fractional node count would each be refused
         // alone. Only the first may be reported, which pins the order of the checks.
         p.TauY = "";
         p.Nodes = "1.5";
       },
       {},
       "txtTauY: INPUT MISSING!"},
      {"no bed file",
       [](Params& p) { p.BedFile += ".gone"; },
       {},
       "txtBedFile: Bed Elevation File Not Found!"},
      {"no output folder in the file",
       [](Params& p) { p.OutPath = "/nonexistent-dorv-folder"; },
       {},
       "txtOutPath: Path Does Not Exsist!"},
      // A folder given on the command line is named as the option.
      {"no output folder",
       [](Params&) {},
       {"--out-dir", "/nonexistent-dorv-folder"},
       "--out-dir /nonexistent-dorv-folder: no such folder"},
      {"a file as output folder",
       [](Params&) {},
       {"--out-dir", "/dev/null"},
       "--out-dir /dev/null: it is not a folder"},
      {"empty output folder", [](Params&) {}, {"--out-dir", ""}, "txtOutPath: INPUT MISSING!"},
      {"empty sheet name", [](Params&) {}, {"--out-file", ""}, "txtOutFile: INPUT MISSING!"},
      {"end time not a number",
       [](Params& p) { p.EndTime = "10 min"; },
       {},
       "txtEndTime: NUMERIC DATA REQUIRED!"},
      {"ambient missing",
       [](Params& p) { p.rhoambient = ""; },
       {},
       "txtrhoambient: INPUT MISSING!"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    // A new folder and fresh parameters for each fault, so that no earlier change or sheet can
    // affect the next one.
    Case c;
    f.change(c.params);
    const Result r = c.Run(f.extraArgs);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 2);
    // Compared whole, so a second message or any extra output on stderr fails too.
    EXPECT_EQ(r.err, std::string("dorv-batch: ") + f.message + "\n");
    EXPECT_EQ(r.out, "");
    // Without `--out-dir` the sheets would go to the working folder, which is this one. None may
    // appear there, as inputs are refused before a sheet is made.
    EXPECT_FALSE(fs::exists(c.dir / "outfile.csv"));
  }
}

// The limit of 1 on this value belongs to the Herschel-Bulkley choice. In the bilinear one the
// same box holds a ratio, so 1.5 must run to the end.
TEST(BatchCommand, BilinearRatioAboveOnePassesTheExponentCheck) {
  Case c;
  c.params.optHB = false;
  c.params.HBExp = "1.5";
  const Result r = c.Run();
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(BatchCommand, RefusesMissingOrShortParameterFile) {
  Case c;
  Result r = RunBatchExe({"--quiet"}, c.dir.path());  // no dorvparm.prm in the folder
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("dorvparm.prm"), std::string::npos) << r.err;

  // Six values in two records, where the message has to speak of sixteen.
  WriteFile(c.dir / "short.prm", "\"0\",\"100\",\"10\",\"bed\"\r\n\"5\",\"1\"\r\n");
  r = RunBatchExe({"--param", (c.dir / "short.prm").string()}, c.dir.path());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("short.prm"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("sixteen"), std::string::npos) << r.err;

  fs::create_directory(c.dir / "folder.prm");  // a folder is no parameter file
  r = RunBatchExe({"--param", (c.dir / "folder.prm").string()}, c.dir.path());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.code, 2);
}

TEST(BatchCommand, RefusedBedLeavesEarlierSheetsUntouched) {
  struct BedFault {
    const char* bed;
    const char* message;
  };
  // The first bed repeats the distance 50, so equal neighbours count as out of order and not only
  // falling ones. The second has a letter in place of a height.
  const BedFault faults[] = {
      {"3\r\n0 10\r\n50 5\r\n50 0\r\n",
       "The data in the bed elevation data file is not sequential!"},
      {"3\r\n0 10\r\n50 x\r\n90 0\r\n", "Bed elevation data file contains non-numeric data!"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.message);
    Case c;
    // Overwrites the good bed under the same name, so the parameters need no change.
    WriteFile(c.dir / "steep.bed", f.bed);
    // Sheets of an earlier run stand ready, to show that the bed is refused before either of them
    // is touched.
    WriteFile(c.dir / "outfile.csv", "earlier output\r\n");
    WriteFile(c.dir / "frntfile.csv", "earlier front\r\n");
    const Result r = c.Run({"--out-dir", c.dir.path().string()});
    ASSERT_TRUE(r.exited);
    // Bad contents have their own status; a bed file that is not found gives 2.
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(c.dir / "outfile.csv"), "earlier output\r\n");
    EXPECT_EQ(ReadFile(c.dir / "frntfile.csv"), "earlier front\r\n");
  }
}

TEST(BatchCommand, UnwritableSheetFailsWithExitFourAndKeepsEarlierSheet) {
  struct SheetFault {
    const char* name;
    std::vector<std::string> args;
    const char* directory;  // made in the output folder before the run
    const char* keptFile;   // an earlier sheet that must come through unchanged
  };
  // A folder in the place of a sheet blocks it, and the other sheet, which could have been
  // written, must still come through unchanged. In the last case both sheets claim one name, and
  // the earlier file of that name has to survive.
  const SheetFault faults[] = {
      {"output sheet is a folder", {"--out-file", "taken"}, "taken", "frntfile.csv"},
      {"front sheet is a folder", {"--front-file", "taken"}, "taken", "outfile.csv"},
      {"same name twice",
       {"--out-file", "same.csv", "--front-file", "same.csv"},
       nullptr,
       "same.csv"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.name);
    Case c;
    // Null for the case that needs no folder.
    if (f.directory) fs::create_directory(c.dir / f.directory);
    WriteFile(c.dir / f.keptFile, "earlier sheet\r\n");
    std::vector<std::string> args{"--out-dir", c.dir.path().string()};
    args.insert(args.end(), f.args.begin(), f.args.end());
    const Result r = c.Run(args);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err.rfind("dorv-batch: ", 0), 0u) << r.err;
    EXPECT_GT(r.err.size(), std::string("dorv-batch: \n").size());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(c.dir / f.keptFile), "earlier sheet\r\n");
  }
}

TEST(BatchCommand, CommandLineUsage) {
  struct UsageCase {
    std::vector<std::string> args;
    int code;
    bool onStdout;
    std::vector<const char*> mustContain;
  };
  // Help succeeds on stdout even after another option, while a usage fault goes to stderr and
  // names the argument at fault. An option at the very end lacks its value and is itself the one
  // named.
  const UsageCase cases[] = {
      {{"--help"},
       0,
       true,
       {"--param FILE", "--out-dir DIR", "--out-file NAME", "--front-file NAME", "--quiet", "130",
        "Example"}},
      {{"--quiet", "--help"}, 0, true, {"Exit statuses"}},
      {{"--bogus"}, 1, false, {"'--bogus'", "usage: dorv-batch"}},
      {{"stray"}, 1, false, {"'stray'", "usage: dorv-batch"}},
      {{"--param"}, 1, false, {"'--param'", "usage: dorv-batch"}},
      {{"--out-dir", "x", "--front-file"}, 1, false, {"'--front-file'", "usage: dorv-batch"}},
  };
  // The folder stays empty, so there is no default parameter file. A usage fault must therefore be
  // found before that file is looked for, or the status would be 2 instead of 1.
  TempDir dir;
  for (const auto& uc : cases) {
    SCOPED_TRACE(uc.args.front());
    const Result r = RunBatchExe(uc.args, dir.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, uc.code);
    const std::string& text = uc.onStdout ? r.out : r.err;
    // The stream that is not expected to carry the text must stay empty.
    EXPECT_EQ((uc.onStdout ? r.err : r.out), "");
    for (const char* s : uc.mustContain) EXPECT_NE(text.find(s), std::string::npos) << s;
  }
}

TEST(BatchCommand, InterruptWritesLastRowsClosesSheetsAndExits130) {
  Case c;
  c.params.DeltaT = "0.0004";
  c.params.EndTime = "100000";  // far beyond what the run reaches before it is stopped
  c.params.WriteOutPeriod = "1";
  TempDir capture;
  const Child child = Spawn({"--param", c.ParamPath(), "--out-dir", c.dir.path().string()},
                            c.dir.path(), capture.path());
  // Needed before the kill below: with a pid of 0 or -1 the signal would go to a whole group of
  // processes, the test's own included.
  ASSERT_GT(child.pid, 0);
  // The sheets exist only once the run is set up, and by then Ctrl-C is caught.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Waits for the file instead of a fixed time, as start-up varies with the load on the machine.
  // The deadline keeps a run that never gets there from hanging the test.
  while (!fs::exists(c.dir / "frntfile.csv") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Time for some steps, so that the last row lies after time zero.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child.pid, SIGINT);
  const Result r = Wait(child);
  ASSERT_TRUE(r.exited) << "ended by a signal";
  EXPECT_EQ(r.code, 130) << r.err;
  // A stop on request is an orderly end, so the status line is the usual one and only the exit
  // code tells the difference.
  EXPECT_EQ(r.LastOutLine(), kComplete);

  const std::string out = ReadFile(c.dir / "outfile.csv");
  const std::string front = ReadFile(c.dir / "frntfile.csv");
  ExpectEndsWithCompleteBlock(out, 21);
  const auto rows = FrontRecords(front);
  // The row of time zero and the one written at the stop.
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(front.substr(front.size() - 2), "\r\n");
  // The last block and the last front row are both written at the moment of the stop.
  const double tBlock = BlockTime(LastProfileBlock(out)[0]);
  const double tFront = FirstQuotedNumber(rows.back());
  // Blocks give the time to three decimals and front rows to four, so the two roundings may differ
  // by 0.0005 + 0.00005. A stop at 12.34549 min, for example, prints as 12.345 and 12.3455.
  EXPECT_NEAR(tBlock, tFront, 0.00055);
  EXPECT_LT(tFront, 100000.0);
  EXPECT_GT(tFront, 0.0);
}

TEST(BatchCommand, ProgressLineOnlyOnATerminalAndNotWhenQuiet) {
  if (!TerminalAvailable()) {
    GTEST_SKIP() << "no pseudo-terminal can be opened here, so the progress line cannot be seen";
  }
  Case c;
  // Written once and used by both runs, so that only `--quiet` differs between them.
  const std::string param = c.ParamPath();
  int code = -1;
  const std::string shown = RunOnTerminal(DORV_BATCH_EXE, {"--param", param}, c.dir.path(), &code);
  EXPECT_EQ(code, 0);
  // Each drawing starts with a carriage return to overwrite the one before. Here it must also be
  // the very first thing on the terminal.
  EXPECT_EQ(shown.rfind("\r[", 0), 0u) << shown;
  EXPECT_NE(shown.find("front "), std::string::npos) << shown;
  EXPECT_NE(shown.find("steps/s"), std::string::npos) << shown;
  // The last drawing is of the end of the run, and the line is ended before the status line.
  EXPECT_NE(shown.find("100.0%"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\n');

  // Quiet: no progress line, only the lines of what the run left.
  const std::string quiet =
      RunOnTerminal(DORV_BATCH_EXE, {"--param", param, "--quiet"}, c.dir.path(), &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(quiet.find("steps/s"), std::string::npos) << quiet;
  // Standing at the very start, this line shows that nothing was drawn before it.
  EXPECT_EQ(quiet.rfind("dorv-batch: stop reason ", 0), 0u) << quiet;
}

TEST(BatchCommand, ExamplesRunToASensibleRunOut) {
  // These paths are relative, so the run below starts in the source folder, while `--out-dir`
  // keeps its sheets out of it.
  for (const char* example : {"examples/hb/dorvparm.prm", "examples/bilinear/dorvparm.prm"}) {
    SCOPED_TRACE(example);
    TempDir out;
    const Result r =
        RunBatchExe({"--param", example, "--out-dir", out.path().string()}, DORV_SOURCE_DIR);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.code, 0) << r.err;
    // Both orderly endings are accepted, as an example may come to rest before its end time.
    EXPECT_TRUE(r.LastOutLine() == kComplete || r.LastOutLine() == kOutOfGas) << r.out;
    const auto rows = FrontRecords(ReadFile(out / "frntfile.csv"));
    ASSERT_FALSE(rows.empty());
    const std::string& last = rows.back();
    // Takes the second field: the first comma and quote lie before it, and two characters on its
    // digits begin. A record starting "0.0000","100.0000" has them at 8, so reading from 10 gives
    // 100.
    const double frontLoc = std::atof(last.c_str() + last.find(",\"") + 2);
    // The deposit starts from 0 m to 100 m on a bed that ends at 5000 m.
    EXPECT_GT(frontLoc, 150.0) << last;
    EXPECT_LT(frontLoc, 5000.0) << last;
  }
}

// A relative bed path is looked for from the working folder first, then beside the parameter
// file; when neither is a file the message names both.
TEST(BatchCommand, RelativeBedPathIsFoundBesideTheParameterFile) {
  Case c;
  fs::create_directories(c.dir / "case");
  // The constructor put a bed of this name one folder higher, but the run looks neither there nor
  // in any folder above, so only this copy can satisfy it.
  WriteFile(c.dir / "case" / "steep.bed", kSteepBed);
  c.params.BedFile = "steep.bed";
  WriteFile(c.dir / "case" / "run.prm", c.params.Bytes());
  // A working folder without a bed makes the first place fail and forces the second.
  TempDir elsewhere;
  const std::string param = (c.dir / "case" / "run.prm").string();
  const Result found = RunBatchExe(
      {"--param", param, "--quiet", "--out-dir", elsewhere.path().string()}, elsewhere.path());
  ASSERT_TRUE(found.exited);
  EXPECT_EQ(found.code, 0) << found.err;
  EXPECT_EQ(found.LastOutLine(), kComplete);

  c.params.BedFile = "missing.bed";
  // The file still holds the earlier bed name, so it has to be written again.
  WriteFile(c.dir / "case" / "run.prm", c.params.Bytes());
  const Result missing = RunBatchExe(
      {"--param", param, "--quiet", "--out-dir", elsewhere.path().string()}, elsewhere.path());
  ASSERT_TRUE(missing.exited);
  EXPECT_EQ(missing.code, 2);
  // The first place is named as it was given and the second with the parameter file's folder in
  // front.
  EXPECT_EQ(missing.err,
            "dorv-batch: txtBedFile: Bed Elevation File Not Found! (looked for "
            "missing.bed and " +
                (c.dir / "case" / "missing.bed").string() + ")\n");
}

}  // namespace
