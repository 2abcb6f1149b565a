/*
 * Checks how the texts of the input boxes and the choice of rheology are saved to the parameter
 * file and loaded back. The fixture gives each test a temporary folder in which it writes raw
 * bytes, saves or loads, and compares. ParamFileBytes yields the exact layout, SaveParam writes it
 * and answers with an empty string or a message, and LoadParam overwrites items in an InputTexts
 * the caller has already filled and reports how many it read. Items that are not read keep the
 * caller's values, so the starting values matter: where they differ from the file's, an item left
 * unread shows up.
 */
#include "setup/ParamFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "formats/FileOps.h"

#include "support/TempDir.h"

namespace dorv {
namespace {

namespace fs = std::filesystem;

// The order is that of the items in the file, four to a record, with the boolean as the sixteenth
// item after txtrhoambient. Distinct() numbers its texts by this order and the tests expect v1 to
// v15 in it, so moving an entry breaks the expected bytes. txtOutFile and txtFrontFile are absent
// because the file does not keep them.
const Box kTexts[] = {
    Box::txtXTail,  Box::txtInitLen, Box::txtDmax,    Box::txtBedFile,        Box::txtGammaR,
    Box::txtHBExp,  Box::txtTauY,    Box::txtRhoMud,  Box::txtArtVisc,        Box::txtNodes,
    Box::txtDeltaT, Box::txtEndTime, Box::txtOutPath, Box::txtWriteOutPeriod, Box::txtrhoambient,
};

// The file of the design defaults, byte for byte.
const std::string kDefaultsFile =
    "\"0\",\"\",\"\",\"g:\\zopal\\slope\"\r\n"
    "\"\",\"1\",\"\",\"\"\r\n"
    "\"0.005\",\"21\",\"\",\"\"\r\n"
    "\"c:\\dorv\\data\",\"\",\"\",#TRUE#\r\n";

// No parameter file exists when a test body starts; a test that needs one writes it with WriteRaw
// or SaveParam.
class ParamFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so no test works in a folder that
    // could not be made.
    ASSERT_TRUE(tmp_.valid());
    path_ = (dir_ / kParamFileName).string();
  }
  // Binary mode keeps \r\n as given. The stream is a temporary, closed at the end of the
  // statement, so the bytes are on file before the next call reads them.
  void WriteRaw(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  std::string ReadRaw() const {
    std::string s;
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
    // void.
    EXPECT_TRUE(ReadWholeFile(path_, s));
    return s;
  }

  // Inputs unlike the defaults in every item, so that a box restored from the wrong item shows.
  static InputTexts Distinct() {
    InputTexts in;
    int k = 0;
    // The counter goes up before use: txtXTail gets "v1", txtBedFile "v4" and txtrhoambient "v15".
    for (Box b : kTexts) in.Text(b) = "v" + std::to_string(++k);
    in.rheology = Rheology::Bilinear;
    return in;
  }

  // Members are initialised in the order of declaration, so tmp_ has to stay above dir_, which
  // takes its path from it.
  dorvtest::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
  std::string path_;
};

// The layout is checked twice, once as the string ParamFileBytes builds and once as the bytes on
// disk, so a save that changed line ends on the way would show.
TEST_F(ParamFileTest, DefaultsFileByteForByte) {
  EXPECT_EQ(ParamFileBytes(InputTexts{}), kDefaultsFile);
  ASSERT_EQ(SaveParam(path_, InputTexts{}), "");
  EXPECT_EQ(ReadRaw(), kDefaultsFile);
}

TEST_F(ParamFileTest, RecordOrderAndBilinear) {
  const std::string expected =
      "\"v1\",\"v2\",\"v3\",\"v4\"\r\n\"v5\",\"v6\",\"v7\",\"v8\"\r\n"
      "\"v9\",\"v10\",\"v11\",\"v12\"\r\n\"v13\",\"v14\",\"v15\",#FALSE#\r\n";
  const InputTexts in = Distinct();
  EXPECT_EQ(ParamFileBytes(in), expected);
  // Record 4 holds the output folder, the writing interval and the ambient density.
  InputTexts named;
  named.OutPath = "P";
  named.WriteOutPeriod = "W";
  named.rhoambient = "R";
  const std::string bytes = ParamFileBytes(named);
  // The search starts at size - 3 to pass over the closing \r\n at size - 2. It therefore finds
  // the line end of record 3, and adding 2 gives the first byte of record 4.
  EXPECT_EQ(bytes.substr(bytes.rfind("\r\n", bytes.size() - 3) + 2),
            "\"P\",\"W\",\"R\",#TRUE#\r\n");
}

TEST_F(ParamFileTest, ResultFileNamesAreNotKept) {
  InputTexts in;
  in.OutFile = "mine.csv";
  in.FrontFile = "front.csv";
  EXPECT_EQ(ParamFileBytes(in), kDefaultsFile);
  ASSERT_EQ(SaveParam(path_, in), "");
  InputTexts back;
  // A name unlike the default tells "left alone" from "reset to the default": loading must change
  // neither this one nor the untouched FrontFile.
  back.OutFile = "kept.csv";
  LoadParam(path_, back);
  EXPECT_EQ(back.OutFile, "kept.csv");
  EXPECT_EQ(back.FrontFile, "frntfile.csv");
}

// The texts are ones that trimming, number parsing or splitting at commas would alter: "21.0" must
// not come back as "21", nor "1,5" as two items.
TEST_F(ParamFileTest, RoundTripKeepsTextsAsTyped) {
  InputTexts in;
  in.XTail = " -5 ";
  in.InitLen = "";
  in.Dmax = "1,5";
  in.BedFile = "C:\\beds\\one, two\\slope.txt";
  in.GammaR = "   ";
  in.HBExp = "2.5";
  in.TauY = "abc";
  in.RhoMud = ",";
  in.rhoambient = "1025 ";
  in.ArtVisc = "";
  in.Nodes = "21.0";
  in.DeltaT = ".0004284";
  in.EndTime = "\t60";
  in.OutPath = "/home/u/runs, old";
  // A quoted text spelled like the boolean stands in item 14; it must stay text and not be taken
  // for the rheology in item 16.
  in.WriteOutPeriod = "#TRUE#";
  in.rheology = Rheology::Bilinear;
  for (const bool hb : {false, true}) {
    SCOPED_TRACE(hb);
    in.rheology = hb ? Rheology::HerschelBulkley : Rheology::Bilinear;
    ASSERT_EQ(SaveParam(path_, in), "");
    InputTexts back = Distinct();
    // Starts from the opposite rheology, so a load that leaves the boolean unread fails in both
    // passes.
    back.rheology = hb ? Rheology::Bilinear : Rheology::HerschelBulkley;
    const LoadResult r = LoadParam(path_, back);
    EXPECT_TRUE(r.found);
    EXPECT_EQ(r.itemsRead, 16);
    EXPECT_EQ(r.problem, "");
    for (Box b : kTexts) EXPECT_EQ(back.Text(b), in.Text(b)) << BoxName(b);
    EXPECT_EQ(back.rheology == Rheology::HerschelBulkley, hb);
  }
}

// Quotes inside a text survive here because none of them is followed by a comma. TauY is the
// hardest case: a text that is nothing but one quote.
TEST_F(ParamFileTest, TextsHoldingQuotesMostlyComeBack) {
  InputTexts in;
  in.BedFile = "the \"big\" slope";
  in.TauY = "\"";
  in.Nodes = "a\"b";
  ASSERT_EQ(SaveParam(path_, in), "");
  InputTexts back;
  ASSERT_EQ(LoadParam(path_, back).itemsRead, 16);
  EXPECT_EQ(back.BedFile, in.BedFile);
  EXPECT_EQ(back.TauY, in.TauY);
  EXPECT_EQ(back.Nodes, in.Nodes);
  EXPECT_EQ(back.rheology, Rheology::HerschelBulkley);
}

// Every text box the file keeps, with each hostile text in turn among texts unlike it: what the
// file can give back comes back byte for byte with every other item in its place; what it cannot
// (a line break, a double quote before a comma) is refused with the box named, and the earlier
// file stays as it was.
TEST_F(ParamFileTest, EveryTextBoxRoundTripsHostileTextsOrIsRefusedByName) {
  constexpr const char* kLineBreak = "a line break";
  constexpr const char* kQuoteComma = "a double quote before a comma";
  // Each row pairs a text with the reason the save must give, or nullptr. What follows the quote
  // decides: a blank and then a letter, as in a" b, is kept, while a blank and then a comma, as in
  // x" ,y, is refused, since there the quote could pass for the end of the item.
  const struct {
    const char* what;
    std::string text;
    const char* refusal;  // nullptr: kept
  } cases[] = {
      {"a comma", "a,b", nullptr},
      {"commas at both ends", ",a,", nullptr},
      {"a double quote", "a\"b", nullptr},
      {"a double quote at the end", "end\"", nullptr},
      {"a double quote before a blank", "a\" b", nullptr},
      {"double quotes all through", "\"\"x\"\"", nullptr},
      {"a tab", "a\tb", nullptr},
      {"a backslash", "c:\\runs\\", nullptr},
      {"non-ASCII", "Z\xc3\xbcrich \xe6\x95\xb0\xe6\x8d\xae \xe2\x9c\x93", nullptr},
      {"leading and trailing blanks", "  a b  ", nullptr},
      {"blanks only", "   ", nullptr},
      {"the rheology's spelling", "#FALSE#", nullptr},
      {"nothing", "", nullptr},
      {"a carriage return", "a\rb", kLineBreak},
      {"a line feed", "a\nb", kLineBreak},
      {"a line end at the end", "a\r\n", kLineBreak},
      {"a double quote before a comma", "a\",b", kQuoteComma},
      {"a double quote, a blank, a comma", "x\" ,y", kQuoteComma},
      {"nothing but a double quote and a comma", "\",", kQuoteComma},
  };
  const std::string earlier = ParamFileBytes(InputTexts{});
  for (const Box box : kTexts) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(BoxName(box)) + ": " + c.what);
      InputTexts in = Distinct();
      // The other fourteen boxes hold plain texts, so a fault can only come from this box, and a
      // text that spills into its neighbours shows as a wrong item there.
      in.Text(box) = c.text;
      // Written anew for each case: the check that a refused save leaves the earlier file alone
      // needs a known file, and the case before may have replaced it.
      WriteRaw(earlier);
      const std::string saved = SaveParam(path_, in);
      // The check is also asked directly, to show that it agrees with SaveParam: same box and same
      // message on refusal, no fault when the save succeeds.
      const std::optional<ValidationFault> fault = TextTheFileCannotKeep(in);
      if (c.refusal) {
        EXPECT_EQ(saved, std::string("The parameter file cannot keep what ") + BoxName(box) +
                             " holds: " + c.refusal +
                             ". The inputs are not saved until it is taken out.");
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->box, box);
        EXPECT_EQ(fault->message, saved);
        EXPECT_EQ(ReadRaw(), earlier);
        // A refused text has nothing to load back, so the round trip below is for kept texts only.
        continue;
      }
      ASSERT_EQ(saved, "");
      EXPECT_FALSE(fault);
      EXPECT_EQ(ReadRaw(), ParamFileBytes(in));
      InputTexts back;  // the defaults: a box left unread shows
      const LoadResult r = LoadParam(path_, back);
      EXPECT_EQ(r.itemsRead, 16);
      EXPECT_EQ(r.problem, "");
      for (Box b : kTexts) EXPECT_EQ(back.Text(b), in.Text(b)) << BoxName(b);
      EXPECT_EQ(back.rheology, Rheology::Bilinear);
    }
  }
}

