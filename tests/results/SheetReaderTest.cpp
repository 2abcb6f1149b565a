// The sheets read back: what a run wrote comes back value for value as printed; sheets that are
// not ours or are cut short are refused with the line; a single block, a closing note and values
// that are not numbers are kept for the figures to deal with.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formats/NumberFormat.h"
#include "formats/Numbers.h"
#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "results/ResultSheets.h"
#include "results/SampleRuns.h"
#include "results/SheetReader.h"

namespace {

using dorv::FormatPattern;
using dorv::FrontSheet;
using dorv::OutputSheet;
using dorvtest::ReadFile;
using dorvtest::SampleRun;

// A value as the sheet printed it, read back.
double Printed(double v, const char* pattern) {
  // Rounds through the text, so the tests can compare with EXPECT_EQ: 1/3 under "#0.000" becomes
  // 0.333, the same double the reader gets from the sheet. The result is dereferenced unchecked,
  // so the pattern must give text that parses as a number.
  return *dorv::ParseNumber(FormatPattern(v, pattern));
}

// One run serves all tests of this suite. They cut and edit copies of the bytes in memory and must
// not change the files, or later tests would read the altered sheets.
class SheetReader : public dorvtest::SampleRunSuite {
 protected:
  static std::string OutBytes() { return ReadFile(run_->OutSheet()); }
  static std::string FrontBytes() { return ReadFile(run_->FrontSheet()); }
};

TEST_F(SheetReader, GoodSheetsReadBackAsPrinted) {
  OutputSheet out;
  ASSERT_EQ(dorv::ReadOutputSheet(run_->OutSheet().string(), out), "");
  EXPECT_EQ(out.header.title, "DORV.  Output Sheet");
  EXPECT_EQ(out.header.rheology, "Herschel-Buckley");
  EXPECT_EQ(out.header.XTail, 0);
  EXPECT_EQ(out.header.InitLen, 100);
  EXPECT_EQ(out.header.Dmax, 10);
  EXPECT_EQ(out.header.TauY, 10);
  EXPECT_EQ(out.header.NMax, 21);
  EXPECT_EQ(out.header.delt, 0.01);
  EXPECT_EQ(out.header.EndTime, 0.5);
  EXPECT_EQ(out.note, "");
  // Time zero, four blocks between, the end (written twice when the last step wrote it too).
  ASSERT_GE(out.blocks.size(), 6u);
  EXPECT_EQ(out.blocks.front().time, 0);
  EXPECT_EQ(out.blocks.back().time, Printed(run_->ms.TotalTime, "#0.000"));
  const dorv::ProfileBlock& last = out.blocks.back();
  // Stops the test if the block is short, since the loop below indexes all 21 nodes. The sheet's
  // vectors count from 0 and the model's arrays from 1, hence i - 1.
  ASSERT_EQ(last.x.size(), 21u);
  for (int i = 1; i <= 21; ++i) {
    EXPECT_EQ(last.x[i - 1], Printed(run_->ms.XNode[i], "#0.000"));
    EXPECT_EQ(last.depth[i - 1], Printed(run_->ms.DNode[i], "#0.00000000"));
    EXPECT_EQ(last.velocity[i - 1], Printed(run_->ms.Uavg[i], "#0.00000000"));
  }

  FrontSheet front;
  ASSERT_EQ(dorv::ReadFrontSheet(run_->FrontSheet().string(), front), "");
  EXPECT_EQ(front.header.title, "DORV.  Front Tracking Sheet");
  EXPECT_EQ(front.header.NMax, 21);
  ASSERT_GT(front.time.size(), 20u);
  EXPECT_EQ(front.time.front(), 0);
  EXPECT_EQ(front.location.front(), 100);
  // The run's own result gives the last front position, so this ties the sheet's final row to what
  // the run reported and not just to the model state.
  EXPECT_EQ(front.location.back(), Printed(run_->result.frontLocation, "#0.0000"));
  EXPECT_EQ(front.velocity.back(), Printed(run_->result.frontVelocity, "#0.0000"));
}

// What the writer puts in the header comes back from the reader, every value under its own name
// (each a different number), for each rheology.
TEST(SheetHeaderReadBack, EveryValueOfTheHeaderComesBackUnderItsName) {
  dorv::ModelState ms;
  ms.XTail = -12.5;
  ms.InitLen = 100.25;
  ms.Dmax = 5.5;
  ms.GammaR = 1.75;
  ms.HBExp = 0.625;
  ms.TauY = 37;
  ms.RhoMud = 1550;
  ms.ArtVisc = 0.005;
  ms.NMax = 3;
  ms.delt = 0.04;
  ms.EndTime = 12;
  for (dorv::Array1* a : {&ms.XNode, &ms.DNode, &ms.Uavg}) a->Create(3);
  // Gives nodes at -12.5, 37.625 and 87.75, the last being the tail plus the initial length of
  // 100.25. All fit the three decimals of a profile block, so they come back exactly.
  for (int i = 1; i <= 3; ++i) ms.XNode[i] = -12.5 + 50.125 * (i - 1);
  for (const dorv::Rheology rheology :
       {dorv::Rheology::HerschelBulkley, dorv::Rheology::Bilinear}) {
    const char* name = dorv::RheologyOf(rheology).sheetName;
    SCOPED_TRACE(name);
    dorvtest::TempDir dir;
    {
      // The inner scope destroys the sheets before the files are read, so the reader meets them as
      // a finished run leaves them.
      dorv::ResultSheets sheets(dir.path().string(), "outfile.csv", "frntfile.csv");
      ASSERT_EQ(sheets.Open(ms, rheology), "");
      sheets.Commit();
      sheets.FrontRow(ms);
      sheets.Profile(ms);
      sheets.Close();
      ASSERT_EQ(sheets.Fault(), "");
    }
    OutputSheet out;
    FrontSheet front;
    ASSERT_EQ(dorv::ReadOutputSheet((dir / "outfile.csv").string(), out), "");
    ASSERT_EQ(dorv::ReadFrontSheet((dir / "frntfile.csv").string(), front), "");
    // Both sheets carry the same header, so one set of expectations covers the two.
    for (const dorv::SheetHeader* h : {&out.header, &front.header}) {
      EXPECT_EQ(h->rheology, name);
      EXPECT_EQ(h->XTail, -12.5);
      EXPECT_EQ(h->InitLen, 100.25);
      EXPECT_EQ(h->Dmax, 5.5);
      EXPECT_EQ(h->GammaR, 1.75);
      EXPECT_EQ(h->HBExp, 0.625);
      EXPECT_EQ(h->TauY, 37);
      EXPECT_EQ(h->RhoMud, 1550);
      EXPECT_EQ(h->ArtVisc, 0.005);
      EXPECT_EQ(h->NMax, 3);
      EXPECT_EQ(h->delt, 0.04);
      EXPECT_EQ(h->EndTime, 12);
    }
    ASSERT_EQ(out.blocks.size(), 1u);
    EXPECT_EQ(out.blocks[0].x, (std::vector<double>{-12.5, 37.625, 87.75}));
    // The front sheet holds one row for the one FrontRow() call, located at the last node.
    EXPECT_EQ(front.location, (std::vector<double>{87.75}));
  }
}

TEST_F(SheetReader, SheetCutShortIsRefusedWithItsLine) {
  const std::string bytes = OutBytes();
  // The second block's title is record 33: eight header records, then 24 of the first block.
  const std::size_t secondBlock = bytes.find("\"Time = ", bytes.find("\"Time = ") + 1);
  ASSERT_NE(secondBlock, std::string::npos);
  // Each offset lies just past a CR LF, so a cut there ends on a whole record. Record 33 is the
  // block's title, 34 its column titles and 35 the first node, which gives the line numbers
  // expected below.
  const std::size_t titles = bytes.find("\r\n", secondBlock) + 2;
  const std::size_t node1 = bytes.find("\r\n", titles) + 2;
  const std::size_t node2 = bytes.find("\r\n", node1) + 2;
  struct Case {
    const char* what;
    std::size_t cut;
    const char* expected;
  } cases[] = {
      {"inside a node record", node1 + 5, "outfile, line 35: the sheet ends inside a record"},
      {"after a whole node record", node2,
       "outfile: the sheet ends after line 35, inside the profile block at 0.1 min"},
      {"after the column titles", node1,
       "outfile: the sheet ends after line 34, inside the profile block at 0.1 min"},
      {"after the block's title", titles,
       "outfile: the sheet ends after line 33, inside the profile block at 0.1 min"},
  };
  for (const Case& c : cases) {
    OutputSheet sheet;
    const std::string fault = dorv::ParseOutputSheet(bytes.substr(0, c.cut), "outfile", sheet);
    // rfind with position 0 tests whether the message starts with the expected text. The rest of
    // the message is free except for the word checked next.
    EXPECT_EQ(fault.rfind(c.expected, 0), 0u) << c.what << ": " << fault;
    EXPECT_NE(fault.find("incomplete"), std::string::npos) << c.what << ": " << fault;
  }

  const std::string front = FrontBytes();
  FrontSheet sheet;
  // Takes off the final CR LF and two characters before it, so the last record is left unfinished.
  const std::string fault =
      dorv::ParseFrontSheet(front.substr(0, front.size() - 4), "frntfile", sheet);
  EXPECT_NE(fault.find("ends inside a record: it is incomplete"), std::string::npos) << fault;
}

TEST_F(SheetReader, WhatIsNotOneOfOurSheetsIsRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* expected;
  } cases[] = {
      {"empty", "", "x, line 0: not a DORV output sheet"},
      {"another program's table", "a,b,c\r\n1,2,3\r\n", "x, line 1: not a DORV output sheet"},
      {"the front sheet", FrontBytes(),
       "x, line 1: this is the front-tracking sheet, not the output sheet"},
      {"a header without the node count",
       "\"DORV.  Output Sheet\",#2026-01-01#\r\n\"a\",\"b\",\"c\"\r\n0,100,10\r\n"
       "\"a\",\"b\",\"c\",\"d\",\"e\"\r\n\"Herschel-Buckley\",5,1,10,1600\r\n"
       "\"a\",\"b\",\"c\",\"d\"\r\n0.005,\"many\",0.01,1\r\n\r\n",
       "x, line 7: the header is not that of a DORV sheet"},
      {"a header and no block", OutBytes().substr(0, OutBytes().find("\"Time = ")),
       "x: the sheet holds no profile block"},
  };
  for (const Case& c : cases) {
    OutputSheet sheet;
    const std::string fault = dorv::ParseOutputSheet(c.bytes, "x", sheet);
    EXPECT_EQ(fault.rfind(c.expected, 0), 0u) << c.what << ": " << fault;
  }
  FrontSheet front;
  EXPECT_EQ(dorv::ParseFrontSheet(OutBytes(), "y", front),
            "y, line 1: this is the output sheet, not the front-tracking sheet");
  OutputSheet none;
  EXPECT_EQ(dorv::ReadOutputSheet((run_->dir / "none.csv").string(), none),
            (run_->dir / "none.csv").string() + ": cannot be read");
}

