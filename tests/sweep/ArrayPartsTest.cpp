/*
 * Drives dorv-sweep the way a Slurm array does, without Slurm: a run with --slurm writes the
 * folder, runs with --run-part stand in for the array tasks, and --collect joins their parts. The
 * first test damages a freshly written folder in one way per case, checks what --collect says of
 * it, then runs the parts again and compares the summary with that of a local sweep. The other two
 * tests run no part; they read the sweep.sbatch that was written and check its directives and its
 * split into tasks. Tests that kill a task wait on its files or its stderr first, so the signal
 * lands at a known stage.
 */
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/sweep/ArrayPart.h"
#include "study/SweepPlan.h"
#include "sweep/SweepTestSupport.h"

namespace {

using namespace dorvtest;
namespace sweep = dorv::sweep;

// Five cases in three array tasks of two, each case about half a second, in DIR/cluster; the same
// sweep run locally in DIR/local.
struct ArrayFolder {
  SweepCase c;
  fs::path dir;
  std::vector<std::string> base;
  sweep::SweepPlan plan;

  // The time step and end time must be set before ParamPath() is called, since every later command
  // works from the path it gives. The plan is read back from the written sweep.toml, so expected
  // markers are computed from what is in the folder.
  ArrayFolder() {
    c.params.DeltaT = "0.0004";
    c.params.EndTime = "4";
    base = {"--param", c.ParamPath(), "--vary", "TauY=10:60:5", "--quiet"};
    dir = c.dir / "cluster";
    Result r = c.Sweep(With({"--out-dir", "cluster", "--slurm", "--chunk", "2"}));
    EXPECT_EQ(r.code, 0) << r.err;
    std::string why;
    plan = *sweep::ReadSweepToml((dir / "sweep.toml").string(), why);
  }
  std::vector<std::string> With(std::vector<std::string> more) const {
    std::vector<std::string> a = base;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // The chunk must be the one the folder was written with, as it decides which cases a part holds:
  // with 2, part 1 is cases 1 and 2, part 2 is 3 and 4, part 3 is 5 alone. The folder is given
  // relative to the working directory, which is why the expected messages say 'cluster/...'.
  static std::vector<std::string> PartArgs(int k) {
    return {"--run-part", std::to_string(k), "--chunk", "2",      "--out-dir",
            "cluster",    "--jobs",          "1",       "--quiet"};
  }
  Result RunPart(int k) { return c.Sweep(PartArgs(k)); }
  fs::path Part(int k, const char* ext) const {
    return dir / "parts" / ("part-" + std::to_string(k) + ext);
  }
  // The files of array tasks still in the folder.
  std::vector<fs::path> TaskFiles() const {
    // Task files are told by their last extension only, so part-1.4242.4242.tmp counts and
    // part-1.csv does not. The order is whatever the directory gives; callers that take the first
    // entry rely on only one task having left a file.
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir / "parts"))
      if (e.path().extension() == ".tmp") files.push_back(e.path());
    return files;
  }
  // Lines of the part, its sweep's line and header included.
  static std::size_t LineCount(const fs::path& path) {
    const std::string text = ReadFile(path);
    // Counts newlines, so a row cut off before its newline is not counted. A whole part of two
    // cases gives 4: the sweep's line, the header and two rows.
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }
};

