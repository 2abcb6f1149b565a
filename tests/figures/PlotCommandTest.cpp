// dorv-plot as a user meets it: the figures under their names, the bed taken from where the run
// had it, and every kind of bad input a clear message, a non-zero exit and no half-written figure.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/common/ExitStatus.h"
#include "bed/BedFile.h"
#include "figures/Figure.h"
#include "figures/FiguresTestSupport.h"
#include "figures/RunFigures.h"
#include "results/CsvFields.h"
#include "results/SummaryTable.h"
#include "setup/ParamFile.h"
#include "support/Nodes.h"

namespace {

using dorvtest::FilesIn;
using dorvtest::Plot;
using dorvtest::PlotOutcome;
using dorvtest::ReadFile;
using dorvtest::SampleRun;
using dorvtest::TempDir;
using dorvtest::WriteFile;
namespace fs = std::filesystem;

// What a run with a usable bed gives: a PNG and an SVG for each of three figures. The list is
// compared with FilesIn by plain equality, so its names must stay in sorted order.
const std::vector<std::string> kRunFigures = {"elevation.png", "elevation.svg", "front.png",
                                              "front.svg",     "thickness.png", "thickness.svg"};

// The fixture for tests that need a finished run. run_ is static and shared by the tests here, so
// a test that needs other sheets, a damaged file or a changed folder works on copies in its own
// TempDir and leaves the shared run as it was.
class PlotCommand : public dorvtest::SampleRunSuite {
 protected:
  // The run's two sheets copied into a folder of the test's own.
  static void CopySheets(const TempDir& to) {
    // These are the names --run finds when neither --out-file nor --front-file is given. The bed
    // is not copied, so a test using this folder must say where the bed comes from or expect it to
    // be missing. copy_file throws if the target exists, so this can be called once for a folder.
    fs::copy_file(run_->OutSheet(), to / "outfile.csv");
    fs::copy_file(run_->FrontSheet(), to / "frntfile.csv");
  }
};

// The figures go to an empty folder apart from the run's, so the listing can be compared whole: a
// seventh file of any name fails the test, as does a missing one.
TEST_F(PlotCommand, RunFiguresAreWrittenUnderTheirNamesAndListed) {
  TempDir figs;
  const PlotOutcome o = Plot({"--run", run_->dir.path().string(), "--bed", run_->Bed().string(),
                              "--out-dir", figs.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_EQ(o.err, "");
  // Nothing else is left in the folder: no side file.
  EXPECT_EQ(FilesIn(figs.path()), kRunFigures);
  for (const std::string& name : kRunFigures) {
    // The newline is part of what is searched for, so the printed path must run to the end of its
    // line with nothing after the name.
    EXPECT_NE(o.out.find((figs / name).string() + "\n"), std::string::npos) << name;
    if (name.ends_with(".png")) {
      QImage image;
      // Naming the format makes Qt decode the file as PNG; a file of another kind under a .png
      // name would not load.
      EXPECT_TRUE(image.load(QString::fromStdString((figs / name).string()), "PNG")) << name;
      EXPECT_EQ(image.width(), 1890) << name;
    } else {
      // rfind with start 0 can match only at the very beginning, so it gives 0 when the file
      // starts with the XML declaration and npos otherwise, without searching the rest.
      EXPECT_EQ(ReadFile(figs / name).rfind("<?xml", 0), 0u) << name;
    }
  }
}

TEST_F(PlotCommand, BedIsTakenFromTheRunsParameterFile) {
  TempDir dir;
  CopySheets(dir);
  dorv::InputTexts in = dorvtest::SeveralBlocks();
  in.BedFile = run_->Bed().string();
  // SaveParam returns an empty string on success and a message otherwise. The name is not the one
  // looked for by default, so the bed can be found only through --param.
  ASSERT_EQ(dorv::SaveParam((dir / "elsewhere.prm").string(), in), "");
  PlotOutcome o = Plot({"--run", dir.path().string(), "--param", (dir / "elsewhere.prm").string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_TRUE(fs::exists(dir / "elevation.png"));

  // Without --param, the parameter file in the run's folder; a relative bed path there is read
  // from that folder when the working directory does not have it.
  fs::remove(dir / "elevation.png");
  // The bed is now copied beside the sheets and named without a folder. The earlier elevation
  // figure is removed first, so that finding one afterwards shows that the second command drew it.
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
  // The bed's path leads nowhere and no parameter file is present, so the two recorded points are
  // the only source from which the elevation figure can be drawn.
  WriteFile(dir / "run.json",
            R"({"files": {"output_sheet": "outfile.csv"},
                "bed": {"path": "/gone.bed", "points": [[-200, 10], [5000, -250]]}})");
  PlotOutcome o = Plot({"--run", dir.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_TRUE(fs::exists(dir / "elevation.png"));

  // Without this the figure of the first command would still be there and the check for its
  // absence below would fail.
  fs::remove(dir / "elevation.png");
  // The points are the same as before; only the sheet's name differs from outfile.csv. The refusal
  // therefore comes from the mismatch of names and not from the bed itself.
  WriteFile(dir / "run.json",
            R"({"files": {"output_sheet": "other.csv"},
                "bed": {"points": [[-200, 10], [5000, -250]]}})");
  o = Plot({"--run", dir.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitBed) << o.err;
  EXPECT_FALSE(fs::exists(dir / "elevation.png"));
}

// A remoulding run's folder also gives the yield strength along the deposit, from its cells.csv;
// a run without remoulding does not, and a cells.csv that cannot be read is warned of and left
// out while the other figures are drawn.
TEST_F(PlotCommand, RemouldingRunGivesItsYieldStrengthFigure) {
  // Both runs below write into this one folder, the second over the first, while the figures of
  // each command go to a subfolder of their own. A figure found in one subfolder cannot then be
  // left over from another step.
  TempDir dir;
  // Runs the batch program through the shell and returns what std::system gives, which is 0 only
  // when the cd worked and the program exited with 0. Its stderr is thrown away, so a failure
  // shows here as a status alone.
  const auto batch = [&](const std::string& sets) {
    // From the source folder, where the example's bed file is.
    const std::string command = "cd '" + std::string(DORV_SOURCE_DIR) + "' && " + DORV_BATCH_EXE +
                                " --param examples/hb/dorvparm.prm --out-dir '" +
                                dir.path().string() + "' --quiet --tidy --scheme implicit " + sets +
                                " 2>/dev/null";
    return std::system(command.c_str());
  };
  ASSERT_EQ(batch(""), 0);
  PlotOutcome o = Plot({"--run", dir.path().string(), "--out-dir", (dir / "plain").string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_FALSE(fs::exists(dir / "plain" / "yield_strength.png"));

  // One --set takes both assignments. They are what turns the second run into a remoulding one;
  // everything else in the command is the same as in the first.
  ASSERT_EQ(batch("--set tau_y_remoulded=30 remould_strain=20"), 0);
  o = Plot({"--run", dir.path().string(), "--out-dir", (dir / "remoulds").string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_EQ(o.err, "");
  QImage image;
  EXPECT_TRUE(image.load(QString::fromStdString((dir / "remoulds" / "yield_strength.png").string()),
                         "PNG"));
  EXPECT_EQ(ReadFile(dir / "remoulds" / "yield_strength.svg").rfind("<?xml", 0), 0u);
  // The report of the folder has it too, and the options among its inputs.
  o = Plot({"--report", dir.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  // No --out-dir was given, so the report is written into the run's folder itself.
  const std::string html = ReadFile(dir / "report.html");
  EXPECT_NE(html.find("yield strength along the deposit"), std::string::npos);
  EXPECT_NE(html.find("<td>remould_strain</td>"), std::string::npos);

  const std::string cells = ReadFile(dir / "cells.csv");
  // The cut falls at half the bytes, wherever that is in a line. The sheets stay whole, so the
  // damage is limited to the source of this one figure: the command still exits with kExitOk and
  // draws the thickness, unlike a faulty bed, which changes the exit status.
  WriteFile(dir / "cells.csv", cells.substr(0, cells.size() / 2));
  o = Plot({"--run", dir.path().string(), "--out-dir", (dir / "damaged").string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_NE(o.err.find("cells.csv: line "), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("the yield strength is not drawn"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dir / "damaged" / "yield_strength.png"));
  EXPECT_TRUE(fs::exists(dir / "damaged" / "thickness.png"));
}

// A sweep with physics options: its summary adds the head's hydroplaning record after every
// other column when some case may hydroplane, and its report lists the options every case ran
// with beside the varied ones; a sweep without them keeps its columns.
TEST_F(PlotCommand, SweepReportListsItsPhysicsOptionsAndTheSummaryItsHydroplaning) {
  TempDir dir;
  // Runs a sweep into its own subfolder, so the plain and the hydroplaning summaries can be
  // compared side by side. Both output streams are dropped, and only the status tells whether it
  // worked.
  const auto sweep = [&](const std::string& out, const std::string& args) {
    const std::string command = "cd '" + std::string(DORV_SOURCE_DIR) + "' && " + DORV_SWEEP_EXE +
                                " --param examples/hb/dorvparm.prm --out-dir '" +
                                (dir / out).string() + "' --quiet --jobs 2 " + args +
                                " >/dev/null 2>&1";
    return std::system(command.c_str());
  };
  ASSERT_EQ(sweep("plain", "--vary TauY=100,200"), 0);
  EXPECT_EQ(ReadFile(dir / "plain" / "summary.csv").find("hydroplaning"), std::string::npos);
  ASSERT_EQ(sweep("glides",
                  "--set hydroplane_froude=0.3 drag_surface=0.01 --vary hydroplane_factor=0.3,1"),
            0);
  const std::string summary = ReadFile(dir / "glides" / "summary.csv");
  // The first line without its newline. Because the check below is on its very end, the three
  // columns must come last and in this order, and a carriage return before the newline would fail
  // it too.
  const std::string header = summary.substr(0, summary.find('\n'));
  EXPECT_TRUE(header.ends_with(",remaining_travel_m,hydroplaning_time_min,hydroplaning_length_m"))
      << header;
  std::vector<std::string> f;
  // Takes the first row after the header. With a header of 10 characters its newline is at 10 and
  // the row starts at 11; if the next newline is at 30, the length is 30 - 10 - 1 = 19, which
  // covers 11 to 29 and leaves the newline out.
  ASSERT_TRUE(dorv::SplitFields(
      summary.substr(header.size() + 1, summary.find('\n', header.size() + 1) - header.size() - 1),
      f));
  // With fewer than two fields, size() - 2 would wrap round to a huge index in the lines below, so
  // the test has to stop here.
  ASSERT_GE(f.size(), 2u);
  // The last two fields are the hydroplaning time and length, as the header check above has shown.
  // std::stod throws on an empty field, so a row with no record fails the test as well.
  EXPECT_GT(std::stod(f[f.size() - 2]), 0) << summary;  // the head hydroplaned, for minutes
  EXPECT_GT(std::stod(f.back()), 0) << summary;

  PlotOutcome o = Plot({"--report", (dir / "glides").string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string html = ReadFile(dir / "glides" / "report.html");
  // The rows are matched as literal HTML with one cell directly after the other, so a change to
  // the report's markup or column order fails here even when the values are right.
  EXPECT_NE(html.find("<td>physics</td><td>hydroplane_froude</td><td>0.3</td><td>–</td>"),
            std::string::npos);
  EXPECT_NE(html.find("<td>physics</td><td>drag_surface</td><td>0.01</td>"), std::string::npos);
  // The varied option once, as varied; the options left off not at all.
  EXPECT_NE(html.find("<td>varied</td><td>hydroplane_factor</td><td>0.3,1</td>"),
            std::string::npos);
  EXPECT_EQ(html.find("<td>physics</td><td>hydroplane_factor</td>"), std::string::npos);
  // No basal option was set in this sweep, so its report must not have a row of that group at all,
  // not even with default values.
  EXPECT_EQ(html.find("<td>basal</td>"), std::string::npos);
  o = Plot({"--report", (dir / "plain").string()});
  ASSERT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_EQ(ReadFile(dir / "plain" / "report.html").find("<td>physics</td>"), std::string::npos);
}

// A fault in the bed costs at most the elevation figure. Thickness and front do not need a bed, so
// they are drawn in every case here, and kExitBed tells the caller that something was left out or
// cut short.
TEST_F(PlotCommand, BedMissingOrShortOfTheFlowIsWarnedAndTheFiguresDrawnWithoutIt) {
  struct Case {
    const char* what;
    std::string bed;  // text of the bed file, empty: no bed file at all
    const char* warning;
    // Whether the elevation figure is still drawn. A bed that stops at 60 m keeps it, with part of
    // the mud surface left out, but the exit status is kExitBed just as for no bed at all.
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
    // When nothing is written, --bed still names my.bed, which makes it a path to a file that does
    // not exist.
    if (!c.bed.empty()) WriteFile(dir / "my.bed", c.bed);
    const PlotOutcome o = Plot({"--run", dir.path().string(), "--bed", (dir / "my.bed").string()});
    EXPECT_EQ(o.status, dorv::app::kExitBed) << c.what;
    // The match is held to position 0, so the warning must be the first thing on stderr and be
    // marked as a warning, not as an error that ended the command.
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
  // The cases below need a true sheet to damage. One drops its last 300 bytes, which ends it
  // inside a block; this relies on the sheet being longer than that, since the unsigned difference
  // would otherwise wrap and keep the whole text.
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
    // The bed given is a good one, so the refusal can come only from the sheet.
    const PlotOutcome o = Plot({"--run", dir.path().string(), "--bed", run_->Bed().string()});
    EXPECT_EQ(o.status, dorv::app::kExitInput) << c.what;
    EXPECT_EQ(o.err.rfind("dorv-plot: ", 0), 0u) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.what << ": " << o.err;
    // Counts the inputs alone: the front sheet, plus the output sheet where one was written. Any
    // figure or side file would raise the number.
    EXPECT_EQ(FilesIn(dir.path()).size(), c.outSheet.empty() ? 1u : 2u) << c.what;
  }
}

// Inputs that are no regular file: a device that never ends (/dev/zero), a FIFO that never
// begins, a folder, a sparse file far larger than any sheet or bed. Each is refused unread with the
// file named: a sheet or a summary ends the command (2, nothing written), a bed leaves the
// elevation figure out (3). A run.json that is a FIFO is passed over, not waited on.
TEST_F(PlotCommand, InputsThatAreNoRegularFileAreRefusedUnread) {
  // These endings carry their newline because stderr is compared whole further down: one message,
  // complete, and nothing before or after it.
  const std::string notRegular =
      ": it is not a regular file (a device, a FIFO or a socket), so not a sheet\n";
  const std::string noBed = "; the elevation figure is not drawn\n";
  const std::vector<std::string> withoutElevation = {"front.png", "front.svg", "thickness.png",
                                                     "thickness.svg"};
  // The kinds of input made in the switch below. The last is an ordinary parameter file whose bed
  // name holds a NUL byte; the sparse file is an ordinary file too, and only its size is out of
  // bounds.
  enum Kind { kFifo, kZero, kFolder, kSparse, kNulBed };
  struct Case {
    const char* what;
    const char* name;  // the input made in the run's folder
    Kind kind;
    std::vector<std::string> args;  // after --run DIR; "@" stands for the input's path
    int status;
    std::string err;  // "@" stands for the input's path
    std::vector<std::string> figures;
  } cases[] = {
      {"an output sheet that is a FIFO",
       "fifo.csv",
       kFifo,
       {"--out-file", "fifo.csv"},
       dorv::app::kExitInput,
       "dorv-plot: @" + notRegular,
       {}},
      {"an output sheet that is /dev/zero",
       "zero.csv",
       kZero,
       {"--out-file", "zero.csv"},
       dorv::app::kExitInput,
       "dorv-plot: @" + notRegular,
       {}},
      {"a front sheet that is a FIFO",
       "fifo.csv",
       kFifo,
       {"--front-file", "fifo.csv"},
       dorv::app::kExitInput,
       "dorv-plot: @" + notRegular,
       {}},
      {"an output sheet that is a folder",
       "folder.csv",
       kFolder,
       {"--out-file", "folder.csv"},
       dorv::app::kExitInput,
       "dorv-plot: @: it is a folder, not a sheet\n",
       {}},
      {"an output sheet beyond 4 GiB",
       "huge.csv",
       kSparse,
       {"--out-file", "huge.csv"},
       dorv::app::kExitInput,
       "dorv-plot: @: it is larger than 4 GiB, more than a sheet is read to\n",
       {}},
      {"a bed that is /dev/zero",
       "zero.bed",
       kZero,
       {"--bed", "@"},
       dorv::app::kExitBed,
       std::string("dorv-plot: warning: @: ") + dorv::kBedNotAFile + noBed,
       withoutElevation},
      {"a bed that is a FIFO",
       "fifo.bed",
       kFifo,
       {"--bed", "@"},
       dorv::app::kExitBed,
       std::string("dorv-plot: warning: @: ") + dorv::kBedNotAFile + noBed,
       withoutElevation},
      {"a bed beyond 256 MiB",
       "huge.bed",
       kSparse,
       {"--bed", "@"},
       dorv::app::kExitBed,
       std::string("dorv-plot: warning: @: ") + dorv::kBedTooLarge + noBed,
       withoutElevation},
      {"a parameter file that is a FIFO",
       "fifo.prm",
       kFifo,
       {"--param", "@"},
       dorv::app::kExitBed,
       "dorv-plot: warning: cannot take the bed file from the parameter file '@': it is not a "
       "regular file" +
           noBed,
       withoutElevation},
      {"a parameter file naming the bed with a NUL byte: not the file before the NUL",
       "nul.prm",
       kNulBed,
       {"--param", "@"},
       dorv::app::kExitBed,
       std::string("dorv-plot: warning: ") + "@.bed" + std::string(1, '\0') +
           "junk: " + dorv::kBedCannotOpen + noBed,
       withoutElevation},
      {"a run.json that is a FIFO",
       "run.json",
       kFifo,
       {},
       dorv::app::kExitBed,
       "dorv-plot: warning: no bed file: the sheets do not name it; give --bed FILE or --param "
       "FILE" +
           noBed,
       withoutElevation},
  };
  // Puts the path in place of each '@', so "dorv-plot: @: it is a folder" names the input in full.
  // The search starts again from the front after each replacement and ends when no '@' is left, so
  // the path itself must not contain one.
  const auto filled = [](std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    CopySheets(dir);
    // --out-file and --front-file are given as bare names in the table, yet the messages hold this
    // full path: the command takes those names as lying in the run's folder and reports where it
    // looked.
    const fs::path input = dir / c.name;
    switch (c.kind) {
      // Opening a FIFO for reading in the ordinary way waits for a writer, and none ever comes
      // here. A command that opened it before checking its kind would hang instead of failing an
      // expectation.
      case kFifo: ASSERT_EQ(mkfifo(input.c_str(), 0600), 0); break;
      // A link to the device needs no privilege, while making a device node does. The kind has to
      // be judged by what the link leads to, not by the link.
      case kZero: fs::create_symlink("/dev/zero", input); break;
      case kFolder: fs::create_directory(input); break;
      case kSparse:
        // The content starts as a real output sheet, so for huge.csv nothing but the length can be
        // the reason for refusal.
        WriteFile(input, ReadFile(dir / "outfile.csv"));
        // One byte past 4 GiB, 4294967297 in all, which is also beyond the 256 MiB limit for a
        // bed. The shift is done in uintmax_t because the result does not fit an int. The added
        // part is a hole, which takes no disk space where the file system supports sparse files.
        fs::resize_file(input, (std::uintmax_t{4} << 30) + 1);
        break;
      case kNulBed: {
        // A good bed under the very name that stands before the NUL. If the name were cut there,
        // as a C string would be, this bed would be opened and the elevation figure drawn, and the
        // case would fail.
        fs::copy_file(run_->Bed(), input.string() + ".bed");
        dorv::InputTexts in = dorvtest::SeveralBlocks();
        // The NUL is added as a string of length 1, since inside a literal it would end the text
        // and drop "junk". The expected message is built in the same way and must contain the byte
        // too.
        in.BedFile = input.string() + ".bed" + std::string(1, '\0') + "junk";
        ASSERT_EQ(dorv::SaveParam(input.string(), in), "");
        break;
      }
    }
    // Listed after the input is made, so the input is on both sides of the comparison whatever its
    // kind, and only what the command adds or removes can make a difference.
    const std::vector<std::string> before = FilesIn(dir.path());
    std::vector<std::string> args{"--run", dir.path().string()};
    for (const std::string& a : c.args) args.push_back(filled(a, input.string()));
    const PlotOutcome o = Plot(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    EXPECT_EQ(o.err, filled(c.err, input.string()));
    std::vector<std::string> after = before;
    after.insert(after.end(), c.figures.begin(), c.figures.end());
    // The figures were appended after the inputs, so the list has to be put back into the order in
    // which FilesIn gives names.
    std::sort(after.begin(), after.end());
    EXPECT_EQ(FilesIn(dir.path()), after);
  }

  // A sweep's summary that is a device or a FIFO.
  TempDir dir;
  // The FIFO lies in the folder that is also the output folder. It must be the only entry after
  // both rounds: neither command may write a figure or replace it.
  ASSERT_EQ(mkfifo((dir / "summary.csv").c_str(), 0600), 0);
  for (const std::string& summary : {std::string("/dev/zero"), (dir / "summary.csv").string()}) {
    SCOPED_TRACE(summary);
    const PlotOutcome o = Plot({"--sweep", summary, "--out-dir", dir.path().string()});
    EXPECT_EQ(o.status, dorv::app::kExitInput);
    EXPECT_EQ(o.err,
              "dorv-plot: " + summary + ": it is not a regular file, so not a sweep summary\n");
    EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"summary.csv"});
  }
}

// An output already there that is a device or a FIFO is refused and left as it was, never
// replaced by a regular file; a request that cannot be met is refused before anything is written.
TEST_F(PlotCommand, OutputsThatAreNoRegularFileAndRequestsThatCannotBeMetWriteNothingAmiss) {
  // Two values of TauY crossed with two of GammaR, so a misfit map over these two inputs is a
  // possible request. The map of TauY and Dmax fails because Dmax is not a varied column, and the
  // other map only because it has no target.
  const std::string summary =
      "case,TauY,GammaR,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
      "max_front_velocity_ms,max_final_depth_m,wall_s\n"
      "1,50,5,complete,,10,1900,0.1,1800,16,0.6,1\n"
      "2,100,5,complete,,10,1794,0.1,1694,15,0.6,1\n"
      "3,50,50,complete,,10,1700,0.1,1600,16,0.6,1\n"
      "4,100,50,complete,,10,1600,0.1,1500,15,0.6,1\n";
  const std::string refused = ": it is not a regular file (a device, a FIFO or a socket)";
  enum class Made { kNothing, kFifo, kDevice };
  struct Case {
    const char* what;
    bool sweep;                     // a sweep folder, else a run's
    std::vector<std::string> args;  // "@" stands for the folder
    const char* node;               // made in the folder
    Made made;
    int status;
    std::string said;  // "@" as above
    // The files the command adds before it stops. With thickness.svg refused, the elevation pair
    // is already written, thickness.png is held back with its partner and no front figure follows;
    // with elevation.png refused, nothing is written.
    std::vector<std::string> written;
  } cases[] = {
      {"an SVG of a run that is a FIFO: neither file of that figure is written",
       false,
       {"--run", "@", "--bed", run_->Bed().string()},
       "thickness.svg",
       Made::kFifo,
       dorv::app::kExitResultFile,
       "dorv-plot: Cannot replace @/thickness.svg" + refused,
       {"elevation.png", "elevation.svg"}},
      {"the first PNG of a run that is a device",
       false,
       {"--run", "@", "--bed", run_->Bed().string()},
       "elevation.png",
       Made::kDevice,
       dorv::app::kExitResultFile,
       "dorv-plot: Cannot replace @/elevation.png" + refused,
       {}},
      {"runout.svg a FIFO",
       true,
       {"--sweep", "@/summary.csv"},
       "runout.svg",
       Made::kFifo,
       dorv::app::kExitResultFile,
       "dorv-plot: Cannot replace @/runout.svg" + refused,
       {}},
      {"exceedance.csv a device",
       true,
       {"--sweep", "@/summary.csv", "--exceedance"},
       "exceedance.csv",
       Made::kDevice,
       dorv::app::kExitResultFile,
       "dorv-plot: Cannot replace @/exceedance.csv" + refused,
       {"exceedance.png", "exceedance.svg", "runout.png", "runout.svg"}},
      {"report.html a FIFO",
       true,
       {"--report", "@"},
       "report.html",
       Made::kFifo,
       dorv::app::kExitResultFile,
       "dorv-plot: Cannot replace @/report.html" + refused,
       {}},
      {"report.html a device",
       false,
       {"--report", "@"},
       "report.html",
       Made::kDevice,
       dorv::app::kExitResultFile,
       "dorv-plot: Cannot replace @/report.html" + refused,
       {}},
      {"a misfit map of an input the summary does not vary",
       true,
       {"--sweep", "@/summary.csv", "--misfit-map", "TauY,Dmax", "--observed", "1700"},
       "",
       Made::kNothing,
       dorv::app::kExitInput,
       "dorv-plot: --misfit-map needs two varied inputs of the summary, A,B (it varies TauY, "
       "GammaR), not 'TauY,Dmax'",
       {}},
      {"a misfit map without a target, into a folder yet to be made",
       true,
       {"--sweep", "@/summary.csv", "--misfit-map", "TauY,GammaR", "--out-dir", "@/figures"},
       "",
       Made::kNothing,
       dorv::app::kExitInput,
       "(or give --observed M)",
       {}},
  };
  // The same substitution as in the test before, here with the folder's path: "@/summary.csv"
  // becomes the summary in the case's own folder. The path must again be free of '@'.
  const auto filled = [](std::string text, const std::string& path) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;) text.replace(at, 1, path);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    if (c.sweep) WriteFile(dir / "summary.csv", summary);
    else CopySheets(dir);
    // For the cases that make nothing, the name is empty and this path is not used.
    const fs::path node = dir / c.node;
    if (c.made != Made::kNothing) {
      const dorvtest::NodeKind kind =
          c.made == Made::kFifo ? dorvtest::NodeKind::kFifo : dorvtest::NodeKind::kDevice;
      // MakeNode returns the reason when it cannot make the node, as for a device without the
      // needed privilege. The case is then passed over with a note on stdout, so a green test on
      // such a machine does not cover the device cases.
      if (const std::string skipped = dorvtest::MakeNode(node, kind); !skipped.empty()) {
        std::cout << "skipped (" << c.what << "): " << skipped << "\n";
        continue;
      }
    }
    const std::vector<std::string> before = FilesIn(dir.path());
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(filled(a, dir.path().string()));
    const PlotOutcome o = Plot(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    // Only part of the message is looked for, as some rows give just its telling piece, such as
    // "(or give --observed M)".
    EXPECT_NE(o.err.find(filled(c.said, dir.path().string())), std::string::npos) << o.err;
    if (c.made != Made::kNothing) {
      // The name being there is not enough: a regular file renamed over the node would have the
      // same name, so the kind is checked as well.
      EXPECT_TRUE(dorvtest::IsNode(
          node, c.made == Made::kFifo ? dorvtest::NodeKind::kFifo : dorvtest::NodeKind::kDevice))
          << "replaced";
    }
    std::vector<std::string> after = before;
    after.insert(after.end(), c.written.begin(), c.written.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(FilesIn(dir.path()), after);
  }
}

TEST_F(PlotCommand, SheetsWithGapsStillGiveEveryFigureAndSaySo) {
  const std::string out = ReadFile(run_->OutSheet());
  // The inner find gives the first block's heading, and starting one character later finds the
  // second. Text up to here is the start of the sheet with one block.
  const std::size_t secondBlock = out.find("\"Time = ", out.find("\"Time = ") + 1);
  // Node 5 of the last block as a run that went wrong prints it: its location kept.
  std::string withNaN = out;
  // Starts at the heading of the last block and steps over six line ends of two characters each,
  // which leads to the start of the sixth line below that heading.
  std::size_t at = withNaN.rfind("\"Time = ");
  for (int k = 0; k < 6; ++k) at = withNaN.find("\r\n", at) + 2;
  // Finds the comma after the first field and replaces from there to the line end. In
  // "12.5","0.4","0.1" the first "," pattern is at 5, so second is 6 and 12 characters go, giving
  // "12.5","NaN","NaN" with the location untouched.
  const std::size_t second = withNaN.find("\",\"", at) + 1;
  withNaN.replace(second, withNaN.find("\r\n", at) - second, ",\"NaN\",\"NaN\"");
  // Makes sure the replacement landed between a closing quote and a line end, so that the case
  // really tests a value that is not a number and not a broken line.
  ASSERT_NE(withNaN.find("\",\"NaN\",\"NaN\"\r\n"), std::string::npos);

  // A second run of its own, with its own mud and bed. It is stopped as unstable but still leaves
  // sheets, and its figures must be drawn from its own bed, which is why each case names one.
  SampleRun unsound;
  dorvtest::MakeRun(unsound, dorvtest::ThinningMud(), dorvtest::kThinningBed);
  struct Case {
    const char* what;
    std::string outSheet, frontSheet, bed;
    const char* warning;  // nullptr: none
  } cases[] = {
      {"a single block", out.substr(0, secondBlock), ReadFile(run_->FrontSheet()),
       run_->Bed().string(), nullptr},
      {"a value that is not a number", withNaN, ReadFile(run_->FrontSheet()), run_->Bed().string(),
       "1 node(s) whose values are not numbers; they are left out"},
      {"an unsound run", ReadFile(unsound.OutSheet()), ReadFile(unsound.FrontSheet()),
       unsound.Bed().string(), "warning: the run was stopped: Run became unstable at "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "outfile.csv", c.outSheet);
    WriteFile(dir / "frntfile.csv", c.frontSheet);
    const PlotOutcome o = Plot({"--run", dir.path().string(), "--bed", c.bed});
    // Gaps in the data are no failure: the status stays kExitOk with a warning, in contrast to a
    // bed that is missing or too short.
    EXPECT_EQ(o.status, dorv::app::kExitOk) << c.what << ": " << o.err;
    if (c.warning) {
      EXPECT_NE(o.err.find(c.warning), std::string::npos) << c.what << ": " << o.err;
    } else {
      EXPECT_EQ(o.err, "") << c.what;
    }
    std::vector<std::string> expected = kRunFigures;
    // The figures are written beside the sheets here, so both sheets belong in the listing.
    // "frntfile.csv" comes before "front.png" because n precedes o; the sort below settles the
    // order in any case.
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
  // The earlier SVG stands for the other half of the pair. It must survive, since a figure whose
  // PNG cannot be placed must not have a new SVG beside an old PNG.
  WriteFile(dir / "thickness.svg", "an earlier figure");
  const PlotOutcome o = Plot({"--run", dir.path().string(), "--bed", run_->Bed().string()});
  EXPECT_EQ(o.status, dorv::app::kExitResultFile);
  EXPECT_NE(o.err.find("Cannot replace " + (dir / "thickness.png").string()), std::string::npos)
      << o.err;
  EXPECT_TRUE(fs::is_directory(dir / "thickness.png"));
  EXPECT_EQ(ReadFile(dir / "thickness.svg"), "an earlier figure");
  // The dot at the end keeps the folder thickness.png itself out of the match, so that only names
  // going on after it, such as a temporary file's, are counted.
  EXPECT_EQ(FilesIn(dir.path(), "thickness.png.").size(), 0u) << "a side file was left";

  // A folder that cannot be made (below a file) writes nothing either.
  const PlotOutcome noFolder = Plot({"--run", dir.path().string(), "--bed", run_->Bed().string(),
                                     "--out-dir", (dir / "thickness.svg" / "figs").string()});
  // A folder below a regular file cannot be made by any user, root included, so this does not
  // depend on permissions.
  EXPECT_EQ(noFolder.status, dorv::app::kExitResultFile);
  EXPECT_NE(noFolder.err.find(": cannot make the folder: "), std::string::npos) << noFolder.err;
  EXPECT_EQ(ReadFile(dir / "thickness.svg"), "an earlier figure");
}

// --out-dir names a folder that is made when it is missing, as dorv-sweep makes its own; one
// that cannot be made is named as the option (4). A command refused for its input makes none.
TEST_F(PlotCommand, OutDirIsMadeWhenMissingAndNamedWhenItCannotBe) {
  // The cases share this folder, so each must use an output folder of its own; a figure or folder
  // left by one would otherwise count for the next.
  TempDir dir;
  CopySheets(dir);
  WriteFile(dir / "a-file", "x");
  WriteFile(dir / "summary.csv",
            "case,TauY,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
            "max_front_velocity_ms,max_final_depth_m,wall_s\n"
            "1,50,complete,,10,1900,0.1,1800,16,0.6,1\n"
            "2,100,complete,,10,1794,0.1,1694,15,0.6,1\n");
  const std::vector<std::string> run = {"--run", dir.path().string(), "--bed",
                                        run_->Bed().string()};
  struct Case {
    const char* what;
    std::vector<std::string> args;  // before --out-dir
    std::string outDir;
    int status;
    std::string err;                   // "@" stands for the folder's path
    std::vector<std::string> figures;  // in the folder afterwards, listed on stdout
  } cases[] = {
      {"a missing folder", run, "figs", dorv::app::kExitOk, "", kRunFigures},
      {"missing folders within each other", run, "a/b/c", dorv::app::kExitOk, "", kRunFigures},
      {"a missing folder for a sweep",
       {"--sweep", (dir / "summary.csv").string()},
       "sweep-figs",
       dorv::app::kExitOk,
       "",
       {"runout.png", "runout.svg"}},
      {"a file",
       run,
       "a-file",
       dorv::app::kExitResultFile,
       "dorv-plot: --out-dir @: it is not a folder\n",
       {}},
      {"a folder below a file",
       run,
       "a-file/figs",
       dorv::app::kExitResultFile,
       "dorv-plot: --out-dir @: cannot make the folder: Not a directory\n",
       {}},
      {"sheets that cannot be read",
       {"--run", dir.path().string(), "--out-file", "gone.csv"},
       "unmade",
       dorv::app::kExitInput,
       "dorv-plot: " + (dir / "gone.csv").string() + ": cannot be read\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path outDir = dir / c.outDir;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--out-dir", outDir.string()});
    const PlotOutcome o = Plot(args);
    EXPECT_EQ(o.status, c.status) << o.err;
    std::string err = c.err;
    // Each message names the folder at most once, so a single replacement is enough here and the
    // path may contain anything.
    if (const std::size_t at = err.find('@'); at != std::string::npos) {
      err.replace(at, 1, outDir.string());
    }
    EXPECT_EQ(o.err, err);
    // An empty list marks a case that must fail. Nothing may be listed on stdout and no folder may
    // have come into being; for "a-file" the path exists but stays a file, which is_directory also
    // answers with false.
    if (c.figures.empty()) {
      EXPECT_EQ(o.out, "");
      EXPECT_FALSE(fs::is_directory(outDir));
      continue;
    }
    EXPECT_EQ(FilesIn(outDir), c.figures);
    std::vector<std::string> listed;
    // Cuts stdout at each newline: for "a\nb\n" it takes 0 to 1, then 2 to 3, and stops at 4 where
    // no newline is left. Made relative to the output folder, a right path shrinks to the bare
    // figure name, while one lying elsewhere would begin with ".." and fail.
    for (std::size_t at = 0, nl; (nl = o.out.find('\n', at)) != std::string::npos; at = nl + 1) {
      listed.push_back(fs::path(o.out.substr(at, nl - at)).lexically_relative(outDir).string());
    }
    // The order in which the names are printed is not part of this check, only that each written
    // file is listed once.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.figures);
  }
}

TEST_F(PlotCommand, ChosenTimesPickTheNearestBlocks) {
  TempDir figs;
  const PlotOutcome o = Plot({"--run", run_->dir.path().string(), "--bed", run_->Bed().string(),
                              "--times", "0.21,0.4", "--out-dir", figs.path().string()});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  const std::string svg = ReadFile(figs / "thickness.svg");
  // The request for 0.21 is met by the block at 0.200, and the label shows the block's own time,
  // not the one asked for. This rests on the sample run having blocks at 0.2 and 0.4 min.
  EXPECT_NE(svg.find(">0.200 min<"), std::string::npos);
  EXPECT_NE(svg.find(">0.400 min<"), std::string::npos);
  // The block at the start was not asked for and must not be drawn. The closing bracket is left
  // out of the search, so a label that goes on after "min" would be found too.
  EXPECT_EQ(svg.find(">0.000 min"), std::string::npos);
}

TEST_F(PlotCommand, SweepSummaryGivesTheRunoutFigureBesideIt) {
  TempDir dir;
  // The third case has no runout, as an unsound run leaves those fields empty. It must not keep
  // the other two from being drawn or change the exit status.
  WriteFile(dir / "summary.csv",
            "case,TauY,outcome,message,stop_time_min,front_m,front_velocity_ms,runout_m,"
            "max_front_velocity_ms,max_final_depth_m,wall_s\n"
            "a,50,complete,,10,1900,0.1,1800,16,0.6,1\n"
            "b,100,complete,,10,1794,0.1,1694,15,0.6,1\n"
            "c,400,unsound,\"Run became unstable at 0.5000 min\",0.5,,,,,,0.1\n");
  const PlotOutcome o =
      Plot({"--sweep", (dir / "summary.csv").string(), "--observed", "1750", "--tolerance", "2"});
  EXPECT_EQ(o.status, dorv::app::kExitOk) << o.err;
  EXPECT_EQ(FilesIn(dir.path(), "runout"), (std::vector<std::string>{"runout.png", "runout.svg"}));
  EXPECT_NE(ReadFile(dir / "runout.svg").find("observed runout"), std::string::npos);

  // The tolerance is a per cent of the observed runout, as dorv-sweep judges a fit: 2 % of
  // 1750 m is a band of 35 m either side.
  dorv::SweepSummary summary;
  ASSERT_EQ(dorv::ReadSweepSummary((dir / "summary.csv").string(), summary), "");
  // Draws the same figure within the test, with the band given in metres, and returns the SVG's
  // bytes. Comparing it with the file works only if FigureSvg gives the same text for the same
  // figure and title, so the title here must be the one the command uses.
  const auto drawn = [&](double toleranceMetres) {
    dorv::Warnings warnings;
    const dorv::Figure f =
        dorv::RunoutFigure(summary, dorv::RunoutTarget{1750, toleranceMetres}, warnings);
    const QByteArray svg = dorv::FigureSvg(f, QStringLiteral("runout"));
    return std::string(svg.constData(), static_cast<std::size_t>(svg.size()));
  };
  EXPECT_EQ(ReadFile(dir / "runout.svg"), drawn(35));
  // Shows that the comparison above can tell the two readings apart: with 2 taken as metres
  // instead of per cent, the drawing would be a different one.
  EXPECT_NE(ReadFile(dir / "runout.svg"), drawn(2));

  WriteFile(dir / "other.csv", "name,value\nx,1\n");
  const PlotOutcome bad = Plot({"--sweep", (dir / "other.csv").string()});
  EXPECT_EQ(bad.status, dorv::app::kExitInput);
  EXPECT_NE(bad.err.find("not a sweep summary"), std::string::npos) << bad.err;
}

// SIGINT, SIGTERM or SIGHUP while dorv-plot works: the figure being written is completed, none
// after it is begun, no side file is left, and the command exits with 128 + the signal. A full
// pipe on its stdout (a reader that does not keep up) holds the command after its first figure,
// so that the signal comes while the work goes on.
TEST_F(PlotCommand, StopSignalsEndTheWorkBetweenFiguresAndLeaveNoSideFile) {
  // Each signal gets a new folder, pipe and process, so no round can see figures or output from
  // the one before.
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    CopySheets(dir);
    int pipeEnds[2];
    // Both ends are closed in the child when it calls execv. The copy that dup2 puts on descriptor
    // 1 does not inherit the flag, so only the command's stdout stays connected to the pipe.
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const int readEnd = pipeEnds[0], writeEnd = pipeEnds[1];
    // Filled to the brim; the command's first line of names then waits for room.
    ASSERT_EQ(fcntl(writeEnd, F_SETFL, O_NONBLOCK), 0);
    const std::string chunk(4096, '.');
    // Counts the bytes put in, so that the command's own output can be told from the filling when
    // the pipe is read back.
    std::size_t filler = 0;
    // Writes whole chunks until one is refused; in non-blocking mode write then returns -1 and the
    // loop ends.
    for (ssize_t n; (n = write(writeEnd, chunk.data(), chunk.size())) > 0;) filler += n;
    // A chunk of this size is taken whole or not at all, so some room may be left after the
    // refusal. Single bytes use it up; otherwise the command's first line could fit and the
    // command would run on.
    for (ssize_t n; (n = write(writeEnd, chunk.data(), 1)) > 0;) filler += n;
    // Back to blocking mode. The flag belongs to the open pipe and is shared with the child's
    // copy, so if it stayed, the command's write would fail at once instead of waiting.
    ASSERT_EQ(fcntl(writeEnd, F_SETFL, 0), 0);

    // Kept in named, changeable strings because execv takes pointers to char; they are set up
    // before the fork and live until the child has replaced itself.
    std::string exe = DORV_PLOT_EXE, run = "--run", runDir = dir.path().string(), bed = "--bed",
                bedFile = run_->Bed().string();
    // The error file lies beside the test's folder, not in it, so that it does not appear in the
    // listing checked at the end.
    const fs::path errPath = dir.path().parent_path() / (dir.path().filename().string() + ".err");
    char* argv[] = {exe.data(), run.data(), runDir.data(), bed.data(), bedFile.data(), nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child only redirects, resets the signal and executes. It leaves by _exit so that the
    // test program's exit handlers and buffered output are not run a second time; 126 and 127 show
    // in the status if the set-up or execv failed.
    if (child == 0) {
      const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || dup2(writeEnd, 1) < 0 || dup2(err, 2) < 0) _exit(126);
      // An ignored signal stays ignored across execv, as when the tests run under nohup with
      // SIGHUP. Resetting it gives the command the normal starting state.
      signal(sig, SIG_DFL);
      execv(argv[0], argv);
      _exit(127);
    }
    // The parent must give up its own write end, or the read loop below would never see the end of
    // the pipe.
    close(writeEnd);
    // Waits up to 60000 steps of a millisecond, about a minute or a little more, for the second
    // file of the first figure. By then the command has only the listing of that figure left
    // before the next one, and the full pipe holds it there.
    for (int waited = 0; !fs::exists(dir / "elevation.svg") && waited < 60000; ++waited) {
      usleep(1000);
    }
    ASSERT_TRUE(fs::exists(dir / "elevation.svg"));
    // The signal must be sent before anything is read from the pipe: reading makes room, and the
    // command would go on to the next figure.
    ASSERT_EQ(kill(child, sig), 0);
    std::string out;
    char buf[4096];
    // Reading frees the blocked write, so the command can finish its lines and notice the signal.
    // The loop ends at 0, when the child has exited and the last write end is closed; a failed
    // read is tried again.
    for (ssize_t n; (n = read(readEnd, buf, sizeof buf)) != 0;) {
      if (n > 0) out.append(buf, static_cast<std::size_t>(n));
    }
    close(readEnd);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string err = ReadFile(errPath);
    fs::remove(errPath);
    // A process killed by the signal and one that exits with 128 plus its number look alike in a
    // shell, but not here. The command has to end by itself: 130 for SIGINT, 143 for SIGTERM, 129
    // for SIGHUP.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
    EXPECT_EQ(err, "");
    // Guards the substr below, which throws when its start lies beyond the end of the text.
    ASSERT_GE(out.size(), filler);
    // After the filling there must be just these two lines: the finished figure is still listed in
    // full, and nothing is listed that was not written.
    EXPECT_EQ(out.substr(filler),
              (dir / "elevation.png").string() + "\n" + (dir / "elevation.svg").string() + "\n");
    EXPECT_EQ(FilesIn(dir.path()), (std::vector<std::string>{"elevation.png", "elevation.svg",
                                                             "frntfile.csv", "outfile.csv"}));
    QImage image;
    // Both files exist under their names; loading the one and finding the closing tag of the other
    // shows that they are also complete.
    EXPECT_TRUE(image.load(QString::fromStdString((dir / "elevation.png").string()), "PNG"));
    EXPECT_TRUE(ReadFile(dir / "elevation.svg").ends_with("</svg>\n"));
  }
}

// The names in these commands, such as "a" and "s", are not set up as files. Each fault has to be
// found in the arguments themselves, with kExitUsage, before a missing input could give
// kExitInput.
TEST(PlotCommandLine, WhatCannotBeUnderstoodIsAUsageFault) {
  struct Case {
    std::vector<std::string> args;
    // Where two rules are broken the row fixes which one is reported: --tolerance without
    // --observed under --run is told that it belongs to --sweep, and only under --sweep that it
    // needs --observed.
    const char* message;
  } cases[] = {
      {{}, "give one of --run DIR and --sweep FILE"},
      {{"--run", "a", "--sweep", "b"}, "give one of --run DIR and --sweep FILE"},
      {{"--run", "a", "--bed", "b", "--param", "c"}, "give --bed or --param, not both"},
      {{"--run"}, "option '--run' needs a value"},
      {{"--run", "a", "--run", "b"}, "option '--run' given twice"},
      {{"--run", "a", "--times", "1,x"}, "--times needs minutes separated by commas"},
      {{"--sweep", "s", "--tolerance", "5"}, "--tolerance needs --observed"},
      {{"--sweep", "s", "--tolerance", "5", "--out-dir", "d"}, "--tolerance needs --observed"},
      {{"--sweep", "s", "--observed", "5", "--tolerance", "-1"},
       "option '--tolerance' needs a per cent of the observed runout (not negative), not '-1'"},
      {{"--sweep", "s", "--observed", "5", "--tolerance", "5%"},
       "option '--tolerance' needs a per cent of the observed runout (not negative), not '5%'"},
      {{"--sweep", "s", "--observed", "far"},
       "option '--observed' needs a number of metres, not 'far'"},
      {{"--run", "a", "--tolerance", "5"}, "--observed and --tolerance belong to --sweep"},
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
  // Asked-for help is a success and goes to stdout, while the usage faults above only point to it
  // on stderr.
  const PlotOutcome help = Plot({"--help"});
  EXPECT_EQ(help.status, dorv::app::kExitOk);
  EXPECT_EQ(help.out.rfind("usage: dorv-plot --run DIR", 0), 0u);
  EXPECT_EQ(help.err, "");
}

TEST(PlotCommandProgram, RunsWithoutADisplay) {
  TempDir dir;
  // env -u removes the variables for this one command, so neither a display nor a chosen Qt
  // platform can be taken from the machine the tests run on. The output goes to files because
  // std::system returns only a status.
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ") +
                              DORV_PLOT_EXE + " --help > " + (dir / "out").string() + " 2> " +
                              (dir / "err").string();
  const int status = std::system(command.c_str());
  // std::system gives a wait status, not an exit code, so it has to be a normal exit before
  // WEXITSTATUS means anything.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir / "out").rfind("usage: dorv-plot", 0), 0u);
  EXPECT_EQ(ReadFile(dir / "err"), "");
}

}  // namespace
