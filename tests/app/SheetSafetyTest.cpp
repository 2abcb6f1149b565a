// What can happen to the sheets of a run from outside: other runs, links, signals, full disks,
// and how soon a stop is served.
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BatchTestSupport.h"
#include "results/SheetReader.h"

namespace {

using namespace dorvtest;
using Clock = std::chrono::steady_clock;

constexpr const char* kComplete = "Calculations complete. Return or Exit";

// A run in a folder of its own with the steep bed; sheets default to outfile.csv / frntfile.csv.
struct Trial {
  TempDir dir;
  Params params;
  Trial() {
    WriteFile(dir / "steep.bed", kSteepBed);
    params.BedFile = (dir / "steep.bed").string();
    params.OutPath = dir.path().string();
  }
  std::string ParamPath() {
    WriteFile(dir / "run.prm", params.Bytes());
    return (dir / "run.prm").string();
  }
  std::vector<std::string> Args(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--param", ParamPath(), "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  Result Run(std::vector<std::string> extra = {}) { return RunBatchExe(Args(extra), dir.path()); }
  std::string Read(const char* name) const { return ReadFile(dir / name); }
  // Names in the folder that look like side files of a sheet.
  std::vector<std::string> SideFiles() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename().string().find(".part") != std::string::npos)
        found.push_back(e.path().filename().string());
    }
    return found;
  }
};

std::vector<std::string> Rows(const std::string& sheet) {
  std::vector<std::string> rows;
  for (const std::string& l : CrLfLines(sheet)) {
    if (l.size() > 1 && l[0] == '"' && std::isdigit(static_cast<unsigned char>(l[1])))
      rows.push_back(l);
  }
  return rows;
}