// Polls until ready() holds and returns false after 60 seconds, so a child that never gets there
// fails the test instead of hanging it.
template <typename Ready>
bool WaitFor(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Short beside a case of about half a second, so a signal sent after the wait still finds the
    // task at work on the next case.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Whatever befell a part, --collect takes only whole parts of this sweep whose marker (if any)
// tells what they hold, refuses the others by name with 2 before writing anything, and once every
// task has run again gives the local sweep's summary.
TEST(ArrayParts, CollectTakesOnlyWholePartsOfItsSweep) {
  // Each case gets a fresh ArrayFolder: act changes it, --collect must then give code and err, and
  // the files named by remove are deleted before all three parts run again. Code 4 goes with rows
  // still to come, code 2 with a file that is refused.
  struct PartCase {
    const char* name;
    std::function<void(ArrayFolder&)> act;  // what happened in the folder
    int code;                               // of --collect after it
    std::string err;                        // its stderr
    fs::path remove;                        // what the user removes then, in parts/
  };
  // Ends inside the quoted path; each case goes on with the file's name and the closing quote.
  const std::string refuse = "dorv-sweep: 'cluster/parts/";
  const PartCase cases[] = {
      {"a second task of a part, started and killed while the first runs",
       [](ArrayFolder& f) {
         // A capture folder for each child, so that the stderr read below is that of the second
         // task alone.
         TempDir capA, capB;
         const Child a = SpawnSweep(ArrayFolder::PartArgs(1), f.c.dir.path(), capA.path());
         // The first task must have its file open before the second starts; otherwise either of
         // them could be the one that gets the part.
         ASSERT_TRUE(WaitFor([&] { return !f.TaskFiles().empty(); }));
         const Child b = SpawnSweep(ArrayFolder::PartArgs(1), f.c.dir.path(), capB.path());
         // Killing the second task only once it has said that it waits makes sure it dies while
         // waiting. The message is expected although the task runs with --quiet.
         ASSERT_TRUE(WaitFor([&] {
           return ReadFile(b.errPath).find(
                      "part 1 is run by another task; waiting for it to end") != std::string::npos;
         }));
         kill(b.pid, SIGKILL);
         EXPECT_EQ(Wait(b).signal, SIGKILL);
         const Result ra = Wait(a);
         EXPECT_EQ(ra.code, 0) << ra.err;
         // The death of the waiting task must not disturb the first, which still ends with a
         // marker for two rows.
         EXPECT_EQ(ReadFile(f.Part(1, ".done")), sweep::MarkerText(f.plan, 1, 2));
         EXPECT_EQ(ArrayFolder::LineCount(f.Part(1, ".csv")), 4u);
         // Started again, the task finds its part whole and runs nothing.
         const std::string part = ReadFile(f.Part(1, ".csv"));
         // Comparing the whole text shows that no row was computed again, as a new run would
         // hardly give the same wall times.
         EXPECT_EQ(f.RunPart(1).code, 0);
         EXPECT_EQ(ReadFile(f.Part(1, ".csv")), part);
       },
       4,
       "dorv-sweep: 3 of 5 cases have no row yet (3, 4, 5); collect again once every array task "
       "has ended\n",
       ""},
      {"a task killed outright after its first row",
       [](ArrayFolder& f) {
         TempDir cap;
         const Child a = SpawnSweep(ArrayFolder::PartArgs(1), f.c.dir.path(), cap.path());
         // Three newlines are the sweep's line, the header and the first row, so case 1 is
         // finished and case 2 is not.
         ASSERT_TRUE(WaitFor([&] {
           const auto files = f.TaskFiles();
           return !files.empty() && ArrayFolder::LineCount(files[0]) >= 3;
         }));
         // SIGKILL cannot be caught, so the task has no chance to move its rows into the part;
         // they stay in its .tmp file.
         kill(a.pid, SIGKILL);
         Wait(a);
         EXPECT_FALSE(fs::exists(f.Part(1, ".csv")));
         EXPECT_FALSE(fs::exists(f.Part(1, ".done")));
         // With parts 2 and 3 run, the cases missing are 1 and 2. Case 1 is among them although
         // its row is finished, because --collect does not count rows in a task's own file.
         for (int k : {2, 3}) EXPECT_EQ(f.RunPart(k).code, 0);
       },
       4,
       "dorv-sweep: 2 of 5 cases have no row yet (1, 2); collect again once every array task "
       "has ended\n",
       ""},
      {"a task stopped by SIGTERM after its first row",
       [](ArrayFolder& f) {
         TempDir cap;
         const Child a = SpawnSweep(ArrayFolder::PartArgs(1), f.c.dir.path(), cap.path());
         ASSERT_TRUE(WaitFor([&] {
           const auto files = f.TaskFiles();
           return !files.empty() && ArrayFolder::LineCount(files[0]) >= 3;
         }));
         kill(a.pid, SIGTERM);
         const Result r = Wait(a);
         // 143 is 128 + 15, the shell's way of reporting an end by SIGTERM.
         EXPECT_EQ(r.code, 143);
         EXPECT_NE(r.err.find("dorv-sweep: part 1 holds 1 finished rows in "
                              "cluster/parts/part-1.csv; the task started again goes on from "
                              "there\n"),
                   std::string::npos)
             << r.err;
         // Its rows are in the part, which is not whole: no marker.
         EXPECT_EQ(ArrayFolder::LineCount(f.Part(1, ".csv")), 3u);
         // The finished row now counts for --collect, which therefore misses four cases here, not
         // five.
         EXPECT_FALSE(fs::exists(f.Part(1, ".done")));
         EXPECT_TRUE(f.TaskFiles().empty());
       },
       4,
       "dorv-sweep: 4 of 5 cases have no row yet (2, 3, 4, 5); collect again once every array "
       "task has ended\n",
       ""},
      {"a task killed while it wrote a row",
       [](ArrayFolder& f) {
         ASSERT_EQ(f.RunPart(1).code, 0);
         const std::string part = ReadFile(f.Part(1, ".csv"));
         // The search starts at size - 2 to step over the final newline, so it finds the one
         // before the last row. Adding 20 keeps that newline and the first 19 characters of the
         // row, a row broken off in the middle.
         const auto cut = part.rfind('\n', part.size() - 2) + 20;
         WriteFile(f.dir / "parts" / "part-1.4242.4242.tmp", part.substr(0, cut));
         // Without the part and its marker, the cut task file is all that is left of part 1, as
         // after a kill during the second row.
         for (const char* ext : {".csv", ".done"}) fs::remove(f.Part(1, ext));
         for (int k : {2, 3}) EXPECT_EQ(f.RunPart(k).code, 0);
       },
       4,
       "dorv-sweep: 2 of 5 cases have no row yet (1, 2); collect again once every array task "
       "has ended\n",
       ""},
      {"a part of another sweep",
       [](ArrayFolder& f) {
         // Only the end time differs. The varied values and the chunk are the same, so the other
         // sweep's part 2 has the same name and the same case numbers, and must be told apart by
         // what it says of its sweep.
         f.c.params.EndTime = "1";
         const std::vector<std::string> other{"--param", f.c.ParamPath("other.prm"),
                                              "--vary",  "TauY=10:60:5",
                                              "--quiet", "--out-dir",
                                              "other",   "--slurm",
                                              "--chunk", "2"};
         ASSERT_EQ(f.c.Sweep(other).code, 0);
         ASSERT_EQ(f.c.Sweep({"--run-part", "2", "--chunk", "2", "--out-dir", "other"}).code, 0);
         // The marker is copied too, so part and marker agree with each other and the refusal can
         // come only from their belonging to another sweep.
         for (const char* ext : {".csv", ".done"})
           fs::copy_file(f.c.dir / "other" / "parts" / (std::string("part-2") + ext),
                         f.Part(2, ext));
         // Its task does not take it either, and leaves it as it is.
         const std::string part = ReadFile(f.Part(2, ".csv"));
         const Result task = f.RunPart(2);
         EXPECT_EQ(task.code, 2);
         EXPECT_EQ(task.err,
                   "dorv-sweep: 'cluster/parts/part-2.csv' is a part of another sweep than "
                   "cluster/sweep.toml; remove it, or collect it in the folder of its own sweep\n");
         EXPECT_EQ(ReadFile(f.Part(2, ".csv")), part);
       },
       2,
       refuse + "part-2.csv' is a part of another sweep than cluster/sweep.toml; remove it, or "
                "collect it in the folder of its own sweep\n",
       "part-2"},
      {"a FIFO as a part",
       [](ArrayFolder& f) {
         // Opening a FIFO to read blocks until something writes to it, so a command that did not
         // check the file's type first would hang here.
         ASSERT_EQ(mkfifo(f.Part(2, ".csv").c_str(), 0666), 0);
         const Result task = f.RunPart(2);
         EXPECT_EQ(task.code, 2);
         EXPECT_EQ(task.err,
                   "dorv-sweep: 'cluster/parts/part-2.csv' is not a regular file and "
                   "was not read; remove it and run its array task again\n");
       },
       2,
       refuse + "part-2.csv' is not a regular file and was not read; remove it and run its array "
                "task again\n",
       "part-2"},
      {"a folder as a part",
       [](ArrayFolder& f) { fs::create_directories(f.Part(3, ".csv") / "x"); }, 2,
       refuse + "part-3.csv' is a folder, not a part; remove it and run its array task again\n",
       "part-3"},
      {"a part of the previous version, without its sweep's line",
       [](ArrayFolder& f) {
         ASSERT_EQ(f.RunPart(1).code, 0);
         const std::string part = ReadFile(f.Part(1, ".csv"));
         // Drops everything up to and including the first newline, which is the sweep's line; the
         // header and both rows stay.
         WriteFile(f.Part(1, ".csv"), part.substr(part.find('\n') + 1));
         WriteFile(f.Part(1, ".done"), "part 1: 2 cases\n");
       },
       2,
       refuse + "part-1.csv' was written by an earlier dorv-sweep and names no sweep; remove it "
                "and run its array task again\n",
       "part-1"},
      {"a part that lost a row its marker tells of",
       [](ArrayFolder& f) {
         ASSERT_EQ(f.RunPart(1).code, 0);
         const std::string part = ReadFile(f.Part(1, ".csv"));
         // Cuts just after the newline before the last row. The part is still well formed but
         // holds one row, while its marker tells of two.
         WriteFile(f.Part(1, ".csv"), part.substr(0, part.rfind('\n', part.size() - 2) + 1));
       },
       2,
       refuse + "part-1.done' tells of other rows than its part holds; remove both and run the "
                "array task again\n",
       "part-1"},
      {"a marker without its part",
       [](ArrayFolder& f) {
         ASSERT_EQ(f.RunPart(3).code, 0);
         fs::remove(f.Part(3, ".csv"));
       },
       2,
       refuse + "part-3.done' marks a part that is not there; remove it and run its array task "
                "again\n",
       "part-3"},
  };
  // Summary of the local sweep, run once in the first case's folder and used for every case, as
  // all the folders are built from the same parameters.
  std::string local;
  for (const PartCase& pc : cases) {
    SCOPED_TRACE(pc.name);
    ArrayFolder f;
    if (local.empty()) {
      ASSERT_EQ(f.c.Sweep(f.With({"--out-dir", "local"})).code, 0);
      local = f.c.Summary("local");
    }
    // A failed ASSERT inside act leaves only that function; the steps below still run for the
    // case.
    pc.act(f);
    const Result collect = f.c.Sweep({"--collect", "cluster"});
    EXPECT_EQ(collect.code, pc.code);
    EXPECT_EQ(collect.err, pc.err);
    if (pc.code == 2) {
      EXPECT_FALSE(fs::exists(f.dir / "summary.csv")) << "written before refusing";
    }
    if (!pc.remove.empty()) {
      // Both files go, since a marker left without its part would be refused in turn. remove_all
      // is needed because the part may be a folder with something in it.
      for (const char* ext : {".csv", ".done"})
        fs::remove_all(f.dir / "parts" / (pc.remove.string() + ext));
    }
    // A task killed outright left its rows in a file of its own, which the task run again keeps
    // (a wall time no run gives tells it from a row run again).
    std::string killedRow;
    if (const auto files = f.TaskFiles(); !files.empty()) {
      const std::string text = ReadFile(files[0]);
      // Start of the first row, after the sweep's line and the header: the character after the
      // second newline.
      const auto second = text.find('\n', text.find('\n') + 1) + 1;
      const auto end = text.find('\n', second);
      std::vector<std::string> fields;
      dorv::SplitFields(text.substr(second, end - second), fields);
      // Counted from 0: case is 0, TauY is 1, the eight columns are 2 to 9, so wall_s is 10. at()
      // throws if the row has fewer fields.
      fields.at(10) = "9999.000";  // wall_s, after case, TauY and eight columns
      for (const std::string& field : fields) {
        if (!killedRow.empty()) killedRow += ',';
        killedRow += dorv::QuotedField(field);
      }
      killedRow += "\n";
      // Only the first row is replaced. What follows is kept as it was, including a second row
      // that was cut off.
      WriteFile(files[0], text.substr(0, second) + killedRow + text.substr(end + 1));
    }
    // Every part is run, also those already whole, and each must end with 0.
    for (int k = 1; k <= 3; ++k) {
      const Result r = f.RunPart(k);
      EXPECT_EQ(r.code, 0) << r.err;
    }
    EXPECT_TRUE(f.TaskFiles().empty());
    // The marked row must turn up in the part letter for letter, newline included; a case computed
    // again would have its own wall time.
    if (!killedRow.empty()) {
      EXPECT_NE(ReadFile(f.Part(1, ".csv")).find(killedRow), std::string::npos) << killedRow;
    }
    for (int k = 1; k <= 3; ++k) {
      // Less the sweep's line and the header. Five cases in chunks of two leave 2, 2 and 1 rows.
      const std::size_t rows = ArrayFolder::LineCount(f.Part(k, ".csv")) - 2;
      EXPECT_EQ(rows, k < 3 ? 2u : 1u);
      EXPECT_EQ(ReadFile(f.Part(k, ".done")), sweep::MarkerText(f.plan, k, rows));
    }
    const Result whole = f.c.Sweep({"--collect", "cluster"});
    EXPECT_EQ(whole.code, 0) << whole.err;
    // Wall times differ from run to run, so they are taken out of both summaries before comparing.
    EXPECT_EQ(WithoutWallTimes(f.c.Summary("cluster")), WithoutWallTimes(local));
  }
}

// The resources each array task asks for, checked before anything is written and put in the
// script as sbatch reads them; a short sweep still gives every CPU of this machine a task.
TEST(SlurmScript, ResourceOptionsAreCheckedAndWrittenAsSbatchReadsThem) {
  // With code 0, said is the exact run of directives expected in the script; with code 1 it is the
  // start of stderr, and jobs is not looked at.
  struct Resources {
    std::vector<std::string> args;
    int code;
    std::string said;  // the message, or the directives after --array
    std::string jobs;  // what the task passes to --jobs
  };
  const std::string usage =
      "dorv-sweep: --slurm-time takes a time as sbatch does: MM, MM:SS, "
      "HH:MM:SS, D-HH, D-HH:MM or D-HH:MM:SS\n";
  const std::string partition =
      "dorv-sweep: --slurm-partition takes a partition's name (or "
      "several, by commas) of letters, digits, '_', '-' and '.'\n";
  const std::string account =
      "dorv-sweep: --slurm-account takes an account's name of letters, digits, '_', '-' and '.'\n";
  const std::string cpus = "dorv-sweep: --slurm-cpus takes a count of CPUs from 1 to 4096\n";
  // Refused times include fields out of range: 60 seconds in 1:60, 24 hours in 1-24. Values with a
  // space, a quote, a newline or shell syntax are refused because they would end up in the script.
  // CPU counts are tried just outside both ends of the range, 0 and 4097. Giving --slurm-cpus and
  // --jobs together passes when they agree (4 and 4) and fails when they differ (2 and 3).
  const Resources cases[] = {
      {{"--slurm-time", "1:30:00", "--slurm-partition", "test,long", "--slurm-account",
        "proj_1.a-b", "--slurm-cpus", "2"},
       0,
       "#SBATCH --cpus-per-task=2\n#SBATCH --time=\"1:30:00\"\n#SBATCH "
       "--partition=\"test,long\"\n#SBATCH --account=\"proj_1.a-b\"\n",
       "2"},
      {{"--slurm-time", "2-12:30"},
       0,
       "#SBATCH --cpus-per-task=1\n#SBATCH --time=\"2-12:30\"\n",
       "1"},
      {{"--jobs", "3"}, 0, "#SBATCH --cpus-per-task=3\n", "3"},
      {{"--slurm-cpus", "4", "--jobs", "4"}, 0, "#SBATCH --cpus-per-task=4\n", "4"},
      {{"--slurm-time", "1:2:3:4"}, 1, usage, ""},
      {{"--slurm-time", "1:60"}, 1, usage, ""},
      {{"--slurm-time", "1-24"}, 1, usage, ""},
      {{"--slurm-time", "90 $(touch PWNED)"}, 1, usage, ""},
      {{"--slurm-partition", "a b"}, 1, partition, ""},
      {{"--slurm-partition", "a\"\n#SBATCH --wrap=x"}, 1, partition, ""},
      {{"--slurm-partition", "-x"}, 1, partition, ""},
      {{"--slurm-partition", ""}, 1, partition, ""},
      // Every name of a list is one: none empty, none that sbatch could take for an option.
      {{"--slurm-partition", ","}, 1, partition, ""},
      {{"--slurm-partition", "a,,b"}, 1, partition, ""},
      {{"--slurm-partition", "a,"}, 1, partition, ""},
      {{"--slurm-partition", "a,-b"}, 1, partition, ""},
      {{"--slurm-partition", "a,.b"}, 1, partition, ""},
      {{"--slurm-account", "a,b"}, 1, account, ""},
      {{"--slurm-account", "a;touch PWNED"}, 1, account, ""},
      {{"--slurm-cpus", "0"}, 1, cpus, ""},
      {{"--slurm-cpus", "4097"}, 1, cpus, ""},
      {{"--slurm-cpus", "2", "--jobs", "3"},
       1,
       "dorv-sweep: --slurm-cpus and --jobs both set the CPUs of each array task; give one\n",
       ""},
  };
  SweepCase c;
  const std::string param = c.ParamPath();
  int n = 0;
  for (const Resources& r : cases) {
    SCOPED_TRACE(r.args[0] + " " + r.args[1]);
    // A folder of its own for each case, s1, s2 and so on, so the check that a refused run wrote
    // nothing is not upset by an earlier case.
    const std::string out = "s" + std::to_string(++n);
    std::vector<std::string> args{"--param",   param, "--vary",  "TauY=10:60:5", "--quiet",
                                  "--out-dir", out,   "--slurm", "--chunk",      "2"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const Result res = c.Sweep(args);
    EXPECT_EQ(res.code, r.code) << res.err;
    if (r.code != 0) {
      // Only the beginning is compared, so further text may follow the message.
      EXPECT_EQ(res.err.substr(0, r.said.size()), r.said);
      EXPECT_FALSE(fs::exists(c.dir / out));
      continue;
    }
    const std::string script = ReadFile(c.dir / out / "sweep.sbatch");
    // Five cases by two give the array 1-3. Matching from --array through to --output also shows
    // that an option not given leaves no directive between them.
    EXPECT_NE(script.find("#SBATCH --array=1-3\n" + r.said + "#SBATCH --output="),
              std::string::npos)
        << script;
    // The shell uses SLURM_CPUS_PER_TASK when it is set and not empty, and otherwise the number
    // written after ':-'.
    EXPECT_NE(script.find(" --jobs \"${SLURM_CPUS_PER_TASK:-" + r.jobs + "}\" "), std::string::npos)
        << script;
  }
  // Not for a sweep run here.
  const Result alone = c.Sweep({"--param", param, "--vary", "TauY=10:60:5", "--slurm-time", "5"});
  EXPECT_EQ(alone.code, 1);
  // Compares the first line only. Without a newline, npos + 1 wraps to 0 and the comparison is
  // with an empty text, which fails as it should.
  EXPECT_EQ(alone.err.substr(0, alone.err.find('\n') + 1),
            "dorv-sweep: --slurm-time, --slurm-partition, --slurm-account and --slurm-cpus go "
            "with --slurm\n");

  // The default chunk leaves no CPU set of a machine like this one without a task.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  for (const int per : {1, 2, 4}) {
    SCOPED_TRACE(per);
    const std::string out = "cpus" + std::to_string(per);
    const Result res = c.Sweep({"--param", param, "--vary", "TauY=10:100:40", "--quiet",
                                "--out-dir", out, "--slurm", "--slurm-cpus", std::to_string(per)});
    ASSERT_EQ(res.code, 0) << res.err;
    const std::string script = ReadFile(c.dir / out / "sweep.sbatch");
    const auto at = script.find("#SBATCH --array=1-");
    ASSERT_NE(at, std::string::npos);
    // 18 is the length of the text searched for, so stoi starts at the last task's number and
    // stops at the end of its digits.
    const int tasks = std::stoi(script.substr(at + 18));
    // One task for each set of CPUs, but no more than the 40 cases: 16 cores at 4 a task ask for
    // at least 4 tasks, 64 cores at 1 a task for 40.
    EXPECT_GE(tasks, std::min(40, std::max(1, cores / per))) << script;
  }
}

// The chosen chunk leaves no wave of the array part empty on a node like the writing machine: with
// many more cases than CPUs the task count is a multiple of its CPUs over a task's, with fewer
// every case is a task of its own; the chunks cover every case and none is empty.
TEST(SlurmScript, ChosenChunkFillsEveryWaveOfANode) {
  // hardware_concurrency() may return 0 when the count is not known; one core is assumed then.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  SweepCase c;
  c.params.EndTime = "0.01";
  for (const int cpus : {1, 2}) {
    // How many tasks fit on the machine at once, at least one even where a task asks for more CPUs
    // than there are.
    const int sets = std::max(1, cores / cpus);
    // A handful of cases, one more than fit at once, and far more than fit. The middle size is
    // held only to the two coverage checks at the end.
    for (const int n : {3, sets + 1, 100 * sets + 7}) {
      SCOPED_TRACE(std::to_string(n) + " cases, " + std::to_string(cpus) + " CPUs a task");
      const std::string out = "s" + std::to_string(cpus) + "-" + std::to_string(n);
      const Result r = c.Sweep({"--param", c.ParamPath(), "--vary",
                                "TauY=10:60:" + std::to_string(n), "--out-dir", out, "--slurm",
                                "--slurm-cpus", std::to_string(cpus), "--yes", "--quiet"});
      ASSERT_EQ(r.code, 0) << r.err;
      const std::string script = ReadFile(c.dir / out / "sweep.sbatch");
      // Reads the number that follows the first occurrence of a text in the script. A missing text
      // is recorded as a failure and gives 0, so stoi is not called at a meaningless position.
      const auto number = [&](const std::string& after) {
        const auto at = script.find(after);
        EXPECT_NE(at, std::string::npos) << after;
        return at == std::string::npos ? 0 : std::stoi(script.substr(at + after.size()));
      };
      const int tasks = number("#SBATCH --array=1-"), chunk = number("--chunk ");
      // Holds only for the largest size. A last wave that is not full would leave CPUs idle, hence
      // the multiple of sets.
      if (n > 100 * sets) {
        EXPECT_EQ(tasks % sets, 0) << tasks;
      }
      if (n <= sets) {
        EXPECT_EQ(tasks, n);
      }
      // Together these say that the chunks reach the last case and that the last task has at least
      // one. With 8 sets and 807 cases, 48 tasks of 17 would pass: 48 * 17 = 816 covers 807, and
      // 47 * 17 = 799 does not.
      EXPECT_GE(tasks * chunk, n);
      EXPECT_LT((tasks - 1) * chunk, n);
    }
  }
}

}  // namespace
