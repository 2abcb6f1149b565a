/*
 * Checks the validation that stands between the texts typed into the boxes and a model run.
 * ParseInputs returns either the inputs as numbers or the first fault, which names a box, a
 * message and whether its text is to be selected; HandOver then puts the numbers into a
 * ModelState. The tests start from a complete set of inputs backed by a real bed file and output
 * folder, spoil one or two boxes and look at the fault. Much of the work is on order: the texts go
 * first in list order, followed by the exponent, the node count, the bed file and the output
 * folder. The last tests replace texts by given numbers or bed points.
 */
#include "setup/Validation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/TempDir.h"

namespace dorv {
namespace {

namespace fs = std::filesystem;

// The tests compare these with whole messages, so each spelling must match the program's letter
// for letter.
constexpr const char* kMissing = "INPUT MISSING!";
constexpr const char* kNotNumeric = "NUMERIC DATA REQUIRED!";
constexpr const char* kNotPositive = "Value must be greater than zero!";
constexpr const char* kExponent = "N cannot be greater than 1!";
constexpr const char* kNotInteger = "INTEGER VALUE REQUIRED!";
constexpr const char* kFewNodes =
    "More nodes are required for the model to function!  Try 21 or higher.";
constexpr const char* kManyNodes = "Too many nodes!  The model can handle at most 32767.";
constexpr const char* kNoBed = "Bed Elevation File Not Found!";
constexpr const char* kNoPath = "Path Does Not Exsist!";

// The seventeen boxes in the order Run checks them.
const Box kOrder[] = {
    Box::txtXTail,          Box::txtInitLen,    Box::txtDmax,    Box::txtBedFile,   Box::txtGammaR,
    Box::txtHBExp,          Box::txtTauY,       Box::txtRhoMud,  Box::txtArtVisc,   Box::txtNodes,
    Box::txtDeltaT,         Box::txtOutPath,    Box::txtOutFile, Box::txtFrontFile, Box::txtEndTime,
    Box::txtWriteOutPeriod, Box::txtrhoambient,
};

// The first fault of Run's checks, or nothing when the run may start.
std::optional<ValidationFault> ValidateRun(const InputTexts& in) {
  // ParseInputs returns one of two types; get_if gives a null pointer when it holds RunInputs,
  // which here means no fault.
  auto parsed = ParseInputs(in);
  if (auto* fault = std::get_if<ValidationFault>(&parsed)) return *fault;
  return std::nullopt;
}

// The inputs as numbers; the checks must pass.
RunInputs Parsed(const InputTexts& in) { return std::get<RunInputs>(ParseInputs(in)); }

// The checks look at the disk, so the fixture makes a real folder and a real bed file. As dir_ is
// initialised from tmp_, tmp_ has to be declared first.
class ValidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.valid());
    fs::create_directory(dir_ / "out");
    std::ofstream(dir_ / "slope", std::ios::binary) << "2\r\n0 10\r\n1000 0\r\n";
  }

  // A complete set of inputs that passes every check.
  InputTexts Good() const {
    // txtOutFile and txtFrontFile are not set here; they keep their default names, which are not
    // empty and so pass.
    InputTexts in;
    in.XTail = "0";
    in.InitLen = "100";
    in.Dmax = "10";
    in.BedFile = (dir_ / "slope").string();
    in.GammaR = "1";
    in.HBExp = "0.5";
    in.TauY = "100";
    in.RhoMud = "1800";
    in.rhoambient = "1000";
    in.ArtVisc = "0.005";
    in.Nodes = "21";
    in.DeltaT = ".0004284";
    in.EndTime = "10";
    in.OutPath = (dir_ / "out").string();
    in.WriteOutPeriod = "5";
    return in;
  }

  dorvtest::TempDir tmp_;
  const fs::path dir_ = tmp_.path();
};

TEST_F(ValidationTest, CompleteInputsPass) {
  const std::optional<ValidationFault> f = ValidateRun(Good());
  // The text after << is evaluated only when the check fails, that is when f holds a fault, so
  // reading f->message does not touch an empty optional.
  EXPECT_FALSE(f.has_value()) << f->message << " at " << BoxName(f->box);
}

