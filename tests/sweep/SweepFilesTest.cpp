// What dorv-sweep does with the files it is given or finds in its folder when they are not what it
// wrote: a sweep file edited since the rows were made, a FIFO, a device or a file beyond any
// bound where a bed or a profile should be, keys of a sweep file of the wrong kind; and what it
// tells of the rows an earlier start left.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sweep/SweepTestSupport.h"

namespace {

using namespace dorvtest;

// A FIFO named where a file is read must not be waited on: a hung command fails in seconds.
Result RunBriefly(const std::vector<std::string>& args, const fs::path& cwd) {
  TempDir capture;
  return Wait(SpawnSweep(args, cwd, capture.path()), std::chrono::seconds(30));
}

// Every entry of a folder, with the bytes of its regular files.
std::map<std::string, std::string> Entries(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    entries[name] = e.is_regular_file() ? ReadFile(e.path()) : std::string("(not a file)");
  }
  return entries;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in\n" << text;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The summary keeps the description its rows were made with: a sweep.toml edited since is
// refused by every command that would take the rows for its cases, naming what changed, and the
// folder is left as it was.
TEST(SweepSummaryRecord, EditedDescriptionIsRefusedNamingWhatChanged) {
  struct Edit {
    const char* what;
    const char* from;
    const char* to;
    const char* says;
  };
  const Edit edits[] = {
      {"a base input", "Dmax = '10'", "Dmax = '11'", "base.Dmax: '10' for the rows, '11' now"},
      {"the scheme", "scheme = 'implicit'", "scheme = 'classic'",
       "base.scheme: 'implicit' for the rows, 'classic' now"},
      {"the step left out", "step = 'auto'\n", "", "base.step: 'auto' for the rows, nothing now"},
      {"a value more", "values = '10,20'", "values = '10,20,30'",
       "vary[1].values: '10,20' for the rows, '10,20,30' now"},
      {"an input more", "values = '10,20'",
       "values = '10,20'\n\n[[vary]]\nname = 'Dmax'\nvalues = '5'",
       "vary[2].name: nothing for the rows, 'Dmax' now; vary[2].values: nothing for the rows, '5' "
       "now"},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"--sweep", "out/sweep.toml", "--out-dir", "out", "--quiet"},
      {"--collect", "out"},
      {"--export-case", "1", "exported", "--out-dir", "out"},
  };
  for (const Edit& e : edits) {
    SweepCase c;
    c.params.Dmax = "10";
    ASSERT_EQ(
        c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,20", "--out-dir", "out", "--quiet"})
            .code,
        0);
    const fs::path toml = c.dir / "out" / "sweep.toml";
    WriteFile(toml, Replaced(ReadFile(toml), e.from, e.to));
    const auto before = Entries(c.dir / "out");
    for (const auto& args : commands) {
      SCOPED_TRACE(std::string(e.what) + ", " + args[0]);
      const Result r = RunBriefly(args, c.dir.path());
      ASSERT_TRUE(r.exited);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(
          r.err.rfind("dorv-sweep: 'out/summary.csv' holds the rows of another description", 0), 0u)
          << r.err;
      EXPECT_NE(r.err.find(e.says), std::string::npos) << r.err;
      EXPECT_EQ(Entries(c.dir / "out"), before);
      EXPECT_FALSE(fs::exists(c.dir / "exported"));
    }
  }
}

