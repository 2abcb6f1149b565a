// dorv-plot as a user meets it: the figures under their names, the bed taken from where the run
// had it, and every kind of bad input a clear message, a non-zero exit and no half-written figure.

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/common/ExitStatus.h"
#include "figures/FiguresTestSupport.h"
#include "setup/ParamFile.h"

namespace {

using dorvtest::FilesIn;
using dorvtest::Plot;
using dorvtest::PlotOutcome;
using dorvtest::ReadFile;
using dorvtest::SampleRun;
using dorvtest::TempDir;
using dorvtest::WriteFile;
namespace fs = std::filesystem;

const std::vector<std::string> kRunFigures = {"elevation.png", "elevation.svg", "front.png",
                                              "front.svg",     "thickness.png", "thickness.svg"};

class PlotCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    run_ = new SampleRun;
    dorvtest::MakeRun(*run_, dorvtest::SeveralBlocks());
    ASSERT_EQ(run_->result.outcome, dorv::RunOutcome::Complete);
  }
  static void TearDownTestSuite() {
    delete run_;
    run_ = nullptr;
  }
  // The run's two sheets copied into a folder of the test's own.
  static void CopySheets(const TempDir& to) {
    fs::copy_file(run_->OutSheet(), to / "outfile.csv");
    fs::copy_file(run_->FrontSheet(), to / "frntfile.csv");
  }
  static SampleRun* run_;
};
SampleRun* PlotCommand::run_ = nullptr;

