#include "setup/Validation.h"

#include <cstdint>

#include "formats/FileOps.h"
#include "formats/Numbers.h"

namespace dorv {

namespace {

struct Check {
  Box box;
  bool numeric;
  bool positive;
};

// The order of Run's checks, which is not the order on screen.
constexpr Check kChecks[] = {
    {Box::txtXTail, true, false},      {Box::txtInitLen, true, true},
    {Box::txtDmax, true, true},        {Box::txtBedFile, false, false},
    {Box::txtGammaR, true, true},      {Box::txtHBExp, true, true},
    {Box::txtTauY, true, true},        {Box::txtRhoMud, true, true},
    {Box::txtArtVisc, true, true},     {Box::txtNodes, true, true},
    {Box::txtDeltaT, true, true},      {Box::txtOutPath, false, false},
    {Box::txtOutFile, false, false},   {Box::txtFrontFile, false, false},
    {Box::txtEndTime, true, true},     {Box::txtWriteOutPeriod, true, true},
    {Box::txtrhoambient, true, true},
};

constexpr double kMaxNodes = 32767;

std::optional<ValidationFault> Flag(const char* message, Box box) {
  return ValidationFault{message, box, true};
}

double Value(const std::string& text) { return ParseNumber(text).value_or(0.0); }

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
  return "";
}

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

std::optional<ValidationFault> ValidateRun(const InputTexts& in, bool sheetChecks) {
  for (const Check& c : kChecks) {
    if (!sheetChecks && IsSheetBox(c.box)) continue;
    const std::string& text = in.Text(c.box);
    if (text.empty()) return ValidationFault{"INPUT MISSING!", c.box, false};
    if (!c.numeric) continue;
    const std::optional<double> v = ParseNumber(text);
    if (!v) return Flag("NUMERIC DATA REQUIRED!", c.box);
    if (c.positive && *v <= 0) return Flag("Value must be greater than zero!", c.box);
  }
  if (in.rheology == Rheology::HerschelBulkley && Value(in.HBExp) > 1)
    return Flag("N cannot be greater than 1!", Box::txtHBExp);
  if (in.Nodes.find('.') != std::string::npos)
    return Flag("INTEGER VALUE REQUIRED!", Box::txtNodes);
  // Compared as doubles, so that no count of any size overflows an integer on the way.
  const double nodes = RoundHalfEven(Value(in.Nodes));
  if (nodes < 2)
    return Flag("More nodes are required for the model to function!  Try 21 or higher.",
                Box::txtNodes);
  if (nodes > kMaxNodes)
    return Flag("Too many nodes!  The model can handle at most 32767.", Box::txtNodes);
  if (!IsRegularFile(in.BedFile)) return Flag("Bed Elevation File Not Found!", Box::txtBedFile);
  // "Exsist" is kept misspelt, as the program has always shown it.
  if (sheetChecks && !IsDirectory(in.OutPath)) return Flag("Path Does Not Exsist!", Box::txtOutPath);
  return std::nullopt;
}

void HandOver(const InputTexts& in, ModelState& ms) {
  ms.XTail = Value(in.XTail);
  ms.InitLen = Value(in.InitLen);
  ms.Dmax = Value(in.Dmax);
  ms.GammaR = Value(in.GammaR);
  ms.HBExp = Value(in.HBExp);
  ms.TauY = Value(in.TauY);
  ms.RhoMud = Value(in.RhoMud);
  ms.Rhoambient = Value(in.rhoambient);
  ms.ArtVisc = Value(in.ArtVisc);
  // ValidateRun has bounded the count to 2..32767; the clamp only keeps the conversion defined.
  const double nodes = RoundHalfEven(Value(in.Nodes));
  ms.NMax = static_cast<std::int32_t>(nodes < 0 ? 0 : nodes > kMaxNodes ? kMaxNodes : nodes);
  ms.delt = Value(in.DeltaT);
  ms.EndTime = Value(in.EndTime);
  ms.owf = Value(in.WriteOutPeriod);
  ms.fwf = ms.owf / 20;
}

}  // namespace dorv