// A record that is not one is refused unread or named; a summary written before there were records
// goes on under its sweep.toml, keeps its rows and is recorded from then on.
TEST(SweepSummaryRecord, RecordThatIsNoneIsRefusedAndASummaryWithoutOneGoesOn) {
  SweepCase c;
  const std::vector<std::string> sweep{"--param",   c.ParamPath(), "--vary", "TauY=10,20",
                                       "--out-dir", "out",         "--quiet"};
  ASSERT_EQ(c.Sweep(sweep).code, 0);
  const fs::path record = c.dir / "out" / "summary.sweep";
  const std::string recorded = ReadFile(record);
  ASSERT_EQ(recorded.rfind("# dorv-sweep: the sweep of the summary's rows, sweep ", 0), 0u)
      << recorded;
  const std::string summary = c.Summary("out");

  struct Bad {
    const char* what;
    bool fifo;
    const char* bytes;
    const char* says;
  } bad[] = {
      {"a FIFO", true, "", "out/summary.sweep' is not a regular file"},
      {"another file", false, "sample = 'grid'\n", "out/summary.sweep' is no record"},
      {"a broken record", false, "# dorv-sweep: the sweep of the summary's rows, sweep 00\n[base\n",
       "out/summary.sweep' is no record"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    fs::remove(record);
    if (b.fifo) {
      ASSERT_EQ(::mkfifo(record.c_str(), 0666), 0);
    } else {
      WriteFile(record, b.bytes);
    }
    const Result r = RunBriefly(sweep, c.dir.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    EXPECT_EQ(fs::is_fifo(record), b.fifo);
    EXPECT_EQ(c.Summary("out"), summary);
  }
  fs::remove(record);
  const Result older = c.Sweep(sweep);
  EXPECT_EQ(older.code, 0) << older.err;
  EXPECT_EQ(c.Summary("out"), summary);
  EXPECT_EQ(ReadFile(record), recorded);
}

// A bed or a profile that is a FIFO, a device or larger than anything of its kind is refused
// unread with 2, naming it, and nothing is left behind: no exported folder, no sweep folder.
TEST(SweepInputFiles, FifoDeviceOrBoundlessFileIsRefusedUnreadAndLeavesNothing) {
  SweepCase c;
  // Written for Slurm: no rows yet, whose bed the sweep file could not be edited under.
  ASSERT_EQ(c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10,20", "--out-dir", "out",
                     "--slurm", "--quiet"})
                .code,
            0);
  const std::string toml = ReadFile(c.dir / "out" / "sweep.toml");
  const std::string bed = (c.dir / "steep.bed").string();
  ASSERT_EQ(::mkfifo((c.dir / "fifo").c_str(), 0666), 0);
  // A sparse file beyond the bound of a bed (256 MiB) and of a profile (16 MiB).
  {
    std::ofstream big(c.dir / "big", std::ios::binary);
    big.seekp((std::streamoff{300} << 20) - 1);
    big.put('\n');
  }
  std::vector<std::string> nodes = {"fifo", "big"};
  if (geteuid() == 0 && ::mknod((c.dir / "zero").c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0)
    nodes.push_back("zero");

  for (const std::string& node : nodes) {
    const std::string path = (c.dir / node).string();
    const std::string says = node == "big" ? "larger than" : "a device or a FIFO";
    {
      SCOPED_TRACE("--export-case of a bed that is " + node);
      WriteFile(c.dir / "out" / "sweep.toml", Replaced(toml, "'" + bed + "'", "'" + path + "'"));
      const Result r =
          RunBriefly({"--export-case", "1", "exported", "--out-dir", "out"}, c.dir.path());
      ASSERT_TRUE(r.exited);
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find("'" + path + "'"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(c.dir / "exported"));
    }
    {
      SCOPED_TRACE("--target-profile that is " + node);
      const Result r = RunBriefly({"--param", c.ParamPath(), "--vary", "TauY=10,20", "--out-dir",
                                   "fit", "--target-profile", path, "--quiet"},
                                  c.dir.path());
      ASSERT_TRUE(r.exited);
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.err.rfind("dorv-sweep: " + path + ": ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(c.dir / "fit"));
    }
  }
  EXPECT_TRUE(fs::is_fifo(c.dir / "fifo"));
}

// A summary of one endless line or a sweep file beyond any description (sparse files, made at
// once) is refused with 2 as it stands, not read into memory whole.
TEST(SweepInputFiles, SummaryOrSweepFileBeyondAnyBoundIsRefusedAsItIs) {
  struct Trial {
    const char* what;
    const char* file;  // in the sweep's folder
    bool keepHeader;   // the summary's header line first
    std::uintmax_t size;
    std::vector<std::string> args;  // {} is the same sweep again
    const char* says;
  } trials[] = {
      {"a row of 2 GiB",
       "summary.csv",
       true,
       std::uintmax_t{2} << 30,
       {},
       "dorv-sweep: out/summary.csv:2: a line longer than 1 MiB, so not a row of a summary\n"},
      {"a sweep file of 100 MiB",
       "sweep.toml",
       false,
       std::uintmax_t{100} << 20,
       {"--sweep", "out/sweep.toml", "--out-dir", "out", "--quiet"},
       "dorv-sweep: out/sweep.toml: larger than 64 MiB, so not a sweep file\n"},
  };
  for (const Trial& t : trials) {
    SCOPED_TRACE(t.what);
    SweepCase c;
    const std::vector<std::string> sweep{"--param",   c.ParamPath(), "--vary", "TauY=10,20",
                                         "--out-dir", "out",         "--quiet"};
    ASSERT_EQ(c.Sweep(sweep).code, 0);
    const fs::path path = c.dir / "out" / t.file;
    const std::string text = ReadFile(path);
    WriteFile(path, t.keepHeader ? text.substr(0, text.find('\n') + 1) + "1,10," : "");
    fs::resize_file(path, t.size);
    const Result r = RunBriefly(t.args.empty() ? sweep : t.args, c.dir.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, t.says);
    EXPECT_EQ(fs::file_size(path), t.size);
  }
}

// A parameter file that is no file or names its bed with a NUL, and a summary row of no case of
// the sweep, are refused with 2 and the folder is left as it was (or not made).
TEST(SweepInputFiles, ParamFileOrSummaryRowOfNothingIsRefusedAndNothingWritten) {
  struct Trial {
    const char* what;
    std::string param;  // the parameter file's bytes; empty: a FIFO
    const char* row;    // appended to the summary of the same sweep first; or none
    const char* says;
  };
  SweepCase c;
  const std::string bed = (c.dir / "steep.bed").string();
  std::string nul = c.params.Bytes();
  nul.replace(nul.find(bed), bed.size(), bed + std::string(1, '\0') + "/no/such");
  const Trial trials[] = {
      {"a FIFO as parameter file", "", nullptr,
       "dorv-sweep: cannot read the parameter file 'base.prm': it is not a regular file\n"},
      // Else the bed would be opened cut short at the NUL, as steep.bed.
      {"a NUL in the bed's path", nul, nullptr,
       "dorv-sweep: no case can run: txtBedFile: Bed Elevation File Not Found!"},
      {"a summary row of no case", c.params.Bytes(), "2147483647",
       "dorv-sweep: case 2147483647 of 'out/summary.csv' is not a case of this sweep; give "
       "another --out-dir\n"},
  };
  for (const Trial& t : trials) {
    SCOPED_TRACE(t.what);
    fs::remove_all(c.dir / "out");
    fs::remove(c.dir / "base.prm");
    const std::vector<std::string> sweep{"--param",   "base.prm", "--vary", "TauY=10,20",
                                         "--out-dir", "out",      "--quiet"};
    if (t.row) {
      WriteFile(c.dir / "base.prm", t.param);
      ASSERT_EQ(c.Sweep(sweep).code, 0);
      const std::string summary = c.Summary("out");
      const std::size_t second = summary.find('\n') + 1;
      const std::string one = summary.substr(second, summary.find('\n', second) + 1 - second);
      WriteFile(c.dir / "out" / "summary.csv", summary + t.row + one.substr(one.find(',')));
    } else if (t.param.empty()) {
      ASSERT_EQ(::mkfifo((c.dir / "base.prm").c_str(), 0666), 0);
    } else {
      WriteFile(c.dir / "base.prm", t.param);
    }
    const bool made = fs::exists(c.dir / "out");
    const auto before = made ? Entries(c.dir / "out") : std::map<std::string, std::string>{};
    const Result r = RunBriefly(sweep, c.dir.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind(t.says, 0), 0u) << r.err;
    EXPECT_EQ(fs::exists(c.dir / "out"), made);
    if (made) EXPECT_EQ(Entries(c.dir / "out"), before);
  }
}

// A sweep file's key of the wrong kind, beyond its bounds or holding a NUL is refused with 2,
// named, never taken for its default or cut short; nothing is written.
TEST(SweepInputFiles, SweepFileKeysOfTheWrongKindOrBeyondTheirBoundsAreRefused) {
  SweepCase c;
  ASSERT_EQ(c.Sweep({"--param", c.ParamPath(), "--vary", "TauY=10:60", "--search",
                     "--target-runout", "300", "--budget", "6", "--out-dir", "made", "--quiet"})
                .code,
            0);
  const std::string toml = ReadFile(c.dir / "made" / "sweep.toml");
  const std::string bed = (c.dir / "steep.bed").string();
  struct Bad {
    std::string from, to;
    const char* says;
  } bad[] = {
      {"budget = 6", "budget = 5000000000", "[calibration] budget is a whole number of runs"},
      {"budget = 6", "budget = '6'", "[calibration] budget is a whole number of runs"},
      {"coarse = 30", "coarse = -3", "[calibration] coarse is a whole number of cases"},
      {"tolerance_percent = 1.0", "tolerance_percent = -1.0",
       "[calibration] tolerance_percent is a percent above zero"},
      {"tolerance_percent = 1.0", "tolerance_percent = nan",
       "[calibration] tolerance_percent is a percent above zero"},
      {"search = true", "search = 'yes'", "[calibration] search is true or false"},
      {"search = true", "search = true\nresolution = 0.0",
       "[calibration] resolution is a step above zero"},
      // A basic string, in which \u0000 is a NUL: the bed would be opened cut short at it.
      {"BedFile = '" + bed + "'", "BedFile = \"" + bed + "\\u0000/no/such\"",
       "base.BedFile holds a NUL character"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.to);
    const std::string edited = Replaced(toml, b.from, b.to);
    WriteFile(c.dir / "edited.toml", edited);
    const Result r = RunBriefly({"--sweep", "edited.toml", "--out-dir", "other"}, c.dir.path());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err.rfind("dorv-sweep: edited.toml: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(b.says), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(c.dir / "other"));
  }
}

// Going on with --check-step over rows that an earlier start made without it checks nothing, and
// says so instead of telling of cases that did not run soundly.
TEST(SweepStepReport, OverRowsKeptFromAnEarlierStartSaysNothingWasChecked) {
  SweepCase c;
  const std::vector<std::string> sweep{"--param",   c.ParamPath(), "--vary", "TauY=10,20",
                                       "--out-dir", "out",         "--quiet"};
  ASSERT_EQ(c.Sweep(sweep).code, 0);
  std::vector<std::string> checked = sweep;
  checked.insert(checked.end(), {"--check-step", "50%"});
  const Result r = c.Sweep(checked);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("no case ran soundly"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("step check: no case to check ran in this start; the rows kept from an "
                       "earlier one were not checked\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
