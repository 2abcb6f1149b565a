#pragma once
// The checks of the Run button, the form's texts turned into a run's inputs, and the hand-over
// of those into the model state.

#include <array>
#include <optional>
#include <string>
#include <variant>

#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "setup/RunInputs.h"

namespace dorv {

// The input form's text boxes, by their control names.
enum class Box {
  txtXTail,
  txtInitLen,
  txtDmax,
  txtBedFile,
  txtGammaR,
  txtHBExp,
  txtTauY,
  txtRhoMud,
  txtArtVisc,
  txtNodes,
  txtDeltaT,
  txtOutPath,
  txtOutFile,
  txtFrontFile,
  txtEndTime,
  txtWriteOutPeriod,
  txtrhoambient,
};
const char* BoxName(Box box);  // "txtXTail", ...
inline constexpr int kBoxCount = 17;

// The texts of the input form's boxes as typed, and its rheology option.
struct InputTexts {
  std::string XTail = "0";
  std::string InitLen;
  std::string Dmax;
  std::string BedFile = "g:\\zopal\\slope";
  std::string GammaR;
  std::string HBExp = "1";
  std::string TauY;
  std::string RhoMud;
  std::string rhoambient;
  std::string ArtVisc = "0.005";
  std::string Nodes = "21";
  std::string DeltaT;
  std::string EndTime;
  std::string OutPath = "c:\\dorv\\data";
  std::string OutFile = "outfile.csv";
  std::string FrontFile = "frntfile.csv";
  std::string WriteOutPeriod;
  Rheology rheology = Rheology::HerschelBulkley;

  std::string& Text(Box box);
  const std::string& Text(Box box) const;
};

struct ValidationFault {
  std::string message;
  Box box;
  bool selectAll;  // flagged with its whole text selected (otherwise focus only)
};

// Every check of Run in its order of precedence, the two file-system checks included: the first
// fault, or the inputs as numbers when the run may start. Without `sheetChecks` the output folder
// and the two sheet names are not checked, for a run that writes no sheet.
std::variant<RunInputs, ValidationFault> ParseInputs(const InputTexts& in, bool sheetChecks = true);

// Numbers that stand for the texts of some boxes (a sweep's varied inputs): such a box is not
// read from its text, and its number passes the checks a typed number would.
using BoxNumbers = std::array<std::optional<double>, kBoxCount>;
std::variant<RunInputs, ValidationFault> ParseInputs(const InputTexts& in, bool sheetChecks,
                                                     const BoxNumbers& given);
// The same with the bed given as its points (a caller without a bed file): the bed file box is
// neither read nor checked, the points are checked when they are read.
std::variant<RunInputs, ValidationFault> ParseInputs(const InputTexts& in, bool sheetChecks,
                                                     const BoxNumbers& given, const BedPoints& bed);

// The checks of Run that numbers can fail (every value positive, the exponent, the node count,
// the bed file and the output folder), in the same order and with the same messages, for inputs
// that never were texts. A bed given as points is checked when it is read.
std::optional<ValidationFault> CheckInputs(const RunInputs& in, bool sheetChecks = true);

// Copies the inputs into the model state, fwf = owf / 20 last. Needs the checks passed.
void HandOver(const RunInputs& in, ModelState& ms);

}  // namespace dorv
