/*
 * Checks the two CSV sheets that ResultSheets writes for a run by writing them into a temporary
 * folder and comparing the bytes on disk. A test adjusts the fixture's model state or names, then
 * calls its Open(), which builds a new ResultSheets from them, then the record writers and
 * Close(). A sheet's first record holds the time of opening, so it is split off before the rest is
 * compared. Other tests provoke refused names, missing folders and failing writes, and check what
 * is left on disk and which fault is kept.
 */
#include "results/ResultSheets.h"

#include <unistd.h>

#include <signal.h>
#include <sys/resource.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "formats/FileOps.h"

#include "support/TempDir.h"

namespace dorv {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::string s;
  EXPECT_TRUE(ReadWholeFile(p.string(), s)) << p;
  return s;
}

void Spit(const fs::path& p, const std::string& bytes) {
  // Binary mode keeps CR LF as given, and the temporary stream closes at the end of the statement,
  // before the test goes on.
  std::ofstream(p, std::ios::binary) << bytes;
}

// A three-node deposit from 0 m to 100 m and the inputs of a typical run.
class ResultFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.valid());
    ms_.XTail = 0;
    ms_.InitLen = 100;
    ms_.Dmax = 5;
    ms_.GammaR = 1;
    ms_.HBExp = 0.5;
    ms_.TauY = 100;
    ms_.RhoMud = 1500;
    ms_.ArtVisc = 0.005;
    ms_.NMax = 3;
    ms_.delt = 0.1;
    ms_.EndTime = 10;
    // The arrays are created with NMax entries and indexed from 1 to 3. DNode and Uavg are not
    // filled here, and the time-zero test relies on them reading as 0.
    for (Array1* a : {&ms_.XNode, &ms_.DNode, &ms_.Uavg}) a->Create(3);
    ms_.XNode[1] = 0;
    ms_.XNode[2] = 50;
    ms_.XNode[3] = 100;
    outPath_ = dir_.string();
  }
  void TearDown() override {
    // A test that has closed its sheets closes them a second time here, so Close() has to bear
    // being repeated; sheets_ is empty if none were built.
    if (sheets_) sheets_->Close();
  }

  // Fresh sheets of the fixture's names, opened.
  std::string Open() {
    // The names are taken at this point, so a test has to change them before calling this. An
    // empty return means success.
    sheets_.reset();
    sheets_.emplace(outPath_, outFile_, frontFile_);
    return sheets_->Open(ms_, rheology_);
  }
  // Each is true while the sheets have no fault. Closing commits first, as a run that took its
  // first step does.
  bool Close() {
    sheets_->Commit();
    sheets_->Close();
    return sheets_->Fault().empty();
  }
  bool FrontRow() {
    // sheets_ is dereferenced unchecked, so it must have been built first. A fault stays once
    // kept, so false may stem from an earlier record or from the other sheet.
    sheets_->FrontRow(ms_);
    return sheets_->Fault().empty();
  }
  bool Profile() {
    sheets_->Profile(ms_);
    return sheets_->Fault().empty();
  }
  bool Note(const std::string& text) {
    sheets_->Note(text);
    return sheets_->Fault().empty();
  }
  bool IsOpen() const { return sheets_ && sheets_->IsOpen(); }

  dorvtest::TempDir tmp_;
  // Has to stay below tmp_: members are initialised in the order of declaration, and this one
  // reads the path of tmp_.
  const fs::path dir_ = tmp_.path();
  ModelState ms_;
  Rheology rheology_ = Rheology::HerschelBulkley;
  std::string outPath_, outFile_ = "outfile.csv", frontFile_ = "frntfile.csv";
  std::optional<ResultSheets> sheets_;
};

