/*
 * Builds the closing notes of the sheets and recognises them again by the same constants, so that
 * writing and reading agree on the wording. Times and distances go in with four decimals.
 */
#include "results/SheetFormat.h"

#include "formats/NumberFormat.h"

namespace dorv {

std::string UnsoundNote(double totalTime) {
  return std::string(kUnsoundNoteStart) + FormatPattern(totalTime, "#0.0000") +
         " min: a node overtook its neighbour or a value is no longer a finite number.  "
         "A smaller time step (try Calculate Time Step) or more nodes is the usual remedy.";
}

namespace {

// Shared by CutShortNote and IsCutShortNote; changing it would leave the notes in sheets already
// written unrecognised.
constexpr std::string_view kCutShortEnd = ".  The results end here.";

}  // namespace

std::string CutShortNote(double totalTime, const std::string& fault) {
  return std::string(kCutShortNoteStart) + FormatPattern(totalTime, "#0.0000") + " min: " + fault +
         std::string(kCutShortEnd);
}

// The fault in the middle varies, so only the two fixed ends are compared, and both must match.
bool IsCutShortNote(std::string_view note) {
  return note.starts_with(kCutShortNoteStart) && note.ends_with(kCutShortEnd);
}

bool IsStopNote(std::string_view note) {
  return note.starts_with(kUnsoundNoteStart) || note.starts_with(kCutShortNoteStart);
}

std::string UntilRestNote(double ceiling) {
  return "Run on past the end time until at rest, to " + FormatPattern(ceiling, "#0.0000") +
         " min at most.";
}

std::string BeyondBedNote(double lastBedPoint, double time) {
  return std::string(kBeyondBedNoteStart) + FormatPattern(lastBedPoint, "#0.0000") + " m) at " +
         FormatPattern(time, "#0.0000") +
         " min: the slope of the last bed segment was carried on beyond it.";
}

}  // namespace dorv