// Each row overwrites one or two boxes of a good set. selectAll is false just for the missing
// texts, where there is nothing to select. Rows with two faults fix the order of the checks, since
// only the first fault is reported.
TEST_F(ValidationTest, EachMessageFlagsItsBox) {
  struct Case {
    const char* what;
    std::vector<std::pair<Box, std::string>> texts;
    bool optHB;
    const char* message;
    Box box;
    bool selectAll;
  };
  // Node counts go through several steps. A typed point is refused even in 21.0, while forms
  // without one are rounded, halves to the even number: 5e-1 is above zero but rounds to 0, too
  // few, and 327675e-1 is 32767.5 and rounds to 32768, one too many. 1e20 does not fit an int, yet
  // must still get the message for too many nodes.
  const Case cases[] = {
      {"empty box", {{Box::txtDmax, ""}}, true, kMissing, Box::txtDmax, false},
      {"empty file name", {{Box::txtFrontFile, ""}}, true, kMissing, Box::txtFrontFile, false},
      {"letters", {{Box::txtGammaR, "abc"}}, true, kNotNumeric, Box::txtGammaR, true},
      {"blanks only", {{Box::txtRhoMud, "  "}}, true, kNotNumeric, Box::txtRhoMud, true},
      {"zero length", {{Box::txtInitLen, "0"}}, true, kNotPositive, Box::txtInitLen, true},
      {"negative density",
       {{Box::txtrhoambient, "-1"}},
       true,
       kNotPositive,
       Box::txtrhoambient,
       true},
      {"zero nodes", {{Box::txtNodes, "0"}}, true, kNotPositive, Box::txtNodes, true},
      {"exponent above 1", {{Box::txtHBExp, "1.5"}}, true, kExponent, Box::txtHBExp, true},
      {"nodes 21.0", {{Box::txtNodes, "21.0"}}, true, kNotInteger, Box::txtNodes, true},
      {"nodes 1", {{Box::txtNodes, "1"}}, true, kFewNodes, Box::txtNodes, true},
      {"nodes 1.4e0 has a point",
       {{Box::txtNodes, "1.4e0"}},
       true,
       kNotInteger,
       Box::txtNodes,
       true},
      {"nodes 5e-1 round to 0", {{Box::txtNodes, "5e-1"}}, true, kFewNodes, Box::txtNodes, true},
      {"nodes 40000", {{Box::txtNodes, "40000"}}, true, kManyNodes, Box::txtNodes, true},
      {"nodes 1e20", {{Box::txtNodes, "1e20"}}, true, kManyNodes, Box::txtNodes, true},
      {"nodes 327675e-1 round to 32768",
       {{Box::txtNodes, "327675e-1"}},
       true,
       kManyNodes,
       Box::txtNodes,
       true},
      {"no bed file", {{Box::txtBedFile, "g:\\zopal\\slope"}}, true, kNoBed, Box::txtBedFile, true},
      {"bed file of blanks", {{Box::txtBedFile, "   "}}, true, kNoBed, Box::txtBedFile, true},
      {"no output folder",
       {{Box::txtOutPath, "c:\\dorv\\data"}},
       true,
       kNoPath,
       Box::txtOutPath,
       true},
      // Earlier positions hide later faults.
      {"TauY empty hides nodes 1.5",
       {{Box::txtTauY, ""}, {Box::txtNodes, "1.5"}},
       true,
       kMissing,
       Box::txtTauY,
       false},
      {"list before exponent",
       {{Box::txtHBExp, "2"}, {Box::txtrhoambient, "x"}},
       true,
       kNotNumeric,
       Box::txtrhoambient,
       true},
      {"exponent before nodes",
       {{Box::txtHBExp, "2"}, {Box::txtNodes, "1"}},
       true,
       kExponent,
       Box::txtHBExp,
       true},
      {"point before count", {{Box::txtNodes, "1.0"}}, true, kNotInteger, Box::txtNodes, true},
      {"nodes before bed file",
       {{Box::txtNodes, "1"}, {Box::txtBedFile, "nowhere"}},
       true,
       kFewNodes,
       Box::txtNodes,
       true},
      {"bed file before path",
       {{Box::txtBedFile, "nowhere"}, {Box::txtOutPath, "nowhere"}},
       true,
       kNoBed,
       Box::txtBedFile,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputTexts in = Good();
    in.rheology = c.optHB ? Rheology::HerschelBulkley : Rheology::Bilinear;
    // Applied on top of the good set, so the boxes a row does not name cannot cause the fault.
    for (const auto& [box, text] : c.texts) in.Text(box) = text;
    const std::optional<ValidationFault> f = ValidateRun(in);
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->message, c.message);
    // Comparing names instead of enum values makes a failure print the two boxes in readable form.
    EXPECT_STREQ(BoxName(f->box), BoxName(c.box));
    EXPECT_EQ(f->selectAll, c.selectAll);
  }
}