// Records 2 to 8 of both sheets for the fixture's inputs.
std::string HeaderBody(bool hb) {
  std::string s =
      "\"Tail Position\",\"Initial Length(m)\",\"Initial Maximum Depth(m)\"\r\n"
      "0,100,5\r\n";
  s +=
      hb ? "\"Rheology\",\"Gamma_r (1/s)\",\"N\",\"Yield Strength(Pa)\",\"Mud Density(kg/m^3)\"\r\n"
           "\"Herschel-Buckley\",1,0.5,100,1500\r\n"
         : "\"Rheology\",\"Gamma_r (1/s)\",\"Ratio of Strain Rates\","
           "\"Apparent Yield Strength(Pa)\",\"Mud Density(kg/m^3)\"\r\n"
           "\"Bilinear\",1,0.5,100,1500\r\n";
  s += "\"Artificial Viscosity\",\"Nodes\",\"Time Step (s)\",\"End Time (min)\"\r\n"
       "0.005,3,0.1,10\r\n"
       "\r\n";
  return s;
}

const char kFrontColumns[] = "\"Time (min)\",\"Front Location (m)\",\"Front Velocity (m/s)\"\r\n";
// The local date-time of opening: a date, and the time unless it is exactly midnight.
const std::string kDateTime = "#\\d{4}-\\d\\d-\\d\\d( \\d\\d:\\d\\d:\\d\\d)?#";

// Splits off the first line (CR LF included) of `s`.
std::string FirstLine(std::string& s) {
  const std::size_t end = s.find("\r\n");
  // Without a CR LF the whole text is the line and `s` is left empty. Otherwise, for the five
  // characters a, CR, LF, b, c, `end` is 1, the first three are returned and bc stays in `s`.
  if (end == std::string::npos) return std::exchange(s, std::string());
  std::string line = s.substr(0, end + 2);
  s.erase(0, end + 2);
  return line;
}

TEST_F(ResultFilesTest, WritesBothHeadersByteForByteForEachRheology) {
  for (bool hb : {true, false}) {
    SCOPED_TRACE(hb ? "Herschel-Bulkley" : "Bilinear");
    rheology_ = hb ? Rheology::HerschelBulkley : Rheology::Bilinear;
    ASSERT_EQ(Open(), "");
    EXPECT_EQ(sheets_->OutName(), (dir_ / "outfile.csv").string());
    EXPECT_EQ(sheets_->FrontName(), (dir_ / "frntfile.csv").string());
    ASSERT_TRUE(IsOpen());
    ASSERT_TRUE(Close());
    EXPECT_FALSE(IsOpen());

    std::string out = Slurp(dir_ / "outfile.csv");
    std::string line = FirstLine(out);
    EXPECT_TRUE(
        std::regex_match(line, std::regex("\"DORV\\.  Output Sheet\"," + kDateTime + "\r\n")))
        << line;
    EXPECT_EQ(out, HeaderBody(hb));

    std::string front = Slurp(dir_ / "frntfile.csv");
    line = FirstLine(front);
    EXPECT_TRUE(std::regex_match(
        line, std::regex("\"DORV\\.  Front Tracking Sheet\"," + kDateTime + "\r\n")))
        << line;
    EXPECT_EQ(front, HeaderBody(hb) + kFrontColumns);
  }
}

TEST_F(ResultFilesTest, HeaderShowsMembersInGeneralForm) {
  ms_.XTail = 1e3;
  // As a double this sum is 0.30000000000000004, and the header has to show 0.3. Likewise 1e3
  // comes out as 1000, 1.5e20 as 1.5E+20 and -0.0 without its sign.
  ms_.InitLen = 0.1 + 0.2;
  ms_.Dmax = 1.5e20;
  ms_.TauY = -0.0;
  ms_.NMax = 32767;
  ASSERT_EQ(Open(), "");
  ASSERT_TRUE(Close());
  const std::string out = Slurp(dir_ / "outfile.csv");
  EXPECT_NE(out.find("\r\n1000,0.3,1.5E+20\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\n\"Herschel-Buckley\",1,0.5,0,1500\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\r\n0.005,32767,0.1,10\r\n"), std::string::npos) << out;
}

