#include "results/SheetFormat.h"

#include "formats/NumberFormat.h"

namespace dorv {

std::string UnsoundNote(double totalTime) {
  return "Run became unstable at " + FormatPattern(totalTime, "#0.0000") +
         " min: a node overtook its neighbour or a value is no longer a finite number.  "
         "A smaller time step (try Calculate Time Step) or more nodes is the usual remedy.";
}

namespace {

constexpr std::string_view kCutShortStart = "Run stopped at ";
constexpr std::string_view kCutShortEnd = ".  The results end here.";

}  // namespace

std::string CutShortNote(double totalTime, const std::string& fault) {
  return std::string(kCutShortStart) + FormatPattern(totalTime, "#0.0000") + " min: " + fault +
         std::string(kCutShortEnd);
}

bool IsCutShortNote(std::string_view note) {
  return note.starts_with(kCutShortStart) && note.ends_with(kCutShortEnd);
}

std::string BeyondBedNote(double lastBedPoint, double time) {
  return std::string(kBeyondBedNoteStart) + FormatPattern(lastBedPoint, "#0.0000") + " m) at " +
         FormatPattern(time, "#0.0000") +
         " min: the slope of the last bed segment was carried on beyond it.";
}

}  // namespace dorv
