/*
 * Turns the form's texts, or numbers that stand in for them, into a RunInputs, or gives the first
 * fault in a fixed order. Parse, working from texts, and CheckInputs, working from inputs already
 * filled in, both walk kChecks box by box and then share CheckValues for the limits, the bed file
 * and the output folder. HandOver copies the inputs into the model state and checks nothing
 * itself, so one of those two must have passed first. Numbers are kept in arrays indexed by the
 * Box value, so kBoxCount has to keep pace with that enum.
 */
#include "setup/Validation.h"

#include <cstdint>

#include "formats/FileOps.h"
#include "formats/Numbers.h"

namespace dorv {

namespace {

// A box that is not numeric need only hold some text. `positive` is a strict test, so zero fails
// it.
struct Check {
  Box box;
  bool numeric;
  bool positive;
};

// The order of Run's checks, which is not the order on screen.
constexpr Check kChecks[] = {
    {Box::txtXTail, true, false},     {Box::txtInitLen, true, true},
    {Box::txtDmax, true, true},       {Box::txtBedFile, false, false},
    {Box::txtGammaR, true, true},     {Box::txtHBExp, true, true},
    {Box::txtTauY, true, true},       {Box::txtRhoMud, true, true},
    {Box::txtArtVisc, true, true},    {Box::txtNodes, true, true},
    {Box::txtDeltaT, true, true},     {Box::txtOutPath, false, false},
    {Box::txtOutFile, false, false},  {Box::txtFrontFile, false, false},
    {Box::txtEndTime, true, true},    {Box::txtWriteOutPeriod, true, true},
    {Box::txtrhoambient, true, true},
};

// A double, so that it compares directly with the count before that is narrowed to an integer.
constexpr double kMaxNodes = 32767;

// Faults about a value that is there select the whole text. A missing input is built without this
// helper, with selectAll false, as an empty box has nothing to select.
std::optional<ValidationFault> Flag(const char* message, Box box) {
  return ValidationFault{message, box, true};
}

// The boxes passed over when a run writes no sheet; both walks over kChecks must skip the same
// ones.
bool IsSheetBox(Box box) {
  return box == Box::txtOutPath || box == Box::txtOutFile || box == Box::txtFrontFile;
}

}  // namespace

const char* BoxName(Box box) {
  switch (box) {
    case Box::txtXTail: return "txtXTail";
    case Box::txtInitLen: return "txtInitLen";
    case Box::txtDmax: return "txtDmax";
    case Box::txtBedFile: return "txtBedFile";
    case Box::txtGammaR: return "txtGammaR";
    case Box::txtHBExp: return "txtHBExp";
    case Box::txtTauY: return "txtTauY";
    case Box::txtRhoMud: return "txtRhoMud";
    case Box::txtArtVisc: return "txtArtVisc";
    case Box::txtNodes: return "txtNodes";
    case Box::txtDeltaT: return "txtDeltaT";
    case Box::txtOutPath: return "txtOutPath";
    case Box::txtOutFile: return "txtOutFile";
    case Box::txtFrontFile: return "txtFrontFile";
    case Box::txtEndTime: return "txtEndTime";
    case Box::txtWriteOutPeriod: return "txtWriteOutPeriod";
    case Box::txtrhoambient: return "txtrhoambient";
  }
  // Reached only by a value outside the enum, since each enumerator returns above.
  return "";
}

// Goes through the const overload so that the switch exists once. Casting the const away is sound
// because this overload runs only on a non-const object.
std::string& InputTexts::Text(Box box) {
  return const_cast<std::string&>(static_cast<const InputTexts&>(*this).Text(box));
}

const std::string& InputTexts::Text(Box box) const {
  switch (box) {
    case Box::txtXTail: return XTail;
    case Box::txtInitLen: return InitLen;
    case Box::txtDmax: return Dmax;
    case Box::txtBedFile: return BedFile;
    case Box::txtGammaR: return GammaR;
    case Box::txtHBExp: return HBExp;
    case Box::txtTauY: return TauY;
    case Box::txtRhoMud: return RhoMud;
    case Box::txtArtVisc: return ArtVisc;
    case Box::txtNodes: return Nodes;
    case Box::txtDeltaT: return DeltaT;
    case Box::txtOutPath: return OutPath;
    case Box::txtOutFile: return OutFile;
    case Box::txtFrontFile: return FrontFile;
    case Box::txtEndTime: return EndTime;
    case Box::txtWriteOutPeriod: return WriteOutPeriod;
    case Box::txtrhoambient: return rhoambient;
  }
  return XTail;
}

namespace {

// The value of a numeric box among typed inputs.
double NumberIn(const RunInputs& in, Box box) {
  // Asked only for the `positive` rows of kChecks, all of them numeric, so the default is not
  // reached from there. A text box marked positive by mistake would read as 0 and fail.
  switch (box) {
    case Box::txtXTail: return in.XTail;
    case Box::txtInitLen: return in.InitLen;
    case Box::txtDmax: return in.Dmax;
    case Box::txtGammaR: return in.GammaR;
    case Box::txtHBExp: return in.HBExp;
    case Box::txtTauY: return in.TauY;
    case Box::txtRhoMud: return in.RhoMud;
    case Box::txtArtVisc: return in.ArtVisc;
    case Box::txtNodes: return in.Nodes;
    case Box::txtDeltaT: return in.DeltaT;
    case Box::txtEndTime: return in.EndTime;
    case Box::txtWriteOutPeriod: return in.WriteOutPeriod;
    case Box::txtrhoambient: return in.rhoambient;
    default: return 0;
  }
}

// The text of a box that is not a number; empty for a bed given as points.
const std::string& TextIn(const RunInputs& in, Box box) {
  switch (box) {
    case Box::txtOutPath: return in.OutPath;
    case Box::txtOutFile: return in.OutFile;
    case Box::txtFrontFile: return in.FrontFile;
    default: return in.BedFile();
  }
}

// The checks after every box has its value, in their order; `nodesText` is the node count as
// typed, where there was one. `nodes` is the count as a double, so that no count of any size
// overflows an integer on the way.
std::optional<ValidationFault> CheckValues(const RunInputs& in, double nodes, bool sheetChecks,
                                           const std::string* nodesText) {
  // The upper limit of the exponent depends on the rheology, and a value equal to the limit
  // passes. The lower limit was already tested by the `positive` check of the caller.
  const RheologyInfo& rh = RheologyOf(in.rheology);
  if (in.HBExp > rh.exponentMax) return Flag(rh.exponentMaxMessage, Box::txtHBExp);
  // Looks for the point itself, so "21.0" is refused as well as "21.5". Without a text there is
  // nothing to search and the test is skipped.
  if (nodesText && nodesText->find('.') != std::string::npos)
    return Flag("INTEGER VALUE REQUIRED!", Box::txtNodes);
  if (nodes < 2)
    return Flag("More nodes are required for the model to function!  Try 21 or higher.",
                Box::txtNodes);
  if (nodes > kMaxNodes)
    return Flag("Too many nodes!  The model can handle at most 32767.", Box::txtNodes);
  // get_if gives null for a bed held as points, which then has no file to look for.
  if (const std::string* bedFile = std::get_if<std::string>(&in.bed)) {
    if (!IsRegularFile(*bedFile)) return Flag("Bed Elevation File Not Found!", Box::txtBedFile);
  }
  // "Exsist" is kept misspelt, as the program has always shown it.
  if (sheetChecks && !IsDirectory(in.OutPath))
    return Flag("Path Does Not Exsist!", Box::txtOutPath);
  return std::nullopt;
}

}  // namespace

const std::string& RunInputs::BedFile() const {
  // A static empty string, so that the returned reference stays valid after the call when the bed
  // is points.
  static const std::string none;
  const std::string* path = std::get_if<std::string>(&bed);
  return path ? *path : none;
}

std::variant<RunInputs, ValidationFault> ParseInputs(const InputTexts& in, bool sheetChecks) {
  return ParseInputs(in, sheetChecks, BoxNumbers{});
}

namespace {

// Common body of the ParseInputs overloads. A number in `given` wins over the box's text, which is
// then not looked at even if empty, but it still has to pass the positive check. A null `bed`
// means the bed comes from the file box.
std::variant<RunInputs, ValidationFault> Parse(const InputTexts& in, bool sheetChecks,
                                               const BoxNumbers& given, const BedPoints* bed) {
  // Starts at zero, so the slots of skipped boxes and of text boxes hold 0; no text box's slot is
  // read below.
  double number[kBoxCount] = {};
  for (const Check& c : kChecks) {
    if (!sheetChecks && IsSheetBox(c.box)) continue;
    if (bed && c.box == Box::txtBedFile) continue;
    const int k = static_cast<int>(c.box);
    std::optional<double> v = given[k];
    if (!v) {
      const std::string& text = in.Text(c.box);
      // Tested before the text is parsed, so an empty numeric box reports a missing input and not
      // a demand for numeric data.
      if (text.empty()) return ValidationFault{"INPUT MISSING!", c.box, false};
      if (!c.numeric) continue;
      v = ParseNumber(text);
      if (!v) return *Flag("NUMERIC DATA REQUIRED!", c.box);
    }
    // Not a number fails as a value below zero does.
    if (c.positive && !(*v > 0)) return *Flag("Value must be greater than zero!", c.box);
    number[k] = *v;
  }
  const auto at = [&number](Box b) { return number[static_cast<int>(b)]; };
  RunInputs out;
  out.XTail = at(Box::txtXTail);
  out.InitLen = at(Box::txtInitLen);
  out.Dmax = at(Box::txtDmax);
  out.GammaR = at(Box::txtGammaR);
  out.HBExp = at(Box::txtHBExp);
  out.TauY = at(Box::txtTauY);
  out.RhoMud = at(Box::txtRhoMud);
  out.rhoambient = at(Box::txtrhoambient);
  out.ArtVisc = at(Box::txtArtVisc);
  // A number given for the box may carry a fraction, so 21.4 becomes 21. The range checks use this
  // rounded double and not the clamped integer: 40000 is stored as 32767 but is still refused.
  const double nodes = RoundHalfEven(at(Box::txtNodes));
  // The checks bound the count to 2..32767; the clamp only keeps the conversion defined.
  out.Nodes = static_cast<std::int32_t>(nodes < 0 ? 0 : nodes > kMaxNodes ? kMaxNodes : nodes);
  out.DeltaT = at(Box::txtDeltaT);
  out.EndTime = at(Box::txtEndTime);
  out.WriteOutPeriod = at(Box::txtWriteOutPeriod);
  // `physics` is not set here and keeps the default of RunInputs; a caller wanting another sets it
  // on the result before HandOver.
  out.rheology = in.rheology;
  if (bed) {
    out.bed = *bed;
  } else {
    out.bed = in.BedFile;
  }
  out.OutPath = in.OutPath;
  out.OutFile = in.OutFile;
  out.FrontFile = in.FrontFile;
  // When a number replaced the text, the box may still hold an unrelated one such as "21.5", which
  // must not be searched for a point.
  const std::string* nodesText = given[static_cast<int>(Box::txtNodes)] ? nullptr : &in.Nodes;
  if (std::optional<ValidationFault> fault = CheckValues(out, nodes, sheetChecks, nodesText))
    return *std::move(fault);
  return out;
}

}  // namespace

std::variant<RunInputs, ValidationFault> ParseInputs(const InputTexts& in, bool sheetChecks,
                                                     const BoxNumbers& given) {
  return Parse(in, sheetChecks, given, nullptr);
}

std::variant<RunInputs, ValidationFault> ParseInputs(const InputTexts& in, bool sheetChecks,
                                                     const BoxNumbers& given,
                                                     const BedPoints& bed) {
  return Parse(in, sheetChecks, given, &bed);
}

// Must keep step with Parse: same table, same skips, same messages. XTail is numeric but not
// positive, so no test here looks at its value.
std::optional<ValidationFault> CheckInputs(const RunInputs& in, bool sheetChecks) {
  for (const Check& c : kChecks) {
    if (!sheetChecks && IsSheetBox(c.box)) continue;
    if (!c.numeric) {
      // Points count as a bed that is present. Without this, BedFile() would give its empty string
      // and the bed would be reported missing.
      const bool bedPoints = c.box == Box::txtBedFile && std::holds_alternative<BedPoints>(in.bed);
      if (!bedPoints && TextIn(in, c.box).empty())
        return ValidationFault{"INPUT MISSING!", c.box, false};
      continue;
    }
    // Not a number fails as a value below zero does.
    if (c.positive && !(NumberIn(in, c.box) > 0))
      return Flag("Value must be greater than zero!", c.box);
  }
  return CheckValues(in, in.Nodes, sheetChecks, nullptr);
}

void HandOver(const RunInputs& in, ModelState& ms) {
  ms.XTail = in.XTail;
  ms.InitLen = in.InitLen;
  ms.Dmax = in.Dmax;
  ms.GammaR = in.GammaR;
  ms.HBExp = in.HBExp;
  ms.TauY = in.TauY;
  ms.RhoMud = in.RhoMud;
  ms.Rhoambient = in.rhoambient;
  ms.ArtVisc = in.ArtVisc;
  ms.NMax = in.Nodes;
  ms.delt = in.DeltaT;
  ms.EndTime = in.EndTime;
  ms.owf = in.WriteOutPeriod;
  // Read back from ms.owf, so it has to come after the line that sets it; a period of 20 gives 1.
  ms.fwf = ms.owf / 20;
  ms.physics = in.physics;
}

}  // namespace dorv