TEST_F(PlotCommand, RunFiguresAreWrittenUnderTheirNamesAndListed) {
  TempDir figs;
  const PlotOutcome o = Plot({"--run", run_->dir.path().string(), "--bed", run_->Bed().string(),
                              "--out-dir", figs.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_EQ(o.err, "");
  // Nothing else is left in the folder: no side file.
  EXPECT_EQ(FilesIn(figs.path()), kRunFigures);
  for (const std::string& name : kRunFigures) {
    EXPECT_NE(o.out.find((figs / name).string() + "\n"), std::string::npos) << name;
    if (name.ends_with(".png")) {
      QImage image;
      EXPECT_TRUE(image.load(QString::fromStdString((figs / name).string()), "PNG")) << name;
      EXPECT_EQ(image.width(), 1890) << name;
    } else {
      EXPECT_EQ(ReadFile(figs / name).rfind("<?xml", 0), 0u) << name;
    }
  }
}

TEST_F(PlotCommand, BedIsTakenFromTheRunsParameterFile) {
  TempDir dir;
  CopySheets(dir);
  dorv::InputTexts in = dorvtest::SeveralBlocks();
  in.BedFile = run_->Bed().string();
  ASSERT_EQ(dorv::SaveParam((dir / "elsewhere.prm").string(), in), "");
  PlotOutcome o = Plot({"--run", dir.path().string(), "--param", (dir / "elsewhere.prm").string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_TRUE(fs::exists(dir / "elevation.png"));

  // Without --param, the parameter file in the run's folder; a relative bed path there is read
  // from that folder when the working directory does not have it.
  fs::remove(dir / "elevation.png");
  fs::copy_file(run_->Bed(), dir / "bed-beside.bed");
  in.BedFile = "bed-beside.bed";
  ASSERT_EQ(dorv::SaveParam((dir / dorv::kParamFileName).string(), in), "");
  o = Plot({"--run", dir.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_TRUE(fs::exists(dir / "elevation.png"));
}

// run.json of these sheets records the bed's points: no bed file is needed, even when the one the
// run read is gone; a run.json of other sheets is not taken for theirs.
TEST_F(PlotCommand, BedIsTakenFromTheRunRecordBesideTheSheets) {
  TempDir dir;
  CopySheets(dir);
  WriteFile(dir / "run.json",
            R"({"files": {"output_sheet": "outfile.csv"},
                "bed": {"path": "/gone.bed", "points": [[-200, 10], [5000, -250]]}})");
  PlotOutcome o = Plot({"--run", dir.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_TRUE(fs::exists(dir / "elevation.png"));

  fs::remove(dir / "elevation.png");
  WriteFile(dir / "run.json",
            R"({"files": {"output_sheet": "other.csv"},
                "bed": {"points": [[-200, 10], [5000, -250]]}})");
  o = Plot({"--run", dir.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitBed) << o.err;
  EXPECT_FALSE(fs::exists(dir / "elevation.png"));
}

TEST_F(PlotCommand, BedMissingOrShortOfTheFlowIsWarnedAndTheFiguresDrawnWithoutIt) {
  struct Case {
    const char* what;
    std::string bed;  // text of the bed file, empty: no bed file at all
    const char* warning;
    bool elevation;
  } cases[] = {
      {"no bed file", "", "cannot be opened!; the elevation figure is not drawn", false},
      {"a bed that is not one", "x y z\r\n", "must begin with the number of", false},
      // The flow runs from about -10 m to beyond 100 m; this bed stops at 60 m.
      {"a bed short of the front", "2\r\n-200 10\r\n60 -3\r\n",
       "the mud surface is left out where the bed does not reach", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    CopySheets(dir);
    if (!c.bed.empty()) WriteFile(dir / "my.bed", c.bed);
    const PlotOutcome o = Plot({"--run", dir.path().string(), "--bed", (dir / "my.bed").string()});
    EXPECT_EQ(o.status, dorv::app::kExitBed) << c.what;
    EXPECT_EQ(o.err.rfind("dorv-plot: warning: ", 0), 0u) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.warning), std::string::npos) << c.what << ": " << o.err;
    EXPECT_EQ(fs::exists(dir / "elevation.png"), c.elevation) << c.what;
    EXPECT_TRUE(fs::exists(dir / "thickness.png")) << c.what;
    EXPECT_TRUE(fs::exists(dir / "front.svg")) << c.what;
  }
  // No parameter file anywhere and no --bed: the sheets do not name the bed.
  TempDir dir;
  CopySheets(dir);
  const PlotOutcome o = Plot({"--run", dir.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitBed);
  EXPECT_NE(o.err.find("no bed file: the sheets do not name it; give --bed FILE or --param FILE"),
            std::string::npos)
      << o.err;
}

TEST_F(PlotCommand, BadSheetsAreRefusedWithAClearMessageAndNoFigure) {
  const std::string out = ReadFile(run_->OutSheet());
  struct Case {
    const char* what;
    std::string outSheet;  // empty: none
    const char* message;
  } cases[] = {
      {"no output sheet", "", "outfile.csv: cannot be read"},
      {"not a sheet", "time,x\n0,1\n", "outfile.csv, line 1: not a DORV output sheet"},
      {"cut short in a block", out.substr(0, out.size() - 300), "it is incomplete"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::copy_file(run_->FrontSheet(), dir / "frntfile.csv");
    if (!c.outSheet.empty()) WriteFile(dir / "outfile.csv", c.outSheet);
    const PlotOutcome o = Plot({"--run", dir.path().string(), "--bed", run_->Bed().string()});
    EXPECT_EQ(o.status, dorv::app::kExitInput) << c.what;
    EXPECT_EQ(o.err.rfind("dorv-plot: ", 0), 0u) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
    EXPECT_EQ(FilesIn(dir.path()).size(), c.outSheet.empty() ? 1u : 2u) << c.what;
  }
}

TEST_F(PlotCommand, SheetsWithGapsStillGiveEveryFigureAndSaySo) {
  const std::string out = ReadFile(run_->OutSheet());
  const std::size_t secondBlock = out.find("\"Time = ", out.find("\"Time = ") + 1);
  // Node 5 of the last block as a run that went wrong prints it: its location kept.
  std::string withNaN = out;
  std::size_t at = withNaN.rfind("\"Time = ");
  for (int k = 0; k < 6; ++k) at = withNaN.find("\r\n", at) + 2;
  const std::size_t second = withNaN.find("\",\"", at) + 1;
  withNaN.replace(second, withNaN.find("\r\n", at) - second, ",\"NaN\",\"NaN\"");
  ASSERT_NE(withNaN.find("\",\"NaN\",\"NaN\"\r\n"), std::string::npos);

  SampleRun unsound;
  dorvtest::MakeRun(unsound, dorvtest::ThinningMud(), dorvtest::kThinningBed);
  struct Case {
    const char* what;
    std::string outSheet, frontSheet, bed;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"a single block", out.substr(0, secondBlock), ReadFile(run_->FrontSheet()),
       run_->Bed().string(), nullptr},
      {"a value that is not a number", withNaN, ReadFile(run_->FrontSheet()),
       run_->Bed().string(), "1 node(s) whose values are not numbers; they are left out"},
      {"an unsound run", ReadFile(unsound.OutSheet()), ReadFile(unsound.FrontSheet()),
       unsound.Bed().string(), "warning: the run was stopped: Run became unstable at "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "outfile.csv", c.outSheet);
    WriteFile(dir / "frntfile.csv", c.frontSheet);
    const PlotOutcome o = Plot({"--run", dir.path().string(), "--bed", c.bed});
    EXPECT_EQ(o.status, dorv::app::kExitOk) << c.what << ": " << o.err;
    if (c.warning) {
      EXPECT_NE(o.err.find(c.warning), std::string::npos) << c.what << ": " << o.err;
    } else {
      EXPECT_EQ(o.err, "") << c.what;
    }
    std::vector<std::string> expected = kRunFigures;
    expected.insert(expected.begin() + 2, {"frntfile.csv"});
    expected.push_back("outfile.csv");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(dir.path()), expected) << c.what;
  }
}

TEST_F(PlotCommand, FigureThatCannotBeWrittenLeavesNoPartOfItUnderItsName) {
  TempDir dir;
  CopySheets(dir);
  // thickness.png cannot take the new figure's place: a folder holds its name.
  fs::create_directory(dir / "thickness.png");
  WriteFile(dir / "thickness.svg", "an earlier figure");
  const PlotOutcome o = Plot({"--run", dir.path().string(), "--bed", run_->Bed().string()});
  EXPECT_EQ(o.status, dorv::app::kExitResultFile);
  EXPECT_NE(o.err.find("Cannot replace " + (dir / "thickness.png").string()), std::string::npos)
      << o.err;
  EXPECT_TRUE(fs::is_directory(dir / "thickness.png"));
  EXPECT_EQ(ReadFile(dir / "thickness.svg"), "an earlier figure");
  EXPECT_EQ(FilesIn(dir.path(), "thickness.png.").size(), 0u) << "a side file was left";

  const PlotOutcome noFolder = Plot({"--run", dir.path().string(), "--bed", run_->Bed().string(),
                                     "--out-dir", (dir / "missing").string()});
  EXPECT_EQ(noFolder.status, dorv::app::kExitResultFile);
  EXPECT_NE(noFolder.err.find("': no such folder"), std::string::npos) << noFolder.err;
}

TEST_F(PlotCommand, ChosenTimesPickTheNearestBlocks) {
  TempDir figs;
  const PlotOutcome o =
      Plot({"--run", run_->dir.path().string(), "--bed", run_->Bed().string(), "--times",
            "0.21,0.4", "--out-dir", figs.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string svg = ReadFile(figs / "thickness.svg");
  EXPECT_NE(svg.find(">0.200 min<"), std::string::npos);
  EXPECT_NE(svg.find(">0.400 min<"), std::string::npos);
  EXPECT_EQ(svg.find(">0.000 min"), std::string::npos);
}

TEST_F(PlotCommand, SweepSummaryGivesTheRunoutFigureBesideIt) {
  TempDir dir;
  WriteFile(dir / "summary.csv",
            "case,TauY,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
            "max_front_velocity_ms,max_final_depth_m,wall_s\n"
            "a,50,complete,,10,1900,0.1,1800,16,0.6,1\n"
            "b,100,complete,,10,1794,0.1,1694,15,0.6,1\n"
            "c,400,unsound,\"Run became unstable at 0.5000 min\",0.5,,,,,,0.1\n");
  const PlotOutcome o = Plot({"--sweep", (dir / "summary.csv").string(), "--observed", "1750",
                              "--tolerance", "50"});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_EQ(FilesIn(dir.path(), "runout"), (std::vector<std::string>{"runout.png", "runout.svg"}));
  EXPECT_NE(ReadFile(dir / "runout.svg").find("observed runout"), std::string::npos);

  WriteFile(dir / "other.csv", "name,value\nx,1\n");
  const PlotOutcome bad = Plot({"--sweep", (dir / "other.csv").string()});
  EXPECT_EQ(bad.status, dorv::app::kExitInput);
  EXPECT_NE(bad.err.find("not a sweep summary"), std::string::npos) << bad.err;
}

TEST(PlotCommandLine, WhatCannotBeUnderstoodIsAUsageFault) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "give one of --run DIR and --sweep FILE"},
      {{"--run", "a", "--sweep", "b"}, "give one of --run DIR and --sweep FILE"},
      {{"--run", "a", "--bed", "b", "--param", "c"}, "give --bed or --param, not both"},
      {{"--run"}, "option '--run' needs a value"},
      {{"--run", "a", "--run", "b"}, "option '--run' given twice"},
      {{"--run", "a", "--times", "1,x"}, "--times needs minutes separated by commas"},
      {{"--sweep", "s", "--tolerance", "5"}, "--tolerance needs --observed"},
      {{"--sweep", "s", "--observed", "5", "--tolerance", "-1"}, "(not negative)"},
      {{"--sweep", "s", "--bed", "b"}, "--bed belongs to --run, not --sweep"},
      {{"--run", "a", "--observed", "5"}, "--observed and --tolerance belong to --sweep"},
      {{"--run", "a", "--exaggerate", "0"}, "--exaggerate needs a factor greater than zero"},
      {{"--frobnicate"}, "unknown option '--frobnicate'"},
  };
  for (const Case& c : cases) {
    const PlotOutcome o = Plot(c.args);
    EXPECT_EQ(o.status, dorv::app::kExitUsage) << c.message;
    EXPECT_EQ(o.err.rfind("dorv-plot: ", 0), 0u) << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Try 'dorv-plot --help'"), std::string::npos);
  }
  const PlotOutcome help = Plot({"--help"});
  EXPECT_EQ(help.status, dorv::app::kExitOk);
  EXPECT_EQ(help.out.rfind("usage: dorv-plot --run DIR", 0), 0u);
  EXPECT_EQ(help.err, "");
}

TEST(PlotCommandProgram, RunsWithoutADisplay) {
  TempDir dir;
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") +
                              DORV_PLOT_EXE + " --help > " + (dir / "out").string() + " 2> " +
                              (dir / "err").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir / "out").rfind("usage: dorv-plot", 0), 0u);
  EXPECT_EQ(ReadFile(dir / "err"), "");
}

}  // namespace