// Waits until `path` exists, for at most a minute.
void AwaitFile(const fs::path& path) {
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!fs::exists(path) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Sheet names that would write into a file the run must not change: refused before anything is
// written, every file left as it was.
TEST(SheetSafety, NamesThatEndInAnotherFileOfTheRunAreRefusedAndTouchNothing) {
  struct Case {
    const char* name;
    std::function<void(Trial&)> arrange;
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {"a link to the other sheet, not yet created",
       [](Trial& t) { fs::create_symlink("out.csv", t.dir / "front.csv"); },
       {"--out-file", "out.csv", "--front-file", "front.csv"},
       "The output file and the front tracking file must have different names!"},
      {"a link to the other sheet through a linked folder",
       [](Trial& t) { fs::create_directory_symlink(t.dir.path(), t.dir / "here"); },
       {"--out-file", "out.csv", "--front-file", "here/out.csv"},
       "The output file and the front tracking file must have different names!"},
      {"two hard links of one file",
       [](Trial& t) {
         WriteFile(t.dir / "a.csv", "old\r\n");
         fs::create_hard_link(t.dir / "a.csv", t.dir / "b.csv");
       },
       {"--out-file", "a.csv", "--front-file", "b.csv"},
       "The output file and the front tracking file must have different names!"},
      {"the bed file",
       [](Trial&) {},
       {"--out-file", "steep.bed"},
       "it is the bed elevation data file of this run"},
      {"a link to the bed file",
       [](Trial& t) { fs::create_symlink("steep.bed", t.dir / "l.csv"); },
       {"--front-file", "l.csv"},
       "it is the bed elevation data file of this run"},
      {"the parameter file",
       [](Trial&) {},
       {"--front-file", "run.prm"},
       "it is the parameter file of this run"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Trial t;
    const std::string param = t.ParamPath();
    c.arrange(t);
    std::vector<std::pair<fs::path, std::string>> before;
    for (const auto& e : fs::directory_iterator(t.dir.path())) {
      if (fs::is_regular_file(e.path())) before.push_back({e.path(), ReadFile(e.path())});
    }
    const Result r = t.Run(c.args);
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    for (const auto& [path, bytes] : before) EXPECT_EQ(ReadFile(path), bytes) << path;
    EXPECT_FALSE(fs::exists(t.dir / "outfile.csv"));
    EXPECT_FALSE(fs::exists(t.dir / "out.csv") && !fs::is_symlink(t.dir / "out.csv") &&
                 ReadFile(t.dir / "out.csv").size() > 0);
    EXPECT_TRUE(t.SideFiles().empty());
  }
}

// A sheet name that is a link writes the file it points to; the link stays a link.
TEST(SheetSafety, SheetNameThatIsALinkWritesItsTarget) {
  Trial t;
  fs::create_directory(t.dir / "store");
  fs::create_symlink("store/kept.csv", t.dir / "outfile.csv");
  const Result r = t.Run();
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink(t.dir / "outfile.csv"));
  EXPECT_NE(t.Read("outfile.csv").find("\"DORV.  Output Sheet\""), std::string::npos);
  EXPECT_EQ(ReadFile(t.dir / "store" / "kept.csv"), t.Read("outfile.csv"));
}

// A second run into sheets another run is writing is refused at once and spoils nothing: the
// first run's sheets are those of the same run made alone.
TEST(SheetSafety, SecondRunIntoTheSameSheetsIsRefusedWhileTheFirstWrites) {
  Trial alone;
  alone.params.EndTime = "20";
  ASSERT_EQ(alone.Run().code, 0);

  Trial first;
  first.params.EndTime = "20";
  Trial second;  // a short run of other inputs, aimed at the first one's folder
  second.params.EndTime = "0.2";
  TempDir capture;
  const Child longRun = Spawn(first.Args(), first.dir.path(), capture.path());
  AwaitFile(first.dir / "frntfile.csv");
  const Result r = second.Run({"--out-dir", first.dir.path().string()});
  EXPECT_EQ(r.code, 4);
  EXPECT_NE(r.err.find("another run is writing it"), std::string::npos) << r.err;
  const Result done = Wait(longRun);
  EXPECT_EQ(done.code, 0) << done.err;
  for (const char* sheet : {"outfile.csv", "frntfile.csv"}) {
    SCOPED_TRACE(sheet);
    const std::string a = alone.Read(sheet), b = first.Read(sheet);
    // Equal but for the date and time of the first record.
    EXPECT_EQ(a.substr(a.find("\r\n")), b.substr(b.find("\r\n")));
  }
  EXPECT_TRUE(first.SideFiles().empty());
}

// A stop signal is served as Return: the last rows at the time of the stop, both sheets closed,
// the status 128 + the signal.
TEST(SheetSafety, StopSignalsEndTheRunWithCompleteSheetsAndTheirStatus) {
  struct Case {
    int sig;
    int code;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sig);
    Trial t;
    t.params.DeltaT = "0.0004";
    t.params.EndTime = "100000";
    TempDir capture;
    const Child child = Spawn(t.Args(), t.dir.path(), capture.path());
    AwaitFile(t.dir / "frntfile.csv");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(child.pid, c.sig);
    const Result r = Wait(child);
    ASSERT_TRUE(r.exited) << "ended by the signal itself";
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.LastOutLine(), kComplete);
    const std::string out = t.Read("outfile.csv");
    const auto front = Rows(t.Read("frntfile.csv"));
    ASSERT_GE(front.size(), 2u);
    // The output sheet ends with a whole block, written at the time of the last front row.
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out.substr(out.size() - 4), "\r\n\r\n");
    const std::size_t title = out.rfind("\"Time = ");
    ASSERT_NE(title, std::string::npos);
    EXPECT_NEAR(std::atof(out.c_str() + title + 8), std::atof(front.back().c_str() + 1), 0.0006);
  }
}

