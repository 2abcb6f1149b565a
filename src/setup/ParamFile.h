#pragma once
// dorvparm.prm: fifteen box texts and the rheology choice, kept from one start to the next.

#include <optional>
#include <string>
#include <vector>

#include "formats/FileOps.h"
#include "setup/Validation.h"

namespace dorv {

inline constexpr const char* kParamFileName = "dorvparm.prm";

// The file's exact bytes for these inputs.
std::string ParamFileBytes(const InputTexts& in);

// The first box whose text the file cannot give back as it was typed, with a message naming the
// box: a line break ends the item, and so does a double quote followed by a comma (blanks between
// allowed), however the text goes on. The file's texts are not escaped, so that every file written
// before reads as it did. Nothing when every text comes back.
std::optional<ValidationFault> TextTheFileCannotKeep(const InputTexts& in);

// Writes the file, replacing an earlier one whole and safely. Empty on success, else a message;
// inputs with a text the file cannot keep are refused so, and the earlier file stays as it was.
// A failure is told also in `fault` when given.
std::string SaveParam(const std::string& path, const InputTexts& in, FileFault* fault = nullptr);

struct LoadResult {
  bool found = false;   // a regular file of that name exists
  int itemsRead = 0;    // how many of the sixteen items were restored
  std::string problem;  // why not all sixteen were restored, empty when they were
};

// Restores the inputs from the file. What the file does not hold keeps its value in `in`.
LoadResult LoadParam(const std::string& path, InputTexts& in);

// Where the bed file a parameter file names is: a relative path as the run that wrote the file
// saw it, from the working folder; failing that, from the parameter file's folder. The first that
// is a file replaces in.BedFile. Returns every path tried, in that order.
std::vector<std::string> LocateBedFile(InputTexts& in, const std::string& paramPath);

}  // namespace dorv