TEST_F(ResultFilesTest, TimeZeroRecordsFollowTheHeaders) {
  ASSERT_EQ(Open(), "");
  ASSERT_TRUE(FrontRow());
  ASSERT_TRUE(Profile());
  ASSERT_TRUE(Close());

  std::string front = Slurp(dir_ / "frntfile.csv");
  FirstLine(front);
  EXPECT_EQ(front, HeaderBody(true) + kFrontColumns + "\"0.0000\",\"100.0000\",\"0.0000\"\r\n");

  std::string out = Slurp(dir_ / "outfile.csv");
  FirstLine(out);
  EXPECT_EQ(out, HeaderBody(true) +
                     "\"Time = 0.000min\"\r\n"
                     "\"Location(m)\",\"Depth (m)\",\"Average Velocity (m/s)\"\r\n"
                     "\"0.000\",\"0.00000000\",\"0.00000000\"\r\n"
                     "\"50.000\",\"0.00000000\",\"0.00000000\"\r\n"
                     "\"100.000\",\"0.00000000\",\"0.00000000\"\r\n"
                     "\r\n");
}

TEST_F(ResultFilesTest, LaterRecordsAppendInOrderAndEndWithTheClosingNote) {
  ASSERT_EQ(Open(), "");
  // The header sizes are read from disk while the sheets are open, so the headers must be in the
  // named files once Commit() returns. Close() commits again later.
  sheets_->Commit();
  const std::size_t outHeader = Slurp(dir_ / "outfile.csv").size();
  const std::size_t frontHeader = Slurp(dir_ / "frntfile.csv").size();
  ms_.TotalTime = 2.5;
  // Rounding shows here: 50.0004 becomes 50.000 with three decimals, and the depth 4.123456789
  // becomes 4.12345679 with eight.
  ms_.XNode[2] = 50.0004;
  ms_.XNode[3] = 1234567.25;
  ms_.DNode[2] = 4.123456789;
  ms_.Uavg[2] = 0.5;
  ms_.Uavg[3] = -0.25;
  ASSERT_TRUE(FrontRow());
  ASSERT_TRUE(Profile());
  ms_.TotalTime = 3;
  ASSERT_TRUE(FrontRow());
  ASSERT_TRUE(Note("Run stopped: unsound"));
  ASSERT_TRUE(Close());

  EXPECT_EQ(Slurp(dir_ / "frntfile.csv").substr(frontHeader),
            "\"2.5000\",\"1234567.2500\",\"-0.2500\"\r\n"
            "\"3.0000\",\"1234567.2500\",\"-0.2500\"\r\n"
            "\"Run stopped: unsound\"\r\n");
  EXPECT_EQ(Slurp(dir_ / "outfile.csv").substr(outHeader),
            "\"Time = 2.500min\"\r\n"
            "\"Location(m)\",\"Depth (m)\",\"Average Velocity (m/s)\"\r\n"
            "\"0.000\",\"0.00000000\",\"0.00000000\"\r\n"
            "\"50.000\",\"4.12345679\",\"0.50000000\"\r\n"
            "\"1234567.250\",\"0.00000000\",\"-0.25000000\"\r\n"
            "\r\n"
            "\"Run stopped: unsound\"\r\n");
}

TEST_F(ResultFilesTest, OverwritesEarlierSheetsOfTheSameNames) {
  // Far longer than the new sheets, so a file overwritten without being cut would show leftover
  // bytes at its end.
  Spit(dir_ / "outfile.csv", std::string(10000, '~'));
  Spit(dir_ / "frntfile.csv", std::string(10000, '~'));
  ASSERT_EQ(Open(), "");
  ASSERT_TRUE(Close());
  std::string out = Slurp(dir_ / "outfile.csv");
  std::string front = Slurp(dir_ / "frntfile.csv");
  FirstLine(out);
  FirstLine(front);
  EXPECT_EQ(out, HeaderBody(true));
  EXPECT_EQ(front, HeaderBody(true) + kFrontColumns);
}

