#pragma once
// The checks of the Run button and the hand-over of the inputs into the model state.

#include <optional>
#include <string>

#include "numerics/ModelState.h"
#include "numerics/Rheology.h"

namespace dorv {

// The input form's text boxes, by their control names.
enum class Box {
  txtXTail, txtInitLen, txtDmax, txtBedFile, txtGammaR, txtHBExp, txtTauY, txtRhoMud,
  txtArtVisc, txtNodes, txtDeltaT, txtOutPath, txtOutFile, txtFrontFile, txtEndTime,
  txtWriteOutPeriod, txtrhoambient,
};
const char* BoxName(Box box);  // "txtXTail", ...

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

// Every check of Run in its order of precedence, the two file-system checks included.
// Returns the first fault, or nothing when the run may start. Without `sheetChecks` the output
// folder and the two sheet names are not checked, for a run that writes no sheet.
std::optional<ValidationFault> ValidateRun(const InputTexts& in, bool sheetChecks = true);

// Copies the converted inputs into the model state, fwf = owf / 20 last. Needs ValidateRun passed.
void HandOver(const InputTexts& in, ModelState& ms);

}  // namespace dorv