TEST_F(ParamFileTest, ItemsReadWhateverTheLineLayout) {
  const InputTexts in = Distinct();
  const std::string fourLines = ParamFileBytes(in);
  std::string oneLine = fourLines;
  // Turns the line ends between records into commas until the first one found is the closing one
  // at size - 2. Three are replaced, which leaves all sixteen items on one line.
  for (std::size_t p; (p = oneLine.find("\r\n")) != oneLine.size() - 2;) oneLine.replace(p, 2, ",");
  std::string everyItem = fourLines;
  // Breaks the line at each comma that stands before a quote. The comma before #FALSE# has no
  // quote after it and stays, so the result is fifteen lines, the last of them holding "v15" and
  // the boolean.
  for (std::size_t p; (p = everyItem.find(",\"")) != std::string::npos;)
    everyItem.replace(p, 1, "\r\n");
  // The third layout also has bare line feeds, a blank line, a comma at the end of a line and no
  // closing line end; none of these may add or lose an item.
  const std::string layouts[] = {
      oneLine,
      everyItem,
      "\"v1\",\"v2\",\"v3\",\"v4\",\"v5\",\"v6\"\n\"v7\",\"v8\",\"v9\",\"v10\"\n\n"
      "\"v11\",\"v12\",\r\n\"v13\",\"v14\"\r\n\"v15\",#FALSE#",
      // A hand edit: blanks around items, numbers unquoted, another spelling of the boolean.
      " v1 , \"v2\" ,v3,\"v4\"\r\nv5,v6,v7,v8\r\nv9,v10,v11,v12\r\nv13,v14,v15, false \r\n",
  };
  for (const std::string& text : layouts) {
    SCOPED_TRACE(text);
    WriteRaw(text);
    InputTexts back;
    const LoadResult r = LoadParam(path_, back);
    EXPECT_EQ(r.itemsRead, 16);
    EXPECT_EQ(r.problem, "");
    for (Box b : kTexts) EXPECT_EQ(back.Text(b), in.Text(b)) << BoxName(b);
    EXPECT_EQ(back.rheology, Rheology::Bilinear);
  }
}