// Within a long front interval and with many nodes the stop still comes at once, not at the next
// front row; the generous bound only tells a served stop from one left to the end of the run.
TEST(SheetSafety, StopIsServedBetweenFrontRows) {
  struct Case {
    const char* name;
    const char* nodes;
    const char* deltaT;
    const char* writeOut;
  } cases[] = {{"front interval longer than the run", "21", "0.0004", "100000"},
               {"many nodes, a front row a minute", "32767", "0.00001", "20"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Trial t;
    t.params.Nodes = c.nodes;
    t.params.DeltaT = c.deltaT;
    t.params.EndTime = "100000";
    t.params.WriteOutPeriod = c.writeOut;
    TempDir capture;
    const Child child = Spawn(t.Args(), t.dir.path(), capture.path());
    AwaitFile(t.dir / "frntfile.csv");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child.pid, SIGINT);
    const Result r = Wait(child, std::chrono::seconds(20));
    ASSERT_TRUE(r.exited) << "not stopped within 20 s";
    EXPECT_EQ(r.code, 130) << r.err;
    // Time zero and the row of the stop: no row fell due in between (on a loaded machine the
    // stop may come so early that its time prints as zero).
    const auto front = Rows(t.Read("frntfile.csv"));
    EXPECT_EQ(front.size(), 2u);
  }
}

// A write that the signal interrupts (a sheet that is a FIFO with a slow reader) is resumed: the
// stop is a stop, not a result-file fault.
TEST(SheetSafety, SignalDuringABlockedWriteStillEndsAsAStop) {
  Trial t;
  t.params.EndTime = "100000";
  t.params.WriteOutPeriod = "0.01";  // many small front rows, soon more than a pipe holds
  ASSERT_EQ(mkfifo((t.dir / "front.fifo").c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = open((t.dir / "front.fifo").c_str(), O_RDONLY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the writer blocks meanwhile
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) received.append(buf, n);
    close(fd);
  });
  TempDir capture;
  const Child child = Spawn(t.Args({"--front-file", "front.fifo"}), t.dir.path(), capture.path());
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  kill(child.pid, SIGINT);
  const Result r = Wait(child);
  reader.join();
  EXPECT_EQ(r.code, 130) << r.err;
  EXPECT_GT(received.size(), 60000u);  // about what a pipe holds: the writer had to wait
  EXPECT_EQ(received.substr(received.size() - 2), "\r\n");
}