TEST_F(SheetReader, SingleBlockAndValuesThatAreNotNumbersAreKept) {
  const std::string bytes = OutBytes();
  const std::size_t secondBlock = bytes.find("\"Time = ", bytes.find("\"Time = ") + 1);
  OutputSheet single;
  // The cut falls just before the second block's title, so the first block is whole, with its
  // blank record. One complete block is enough for a valid sheet.
  ASSERT_EQ(dorv::ParseOutputSheet(bytes.substr(0, secondBlock), "x", single), "");
  ASSERT_EQ(single.blocks.size(), 1u);
  EXPECT_EQ(single.blocks[0].time, 0);

  // Node 5 of the first block as a run that went wrong prints it.
  std::string bad = bytes;
  // The 21 nodes start 5 m apart over 100 m, so node 5 is at 20 m. The opening quote in the search
  // text keeps it from matching the end of a longer number, and the first match lies in the first
  // block.
  const std::size_t node5 = bad.find("\"20.000\",");
  ASSERT_NE(node5, std::string::npos);
  const std::size_t end = bad.find("\r\n", node5);
  // Replaces the record up to its CR LF, which stays, so the block keeps its number of records and
  // only the two values differ.
  bad.replace(node5, end - node5, "\"20.000\",\"NaN\",\"-Infinity\"");
  OutputSheet sheet;
  ASSERT_EQ(dorv::ParseOutputSheet(bad, "x", sheet), "");
  EXPECT_EQ(sheet.blocks[0].x[4], 20);
  // NaN is not equal even to itself, so it needs std::isnan, while the infinity can be compared
  // directly, sign included.
  EXPECT_TRUE(std::isnan(sheet.blocks[0].depth[4]));
  EXPECT_EQ(sheet.blocks[0].velocity[4], -INFINITY);
}