TEST_F(ParamFileTest, BooleanSpellings) {
  const std::pair<const char*, bool> cases[] = {
      {"#TRUE#", true}, {"#FALSE#", false}, {"True", true},       {"false", false},
      {"#true#", true}, {"FALSE", false},   {"\"#TRUE#\"", true},
  };
  for (const auto& [spelling, hb] : cases) {
    SCOPED_TRACE(spelling);
    std::string text = ParamFileBytes(InputTexts{});
    // The defaults hold #TRUE# just once, as the last item, and 6 is its length, so only the
    // spelling of the boolean changes.
    text.replace(text.rfind("#TRUE#"), 6, spelling);
    WriteRaw(text);
    InputTexts back;
    // The opposite of the expected value, so that the spelling has to be understood and not merely
    // skipped.
    back.rheology = hb ? Rheology::Bilinear : Rheology::HerschelBulkley;
    const LoadResult r = LoadParam(path_, back);
    EXPECT_EQ(r.itemsRead, 16);
    EXPECT_EQ(back.rheology == Rheology::HerschelBulkley, hb);
  }
}

// The file says Bilinear before its boolean is spoiled and the caller holds HerschelBulkley, so
// reading an unknown spelling as false would change the rheology. The item is not counted, which
// leaves 15, but the texts before it are still restored.
TEST_F(ParamFileTest, UnknownBooleanKeepsTheRheology) {
  for (const char* spelling : {"1", "yes", "#TRUE", "", "#BILINEAR#"}) {
    SCOPED_TRACE(spelling);
    std::string text = ParamFileBytes(Distinct());
    text.replace(text.rfind("#FALSE#"), 7, spelling);
    WriteRaw(text);
    InputTexts back;
    const LoadResult r = LoadParam(path_, back);
    EXPECT_EQ(back.rheology, Rheology::HerschelBulkley);
    EXPECT_EQ(r.itemsRead, 15);
    EXPECT_NE(r.problem, "");
    EXPECT_EQ(back.rhoambient, "v15");
  }
}