// Values just inside the limits. The tail may be zero or negative, unlike the length or the
// densities; the limit of 1 for txtHBExp holds under HerschelBulkley only; 15e-1 nodes round to 2,
// the smallest count accepted; and a result file name only has to be non-empty.
TEST_F(ValidationTest, AcceptedEdgeValues) {
  struct Case {
    const char* what;
    Box box;
    const char* text;
    bool optHB;
  };
  const Case cases[] = {
      {"tail at zero", Box::txtXTail, "0", true},
      {"negative tail", Box::txtXTail, "-250.5", true},
      {"exponent exactly 1", Box::txtHBExp, "1", true},
      {"ratio 1.5 under Bilinear", Box::txtHBExp, "1.5", false},
      {"two nodes", Box::txtNodes, "2", true},
      {"nodes 215e-1", Box::txtNodes, "215e-1", true},
      {"nodes 15e-1 round to 2", Box::txtNodes, "15e-1", true},
      {"nodes 32767", Box::txtNodes, "32767", true},
      {"nodes with blanks", Box::txtNodes, " 21 ", true},
      {"any result file name", Box::txtOutFile, " x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InputTexts in = Good();
    in.rheology = c.optHB ? Rheology::HerschelBulkley : Rheology::Bilinear;
    in.Text(c.box) = c.text;
    const std::optional<ValidationFault> f = ValidateRun(in);
    EXPECT_FALSE(f.has_value()) << f->message << " at " << BoxName(f->box);
  }
}

TEST_F(ValidationTest, AllEmptyFlagsTheTailFirst) {
  InputTexts in;
  // The boxes have to be cleared because several have default texts, txtXTail among them with "0".
  for (Box b : kOrder) in.Text(b).clear();
  const std::optional<ValidationFault> f = ValidateRun(in);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->message, kMissing);
  EXPECT_STREQ(BoxName(f->box), "txtXTail");
  EXPECT_FALSE(f->selectAll);
}

TEST_F(ValidationTest, WalksTheListInItsOrder) {
  // Emptying the boxes from the last list position to the first must move the flag back one
  // position at a time.
  InputTexts in = Good();
  // The inputs are not reset between steps, so at step i all boxes from position i to the end are
  // empty and the check must stop at the first of them. At i = 9, for example, txtNodes and the
  // seven boxes after it are empty, and txtNodes is flagged.
  for (int i = 16; i >= 0; --i) {
    in.Text(kOrder[i]).clear();
    const std::optional<ValidationFault> f = ValidateRun(in);
    ASSERT_TRUE(f.has_value());
    EXPECT_STREQ(BoxName(f->box), BoxName(kOrder[i])) << "position " << i + 1;
  }
}

// Both paths exist, so a check for existence alone would pass them; each has to be of the right
// kind.
TEST_F(ValidationTest, ADirectoryIsNoBedFileAndAFileIsNoPath) {
  InputTexts in = Good();
  in.BedFile = in.OutPath;
  EXPECT_EQ(ValidateRun(in)->message, kNoBed);
  in = Good();
  in.OutPath = in.BedFile;
  EXPECT_EQ(ValidateRun(in)->message, kNoPath);
}

// The defaults are not a set that can run: txtInitLen is empty, for one. The byte-for-byte tests
// of the parameter file rest on these same texts.
TEST(InputTexts, DesignDefaults) {
  const InputTexts in;
  const std::pair<Box, const char*> defaults[] = {
      {Box::txtXTail, "0"},
      {Box::txtInitLen, ""},
      {Box::txtDmax, ""},
      {Box::txtBedFile, "g:\\zopal\\slope"},
      {Box::txtGammaR, ""},
      {Box::txtHBExp, "1"},
      {Box::txtTauY, ""},
      {Box::txtRhoMud, ""},
      {Box::txtArtVisc, "0.005"},
      {Box::txtNodes, "21"},
      {Box::txtDeltaT, ""},
      {Box::txtOutPath, "c:\\dorv\\data"},
      {Box::txtOutFile, "outfile.csv"},
      {Box::txtFrontFile, "frntfile.csv"},
      {Box::txtEndTime, ""},
      {Box::txtWriteOutPeriod, ""},
      {Box::txtrhoambient, ""},
  };
  for (const auto& [box, text] : defaults) EXPECT_EQ(in.Text(box), text) << BoxName(box);
  EXPECT_EQ(in.rheology, Rheology::HerschelBulkley);
}