TEST_F(ResultFilesTest, RefusesOneFileForBothSheetsAndTouchesIt) {
  // The folder has to exist for sub/../same.csv to lead to same.csv. The cases spell one path
  // differently, so comparing the names as text would not do.
  fs::create_directory(dir_ / "sub");
  const struct {
    const char* out;
    const char* front;
  } cases[] = {
      {"same.csv", "same.csv"}, {"same.csv", "./same.csv"}, {"same.csv", "sub/../same.csv"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " / " + c.front);
    Spit(dir_ / "same.csv", "earlier results\r\n");
    outFile_ = c.out;
    frontFile_ = c.front;
    EXPECT_EQ(Open(), "The output file and the front tracking file must have different names!");
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Slurp(dir_ / "same.csv"), "earlier results\r\n");
  }
}

TEST_F(ResultFilesTest, RefusesTwoNamesOfOneFile) {
  Spit(dir_ / "outfile.csv", "earlier results\r\n");
  // The two paths differ however they are normalised, yet they lead to one file, so only the
  // identity of the file on disk can give it away.
  fs::create_hard_link(dir_ / "outfile.csv", dir_ / "frntfile.csv");
  EXPECT_EQ(Open(), "The output file and the front tracking file must have different names!");
  EXPECT_EQ(Slurp(dir_ / "outfile.csv"), "earlier results\r\n");
}

TEST_F(ResultFilesTest, MissingFolderIsReportedAndCreatesNothing) {
  outPath_ = (dir_ / "nowhere").string();
  const std::string msg = Open();
  EXPECT_NE(msg.find((dir_ / "nowhere" / "outfile.csv").string()), std::string::npos) << msg;
  EXPECT_NE(msg.find("No such file or directory"), std::string::npos) << msg;
  EXPECT_FALSE(IsOpen());
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
}

TEST_F(ResultFilesTest, UncreatableFrontSheetLeavesTheOutputSheetAsItWas) {
  // A folder in the way of the front sheet, or a front name in a missing folder.
  fs::create_directory(dir_ / "taken.csv");
  for (const char* front : {"taken.csv", "missing/frntfile.csv"}) {
    SCOPED_TRACE(front);
    frontFile_ = front;
    const std::string earlier = "\"DORV.  Output Sheet\",#2020-01-01#\r\nearlier results\r\n";
    // Written again in each pass, as the end of the loop removes the file. A failure at the front
    // sheet must cost none of these bytes.
    Spit(dir_ / "outfile.csv", earlier);
    const std::string msg = Open();
    EXPECT_NE(msg.find((dir_ / front).string()), std::string::npos) << msg;
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(Slurp(dir_ / "outfile.csv"), earlier);

    // An output sheet that did not exist before is not left behind either.
    fs::remove(dir_ / "outfile.csv");
    EXPECT_NE(Open(), "");
    EXPECT_FALSE(fs::exists(dir_ / "outfile.csv"));
  }
}

TEST_F(ResultFilesTest, FullDiskIsReportedWhileTheHeaderIsWritten) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // Opening /dev/full succeeds and each write to it fails with ENOSPC, so Open() has to push the
  // header out of its buffer before it returns for the failure to show here.
  fs::create_symlink("/dev/full", dir_ / "outfile.csv");
  const std::string msg = Open();
  EXPECT_NE(msg.find("outfile.csv"), std::string::npos) << msg;
  EXPECT_NE(msg.find("No space left on device"), std::string::npos) << msg;
  EXPECT_FALSE(IsOpen());
  // The front sheet's trial file is not left behind.
  EXPECT_FALSE(fs::exists(dir_ / "frntfile.csv"));
}

