/*
 * Turns the input form's texts and rheology choice into the sixteen items of the parameter file
 * and back. The table kOrder fixes the item order for writing, checking and loading alike, so
 * changing it changes what files already saved mean. Saving builds the bytes and reads them back
 * in memory first, and replaces the file only when every text returns unchanged. Loading fills the
 * inputs in place, after which a relative bed path can be looked up beside the parameter file.
 */
#include "setup/ParamFile.h"

#include <cctype>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "formats/FileOps.h"
#include "formats/Records.h"

namespace dorv {

namespace {

// The fifteen texts in the file's order; the rheology choice follows as item 16.
constexpr Box kOrder[15] = {
    Box::txtXTail,  Box::txtInitLen, Box::txtDmax,    Box::txtBedFile,        Box::txtGammaR,
    Box::txtHBExp,  Box::txtTauY,    Box::txtRhoMud,  Box::txtArtVisc,        Box::txtNodes,
    Box::txtDeltaT, Box::txtEndTime, Box::txtOutPath, Box::txtWriteOutPeriod, Box::txtrhoambient,
};

// "#TRUE#" and "#FALSE#" as written; a hand-edited file may drop the signs or change the case.
std::optional<bool> ParseBoolean(std::string_view t) {
  // The length test keeps a lone # from counting as both signs. Only a pair is stripped, so TRUE
  // passes and #TRUE does not.
  if (t.size() >= 2 && t.front() == '#' && t.back() == '#') t = t.substr(1, t.size() - 2);
  std::string lower;
  for (char c : t) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

}  // namespace

std::string ParamFileBytes(const InputTexts& in) {
  std::string bytes;
  for (int i = 0; i < 15; ++i) {
    bytes += '"';
    bytes += in.Text(kOrder[i]);
    bytes += '"';
    // Items 4, 8 and 12 (i = 3, 7, 11) end a line; item 15 (i = 14, 14 % 4 = 2) gets a comma, so
    // the rheology closes a fourth line of four.
    bytes += (i % 4 == 3) ? "\r\n" : ",";
  }
  bytes += in.rheology == Rheology::HerschelBulkley ? "#TRUE#" : "#FALSE#";
  bytes += "\r\n";
  return bytes;
}

std::optional<ValidationFault> TextTheFileCannotKeep(const InputTexts& in) {
  // Read back as LoadParam reads: the first text that does not come back is the one at fault, as
  // every text before it came back whole.
  ItemReader items(ParamFileBytes(in));
  for (Box box : kOrder) {
    const std::string& text = in.Text(box);
    const std::optional<std::string> item = items.NextText();
    if (item && *item == text) continue;
    const bool lineBreak = text.find_first_of("\r\n") != std::string::npos;
    return ValidationFault{
        std::string("The parameter file cannot keep what ") + BoxName(box) +
            " holds: " + (lineBreak ? "a line break" : "a double quote before a comma") +
            ". The inputs are not saved until it is taken out.",
        box, true};
  }
  return std::nullopt;
}

std::string SaveParam(const std::string& path, const InputTexts& in, FileFault* fault) {
  FileFault ignored;
  FileFault& file = fault ? *fault : ignored;
  // Checked before the disk is touched. A refusal hands back the path with 0 beside it, as no file
  // operation has failed.
  if (const std::optional<ValidationFault> refused = TextTheFileCannotKeep(in)) {
    file = {path, 0};
    return refused->message;
  }
  return ReplaceFileSafely(path, ParamFileBytes(in), file);
}

LoadResult LoadParam(const std::string& path, InputTexts& in) {
  LoadResult result;
  if (!IsRegularFile(path)) return result;
  result.found = true;
  std::string contents;
  // Sixteen items, three of them paths: far below this. A larger file is not one of ours, and is
  // not read into memory whole.
  constexpr std::size_t kMaxBytes = 1 << 20;
  if (FileSize(path) > kMaxBytes) {
    result.problem = "The parameter file " + path +
                     " is larger than 1 MiB, so it cannot be a parameter file; the inputs keep "
                     "their values.";
    return result;
  }
  if (!ReadWholeFile(path, contents, kMaxBytes)) {
    result.problem =
        "The parameter file " + path + " cannot be read; the inputs keep their values.";
    return result;
  }
  ItemReader items(std::move(contents));
  for (Box box : kOrder) {
    std::optional<std::string> item = items.NextText();
    if (!item) break;
    // Stored as soon as it is read: a file that ends after item 6 leaves six boxes replaced and
    // nine as they were.
    in.Text(box) = std::move(*item);
    ++result.itemsRead;
  }
  if (result.itemsRead < 15) {
    result.problem = "The parameter file holds only " + std::to_string(result.itemsRead) +
                     " of its 16 items; the other inputs keep their values.";
    return result;
  }
  const std::optional<std::string> last = items.NextText();
  const std::optional<bool> hb = last ? ParseBoolean(*last) : std::nullopt;
  if (!last) {
    result.problem =
        "The parameter file holds only 15 of its 16 items; the rheology choice keeps its value.";
  } else if (!hb) {
    result.problem = "Item 16 of the parameter file, \"" + *last +
                     "\", is neither #TRUE# nor #FALSE#; the rheology choice keeps its value.";
  } else {
    in.rheology = *hb ? Rheology::HerschelBulkley : Rheology::Bilinear;
    // Counted only for a valid item 16, so for a file that was found itemsRead is 16 exactly when
    // problem is empty.
    ++result.itemsRead;
  }
  return result;
}

std::vector<std::string> LocateBedFile(InputTexts& in, const std::string& paramPath) {
  std::vector<std::string> tried{in.BedFile};
  // An empty path, one that is already a file and an absolute one are final as they stand.
  if (in.BedFile.empty() || IsRegularFile(in.BedFile) ||
      !std::filesystem::path(in.BedFile).is_relative())
    return tried;
  const std::string beside =
      (std::filesystem::path(paramPath).parent_path() / in.BedFile).lexically_normal().string();
  // A parameter path without a folder yields the same text again, which is not listed twice.
  if (beside == in.BedFile) return tried;
  tried.push_back(beside);
  // When neither path is a file, the one typed stays in the inputs.
  if (IsRegularFile(beside)) in.BedFile = beside;
  return tried;
}

}  // namespace dorv