TEST_F(ParamFileTest, ShortFileRestoresWhatItHolds) {
  // Six items and no closing line end: one full record, then txtGammaR and txtHBExp.
  WriteRaw("\"5\",\"200\",\"12\",\"/beds/a\"\r\n\"0.8\",\"0.5\"");
  InputTexts back;
  const LoadResult r = LoadParam(path_, back);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.itemsRead, 6);
  // The message has to give the number of items read, not only say that the file is short.
  EXPECT_NE(r.problem.find("6 of"), std::string::npos) << r.problem;
  EXPECT_EQ(back.XTail, "5");
  EXPECT_EQ(back.BedFile, "/beds/a");
  EXPECT_EQ(back.HBExp, "0.5");
  // The rest keeps its design defaults.
  EXPECT_EQ(back.TauY, "");
  EXPECT_EQ(back.Nodes, "21");
  EXPECT_EQ(back.OutPath, "c:\\dorv\\data");
  EXPECT_EQ(back.rheology, Rheology::HerschelBulkley);
}

TEST_F(ParamFileTest, FifteenItemsKeepTheRheology) {
  std::string text = ParamFileBytes(Distinct());
  // Cuts from the comma before the boolean to the end of the text, line end included, leaving
  // fifteen texts and no sixteenth item.
  text.erase(text.rfind(",#FALSE#"));
  WriteRaw(text);
  InputTexts back;
  const LoadResult r = LoadParam(path_, back);
  EXPECT_EQ(r.itemsRead, 15);
  EXPECT_NE(r.problem, "");
  EXPECT_EQ(back.rhoambient, "v15");
  EXPECT_EQ(back.rheology, Rheology::HerschelBulkley);
}