// A sheet that stops taking bytes: the first failure is kept with that sheet's name, nothing more
// goes into that sheet, and the other sheet is still written.
TEST_F(ResultFilesTest, WriteFailureIsKeptWithItsSheetAndEndsWritingToIt) {
  ASSERT_EQ(Open(), "");
  sheets_->Commit();
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 700;  // the output sheet's header and about two blocks of three nodes
  // By default SIGXFSZ ends the process; ignored, it leaves the write to fail with EFBIG, which
  // the sheets can then report.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // Profile() turns false at the first fault and ends the loop; 20 only bounds it should no write
  // fail, and is checked below.
  int blocks = 0;
  while (blocks < 20 && Profile()) ++blocks;
  // The size after the failed block, part of which may have been written; the next Profile() must
  // not add to it.
  const std::size_t cut = Slurp(dir_ / "outfile.csv").size();
  EXPECT_FALSE(Profile());
  // Called on the sheets themselves, since the fixture's FrontRow() would return false for the
  // fault of the output sheet.
  sheets_->FrontRow(ms_);
  // Limit and handler belong to the whole process, so they are put back before the remaining
  // checks read files and report.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_LT(blocks, 20);
  EXPECT_EQ(sheets_->Fault(), "Could not write the result file " + (dir_ / "outfile.csv").string() +
                                  ": File too large");
  EXPECT_EQ(sheets_->FaultFile().path, (dir_ / "outfile.csv").string());
  EXPECT_EQ(sheets_->FaultFile().error, EFBIG);
  EXPECT_EQ(Slurp(dir_ / "outfile.csv").size(), cut);
  EXPECT_FALSE(Close());
  std::string front = Slurp(dir_ / "frntfile.csv");
  FirstLine(front);
  EXPECT_EQ(front, HeaderBody(true) + kFrontColumns + "\"0.0000\",\"100.0000\",\"0.0000\"\r\n");
}

// Beside its message a failure keeps its sheet and errno as data; a refusal of the names keeps
// the sheet it is of, or none where it is of both.
TEST_F(ResultFilesTest, FailuresKeepTheirSheetAndErrno) {
  fs::create_directory(dir_ / "taken.csv");
  const struct {
    const char* out;
    const char* front;
    // Files that no sheet may replace. The last case names one as the output sheet and is refused
    // by its path, as kept.prm is never created.
    std::vector<KeptFile> kept;
    // Relative to dir_, and empty where the refusal is of both names and so of no one sheet; a
    // refusal has no errno, hence its 0.
    std::string file;
    int error;
  } cases[] = {
      {"outfile.csv", "missing/frntfile.csv", {}, "missing/frntfile.csv", ENOENT},
      {"outfile.csv", "taken.csv", {}, "taken.csv", EISDIR},
      {"same.csv", "same.csv", {}, "", 0},
      {"kept.prm",
       "frntfile.csv",
       {{(dir_ / "kept.prm").string(), "parameter file"}},
       "kept.prm",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.out) + " / " + c.front);
    sheets_.reset();
    sheets_.emplace(outPath_, c.out, c.front, c.kept);
    EXPECT_NE(sheets_->Open(ms_, rheology_), "");
    EXPECT_EQ(sheets_->FaultFile().path, c.file.empty() ? "" : (dir_ / c.file).string());
    EXPECT_EQ(sheets_->FaultFile().error, c.error);
  }
  // Once opened again without a fault, none is kept.
  outFile_ = "outfile.csv";
  frontFile_ = "frntfile.csv";
  ASSERT_EQ(Open(), "");
  EXPECT_EQ(sheets_->FaultFile().path, "");
  EXPECT_EQ(sheets_->FaultFile().error, 0);
}

TEST_F(ResultFilesTest, WritersWithoutOpenSheetsReportFailure) {
  // Built but never opened: each writer has to keep a fault rather than write, and building alone
  // must not create a file.
  sheets_.emplace(outPath_, outFile_, frontFile_);
  EXPECT_FALSE(FrontRow());
  EXPECT_FALSE(Profile());
  EXPECT_FALSE(Note("note"));
  EXPECT_FALSE(Close());
  EXPECT_FALSE(fs::exists(dir_ / "outfile.csv"));
}

}  // namespace
}  // namespace dorv