TEST(SheetReaderNote, UnsoundRunsClosingNoteIsReadFromBothSheets) {
  SampleRun run;
  dorvtest::MakeRun(run, dorvtest::ThinningMud(), dorvtest::kThinningBed);
  ASSERT_EQ(run.result.outcome, dorv::RunOutcome::Unsound);
  OutputSheet out;
  FrontSheet front;
  ASSERT_EQ(dorv::ReadOutputSheet(run.OutSheet().string(), out), "");
  ASSERT_EQ(dorv::ReadFrontSheet(run.FrontSheet().string(), front), "");
  // The message the run returned to its caller and the note in each sheet must be the same text,
  // so neither can be reworded alone.
  EXPECT_EQ(out.note, run.result.message);
  EXPECT_EQ(front.note, run.result.message);
  EXPECT_GE(out.blocks.size(), 2u);

  // A record after the note is not a sheet this program wrote.
  std::string after = ReadFile(run.FrontSheet());
  // The added row is well formed and would be accepted anywhere before the note. Its place alone
  // makes the sheet invalid.
  after += "\"1.0000\",\"2.0000\",\"3.0000\"\r\n";
  EXPECT_NE(dorv::ParseFrontSheet(after, "f", front).find("a front row follows the closing note"),
            std::string::npos);
}