TEST(InputTexts, EveryBoxHasItsOwnTextAndName) {
  InputTexts in;
  // With its own name as its text, a box that shared storage with another would be overwritten by
  // the later one and fail in the second loop.
  for (Box b : kOrder) in.Text(b) = BoxName(b);
  for (Box b : kOrder) EXPECT_EQ(in.Text(b), BoxName(b));
  // These read the members directly, tying the enum value to the field of that name; the loops
  // alone would not notice two boxes swapped.
  EXPECT_EQ(in.rhoambient, "txtrhoambient");
  EXPECT_EQ(in.WriteOutPeriod, "txtWriteOutPeriod");
  EXPECT_EQ(in.DeltaT, "txtDeltaT");
}

// Each number is different in form or value, so a field filled from the wrong box shows in most
// cases: 1e1 gives 10, .5 gives 0.5, and blanks around 300 are ignored.
TEST_F(ValidationTest, HandOverConvertsEveryBox) {
  InputTexts in = Good();
  in.XTail = "-12.5";
  in.InitLen = "100";
  in.Dmax = "1e1";
  in.GammaR = "2.5";
  in.HBExp = ".5";
  in.TauY = " 300 ";
  in.RhoMud = "1800";
  in.rhoambient = "1025";
  in.ArtVisc = "0.005";
  in.Nodes = "215e-1";
  in.DeltaT = ".0004284";
  in.EndTime = "60";
  in.WriteOutPeriod = "5";
  // Parsed() takes the RunInputs out of the result and throws if it holds a fault, so the inputs
  // are checked first.
  ASSERT_FALSE(ValidateRun(in).has_value());
  ModelState ms;
  HandOver(Parsed(in), ms);
  // Exact comparison is sound here, because the typed text and the literal stand for the same
  // decimal number and so give the same double.
  EXPECT_EQ(ms.XTail, -12.5);
  EXPECT_EQ(ms.InitLen, 100);
  EXPECT_EQ(ms.Dmax, 10);
  EXPECT_EQ(ms.GammaR, 2.5);
  EXPECT_EQ(ms.HBExp, 0.5);
  EXPECT_EQ(ms.TauY, 300);
  EXPECT_EQ(ms.RhoMud, 1800);
  EXPECT_EQ(ms.Rhoambient, 1025);
  EXPECT_EQ(ms.ArtVisc, 0.005);
  EXPECT_EQ(ms.NMax, 22);  // 21.5 goes to the even 22
  EXPECT_EQ(ms.delt, 0.0004284);
  EXPECT_EQ(ms.EndTime, 60);
  EXPECT_EQ(ms.owf, 5);
  EXPECT_EQ(ms.fwf, 0.25);  // 5 / 20, exact in binary
}

TEST_F(ValidationTest, HandOverRoundsNodesToEven) {
  const std::pair<const char*, int> cases[] = {
      {"225e-1", 22}, {"235e-1", 24}, {"32767", 32767}, {"2", 2}};
  // 22.5 and 23.5 tell the rule apart from rounding halves up, which would give 23 and 24. The
  // other two rows are the ends of the accepted range and must pass unchanged.
  for (const auto& [text, n] : cases) {
    InputTexts in = Good();
    in.Nodes = text;
    ModelState ms;
    HandOver(Parsed(in), ms);
    EXPECT_EQ(ms.NMax, n) << text;
  }
}