// An empty file counts as found and has a problem to report, whereas a missing file is not found
// and reports none.
TEST_F(ParamFileTest, EmptyFileChangesNothing) {
  WriteRaw("");
  InputTexts back = Distinct();
  const LoadResult r = LoadParam(path_, back);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.itemsRead, 0);
  EXPECT_NE(r.problem, "");
  // Comparing the two as file bytes covers all fifteen texts and the rheology at once.
  EXPECT_EQ(ParamFileBytes(back), ParamFileBytes(Distinct()));
}

TEST_F(ParamFileTest, ExtraItemsAreIgnored) {
  // The surplus ends in #TRUE#, which would turn the rheology to HerschelBulkley if the last item
  // were taken instead of the sixteenth.
  WriteRaw(ParamFileBytes(Distinct()) + "\"more\",\"and more\"\r\n#TRUE#\r\n");
  InputTexts back;
  const LoadResult r = LoadParam(path_, back);
  EXPECT_EQ(r.itemsRead, 16);
  EXPECT_EQ(r.problem, "");
  EXPECT_EQ(back.rheology, Rheology::Bilinear);
}

TEST_F(ParamFileTest, NoFileChangesNothing) {
  InputTexts back = Distinct();
  LoadResult r = LoadParam(path_, back);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(r.problem, "");
  // A folder of that name is no parameter file either.
  fs::create_directory(path_);
  r = LoadParam(path_, back);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(ParamFileBytes(back), ParamFileBytes(Distinct()));
}

TEST_F(ParamFileTest, FailedSaveKeepsTheOldFile) {
  ASSERT_EQ(SaveParam(path_, InputTexts{}), "");
  // Without write permission on the folder no new file can be made in it, while read and execute
  // still let the test list the folder and read the old file.
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  // Asks the system instead of testing for user id 0; for root, access() reports the folder
  // writable whatever its mode.
  const bool permissionsBind = access(dir_.c_str(), W_OK) != 0;
  rlimit oldLimit{};
  void (*oldHandler)(int) = nullptr;
  if (!permissionsBind) {
    // Permissions do not bind this user (root): let the new file hit a size limit instead.
    fs::permissions(dir_, fs::perms::owner_all);
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    // By default SIGXFSZ ends the process when a write passes the limit; ignored, it lets the
    // write fail with an error that SaveParam can report.
    oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = oldLimit;
    // Only the soft limit is lowered, so the process may raise it again afterwards. The sixteen
    // bytes are far fewer than the file needs.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  const std::string message = SaveParam(path_, Distinct());
  if (!permissionsBind) {
    // Limit and handler belong to the whole process, so they are put back before the checks below
    // and before other tests write files.
    setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldHandler);
  }
  EXPECT_NE(message, "");
  EXPECT_EQ(ReadRaw(), kDefaultsFile);
  // Nothing is left beside the parameter file.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  // The one entry is the parameter file itself; a half-written new file left behind would make it
  // two.
  EXPECT_EQ(entries, 1u);
}

}  // namespace
}  // namespace dorv

namespace dorv {
namespace {

// A save replaces the file as a whole but keeps what the user set on it, and clears up after a
// save that was killed half-way.
TEST_F(ParamFileTest, SaveKeepsPermissionsAndRemovesSideFilesOfKilledSaves) {
  WriteRaw("old");
  // Read and write for the owner only: a newly made file would usually get wider permissions, so
  // the mode has to be carried over on purpose.
  ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
  // Left by saves of processes that no longer run, and one of a save still going on (ours).
  const std::string dead = path_ + ".new999999-0";
  const std::string deadToo = path_ + ".new999998-17";
  // Side files are named after the parameter file with .new, a process id, a dash and a number.
  // This one bears the id of the running test, so it has to be spared.
  const std::string live = path_ + ".new" + std::to_string(::getpid()) + "-5";
  // Shares the .new beginning but has no process id, so removal by prefix alone would wrongly
  // delete it.
  const std::string other = path_ + ".newer";
  for (const std::string& f : {dead, deadToo, live, other}) std::ofstream(f) << "x";
  ASSERT_EQ(SaveParam(path_, InputTexts()), "");
  EXPECT_EQ(ReadRaw(), kDefaultsFile);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(deadToo));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace dorv