// Closing records that describe a run (its scheme, a flow beyond the bed) are remarks, not the
// note of a stop; an implicit run beyond its bed that went unsound has all three.
TEST(SheetReaderNote, OnlyAStopNoteIsReadAsOne) {
  SampleRun run;
  // The bed ends at 150 m and the deposit's front starts at 100 m, so within the 2 minutes the
  // flow passes the end of the bed. With the implicit scheme chosen below, that gives the two
  // remarks.
  dorvtest::Request request =
      dorvtest::SampleRequest(run.dir, "2\r\n-200 10\r\n150 -7.5\r\n", dorvtest::SampleInputs());
  request.inputs.EndTime = "2";
  request.inputs.WriteOutPeriod = "0.5";
  request.options.scheme = dorv::SchemeVariant::Implicit;
  dorv::QuietHost host;
  run.result = dorvtest::RunCase(request, host, run.ms);
  // If the flow stayed on the bed there would be one remark fewer, and the counts below would fail
  // for a reason unrelated to the reader.
  ASSERT_TRUE(run.result.beyondBed);
  for (const bool output : {true, false}) {
    OutputSheet out;
    FrontSheet front;
    // Each round fills one of the two sheets and leaves the other empty, so the later choices must
    // test the same flag.
    const std::string fault = output ? dorv::ReadOutputSheet(run.OutSheet().string(), out)
                                     : dorv::ReadFrontSheet(run.FrontSheet().string(), front);
    ASSERT_EQ(fault, "");
    const std::vector<std::string>& remarks = output ? out.remarks : front.remarks;
    EXPECT_EQ(output ? out.note : front.note, "");
    // Checked before indexing. The order is fixed as well: the scheme first, then the bed, of
    // which only the start is compared.
    ASSERT_EQ(remarks.size(), 2u);
    EXPECT_EQ(remarks[0], dorv::SchemeNote(dorv::SchemeVariant::Implicit));
    EXPECT_EQ(remarks[1].rfind(dorv::kBeyondBedNoteStart, 0), 0u) << remarks[1];
  }
}

}  // namespace