// A full disk, injected as a file-size limit on the command with SIGXFSZ as the system leaves it
// (a quota, a scheduler's limit): the command is not ended by the signal but meets the limit as a
// full disk. Before the first step it leaves an earlier sheet as it was; during the run the sheet
// that can still be written ends with a note, and the sheet that met the limit is cut back to its
// last whole block and takes the note too, or, where the note does not fit, ends inside a record
// so that no reader takes it for a whole result.
TEST(SheetSafety, FileSizeLimitIsMetAsAFullDisk) {
  // The blocks of the output sheet as a run without a limit writes them: the limits are set at
  // their boundaries.
  Trial reference;
  reference.params.EndTime = "3";
  reference.params.WriteOutPeriod = "0.2";
  ASSERT_EQ(reference.Run().code, 0);
  const std::string full = reference.Read("outfile.csv");
  std::vector<std::size_t> blockStarts;
  for (std::size_t at = full.find("\"Time = "); at != std::string::npos;
       at = full.find("\"Time = ", at + 1)) {
    blockStarts.push_back(at);
  }
  ASSERT_GT(blockStarts.size(), 6u);
  const std::size_t fifthBlock = blockStarts[5];
  const std::size_t headerEnd = full.find("\r\n") + 2;  // the first record holds the date-time

  enum Ending { kEarlierKept, kNoteAfterWholeBlocks, kCutInsideTheNote, kCutInsideARecord };
  struct Case {
    const char* name;
    rlim_t limit;
    Ending ending;
  } cases[] = {
      {"while the first header is written", 100, kEarlierKept},
      {"in the middle of a block, room for the note", fifthBlock + 400, kNoteAfterWholeBlocks},
      {"in the middle of the run", 6000, kNoteAfterWholeBlocks},
      {"in the middle of a block, no room for the note", fifthBlock + 10, kCutInsideTheNote},
      {"at the end of a block", fifthBlock, kCutInsideARecord},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Trial t;
    t.params.EndTime = "3";
    t.params.WriteOutPeriod = "0.2";
    const std::string earlier(10000, '~');
    WriteFile(t.dir / "outfile.csv", earlier);
    TempDir capture;
    const rlim_t limit = c.limit;
    const Child child = Spawn(t.Args(), t.dir.path(), capture.path(), [limit] {
      signal(SIGXFSZ, SIG_DFL);  // as a shell starts a command, whatever the test process has
      rlimit small{limit, limit};
      setrlimit(RLIMIT_FSIZE, &small);
    });
    const Result r = Wait(child);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(t.SideFiles().empty());
    const std::string outSheet = (t.dir / "outfile.csv").string();
    if (c.ending == kEarlierKept) {
      EXPECT_EQ(t.Read("outfile.csv"), earlier);
      EXPECT_FALSE(fs::exists(t.dir / "frntfile.csv"));
      EXPECT_EQ(r.err, "dorv-batch: Cannot write " + outSheet + ": File too large\n");
      continue;
    }
    EXPECT_EQ(r.err,
              "dorv-batch: Could not write the result file " + outSheet + ": File too large\n");
    const std::string front = t.Read("frntfile.csv");
    const std::string note = CrLfLines(front).back();
    EXPECT_EQ(note.rfind("\"Run stopped at ", 0), 0u) << note;
    const std::string noteEnd = ": Could not write the result file " + outSheet +
                                ": File too large.  The results end here.\"";
    ASSERT_TRUE(note.ends_with(noteEnd)) << note;
    const std::string noteLine = note + "\r\n";
    EXPECT_TRUE(front.ends_with(noteLine));

    const std::string out = t.Read("outfile.csv");
    ASSERT_LE(out.size(), limit);
    dorv::OutputSheet sheet;
    const std::string fault = dorv::ParseOutputSheet(out, outSheet, sheet);
    if (c.ending == kNoteAfterWholeBlocks) {
      // Whole blocks as the run wrote them, then the note.
      ASSERT_EQ(fault, "");
      EXPECT_EQ(sheet.note, note.substr(1, note.size() - 2));
      const std::size_t blocks = out.size() - noteLine.size();
      EXPECT_TRUE(out.ends_with(noteLine));
      EXPECT_NE(std::find(blockStarts.begin(), blockStarts.end(), blocks), blockStarts.end());
      EXPECT_EQ(out.substr(headerEnd, blocks - headerEnd),
                full.substr(headerEnd, blocks - headerEnd));
    } else if (c.ending == kCutInsideTheNote) {
      EXPECT_EQ(out.size(), limit);
      EXPECT_EQ(out.substr(headerEnd, fifthBlock - headerEnd),
                full.substr(headerEnd, fifthBlock - headerEnd));
      EXPECT_EQ(out.substr(fifthBlock), noteLine.substr(0, limit - fifthBlock));
      EXPECT_NE(fault.find("the sheet ends inside a record: it is incomplete"), std::string::npos)
          << fault;
    } else {
      // The last block without the line end of its closing record.
      EXPECT_EQ(out.size(), fifthBlock - 1);
      EXPECT_EQ(out.substr(headerEnd), full.substr(headerEnd, fifthBlock - 1 - headerEnd));
      EXPECT_NE(fault.find("it is incomplete"), std::string::npos) << fault;
    }
  }
}

// What a parameter file that is not one tells the user, and that it is not read whole.
TEST(SheetSafety, ParameterFileThatIsNoFileOrTooLargeIsRefusedClearly) {
  TempDir dir;
  fs::create_directory(dir / "folder.prm");
  ASSERT_EQ(mkfifo((dir / "fifo.prm").c_str(), 0600), 0);
  {
    std::ofstream big(dir / "big.prm", std::ios::binary);
    big.seekp((2 << 20) - 1);
    big.put('x');
  }
  const struct {
    const char* name;
    const char* message;
  } cases[] = {{"folder.prm", "it is a folder, not a file"},
               {"fifo.prm", "it is not a regular file"},
               {"missing.prm", "no such file"},
               {"big.prm", "is larger than 1 MiB"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunBatchExe({"--param", (dir / c.name).string()}, dir.path());
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

}  // namespace