// Numbers given for some boxes stand for their texts: the texts are not read, the numbers are
// checked as values, and the other boxes keep their place in Run's order.
TEST_F(ValidationTest, GivenNumbersStandForTheirBoxesTexts) {
  // Builds numbers for a single box. The array is indexed by the value of the Box enum, and boxes
  // without an entry are still read from their texts.
  const auto given = [](Box b, double v) {
    BoxNumbers n;
    n[static_cast<int>(b)] = v;
    return n;
  };
  {
    InputTexts in = Good();
    // This text would be refused as not numeric if it were read, so passing shows that the number
    // 250 took its place.
    in.TauY = "not a number";
    auto parsed = ParseInputs(in, true, given(Box::txtTauY, 250));
    ASSERT_TRUE(std::holds_alternative<RunInputs>(parsed));
    EXPECT_EQ(std::get<RunInputs>(parsed).TauY, 250);
  }
  {
    // 21.0 as a number is a whole count; only a typed count is refused for its point.
    auto parsed = ParseInputs(Good(), true, given(Box::txtNodes, 21.0));
    ASSERT_TRUE(std::holds_alternative<RunInputs>(parsed));
    EXPECT_EQ(std::get<RunInputs>(parsed).Nodes, 21);
  }
  // The given number is judged at the place its box has in the order. A missing txtDmax, third in
  // the list, is reported ahead of a bad number for txtTauY, seventh, while a good number there
  // lets the check go on to txtRhoMud.
  const struct {
    const char* what;
    void (*spoil)(InputTexts&);
    Box givenBox;
    double value;
    Box faultBox;
    const char* message;
  } refusals[] = {
      {"given value below zero", [](InputTexts&) {}, Box::txtTauY, -1, Box::txtTauY, kNotPositive},
      {"an earlier text is missing", [](InputTexts& in) { in.Dmax.clear(); }, Box::txtTauY, -1,
       Box::txtDmax, kMissing},
      {"a later text is not a number", [](InputTexts& in) { in.RhoMud = "x"; }, Box::txtTauY, 5,
       Box::txtRhoMud, kNotNumeric},
      {"given exponent above 1", [](InputTexts&) {}, Box::txtHBExp, 2, Box::txtHBExp, kExponent},
      {"given node count too large", [](InputTexts&) {}, Box::txtNodes, 1e9, Box::txtNodes,
       kManyNodes},
  };
  for (const auto& c : refusals) {
    InputTexts in = Good();
    // The spoil functions are lambdas without captures, which is why they convert to plain
    // function pointers in the table.
    c.spoil(in);
    auto parsed = ParseInputs(in, true, given(c.givenBox, c.value));
    ASSERT_TRUE(std::holds_alternative<ValidationFault>(parsed)) << c.what;
    const ValidationFault& f = std::get<ValidationFault>(parsed);
    EXPECT_EQ(f.box, c.faultBox) << c.what;
    EXPECT_EQ(f.message, c.message) << c.what;
  }
}

TEST_F(ValidationTest, ABedGivenAsPointsLeavesTheBedBoxOutAndEveryOtherCheckInItsPlace) {
  const BedPoints points{{0, 1000}, {10, 0}};
  // Runs the checks with the points given and returns the first fault. On success it also confirms
  // that the result carries the points and not a file name. It returns a value, so only EXPECT can
  // be used inside, not ASSERT.
  const auto withPoints = [&](const InputTexts& in) -> std::optional<ValidationFault> {
    auto parsed = ParseInputs(in, true, BoxNumbers{}, points);
    if (auto* fault = std::get_if<ValidationFault>(&parsed)) return *fault;
    const RunInputs& run = std::get<RunInputs>(parsed);
    EXPECT_TRUE(std::holds_alternative<BedPoints>(run.bed));
    EXPECT_EQ(std::get<BedPoints>(run.bed).location, points.location);
    return std::nullopt;
  };
  // No bed file needed, whatever the box holds.
  for (const char* text : {"", "nowhere", "   "}) {
    InputTexts in = Good();
    in.BedFile = text;
    EXPECT_FALSE(withPoints(in).has_value()) << "'" << text << "'";
  }
  // Every other box empty in turn is flagged as with a bed file.
  for (Box b : kOrder) {
    // The bed box is skipped because an empty text there is no fault once points are given, as the
    // loop above shows.
    if (b == Box::txtBedFile) continue;
    InputTexts in = Good();
    in.Text(b).clear();
    const std::optional<ValidationFault> f = withPoints(in);
    ASSERT_TRUE(f.has_value()) << BoxName(b);
    // The same inputs checked with the bed file serve as the measure: giving points must not shift
    // which box is flagged.
    EXPECT_EQ(f->box, ValidateRun(in)->box);
    EXPECT_EQ(f->message, kMissing);
  }
  // The checks after the texts, in their order too.
  InputTexts in = Good();
  in.BedFile = "nowhere";
  in.OutPath = "nowhere";
  // Both the bed text and the folder are bad. With a bed file the bed would be reported first;
  // with points that check drops out and the folder is next.
  EXPECT_EQ(withPoints(in)->message, kNoPath);
  in.Nodes = "1";
  // The folder is still bad, but the node count is checked before it, so its message takes over.
  EXPECT_EQ(withPoints(in)->message, kFewNodes);
}

}  // namespace
}  // namespace dorv
