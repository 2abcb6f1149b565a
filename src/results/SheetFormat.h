#pragma once
// The layout of the output sheet and the front-tracking sheet, the one the writer (ResultSheets)
// and the reader (SheetReader) both follow: titles, the header's records, the profile blocks, the
// front rows and the closing notes. Other programs read the sheets as they have always been
// written: a change here changes every sheet.

#include <span>
#include <string>
#include <string_view>

#include "numerics/Rheology.h"

namespace dorv {

// Record 1: the sheet's title, then the date and time of the run.
inline constexpr std::string_view kOutputSheetTitle = "DORV.  Output Sheet";
inline constexpr std::string_view kFrontSheetTitle = "DORV.  Front Tracking Sheet";

// What records 1 to 8 of either sheet hold.
struct SheetHeader {
  std::string title;  // kOutputSheetTitle or kFrontSheetTitle
  // "Herschel-Buckley" is kept misspelt, as every sheet written so far has it.
  std::string rheology;  // its sheet name: "Herschel-Buckley" or "Bilinear"
  double XTail = 0, InitLen = 0, Dmax = 0;
  double GammaR = 0, HBExp = 0, TauY = 0, RhoMud = 0;
  double ArtVisc = 0, delt = 0, EndTime = 0;
  int NMax = 0;
};

// One value of the header and its title in the record above it.
struct HeaderColumn {
  enum Kind {
    kNumber,    // `number`, in the general number form
    kRheology,  // the rheology's sheet name, in quotes
    kNodes,     // NMax, a whole number from 2 to 32767
  };
  const char* title;  // nullptr where the rheology gives it: `rheologyTitle`
  Kind kind;
  double SheetHeader::*number = nullptr;
  const char* RheologyInfo::*rheologyTitle = nullptr;
};

// Records 2 to 7 are three pairs: a record of titles, then the record of the values under them.
// Record 8 is empty.
inline constexpr HeaderColumn kHeaderDeposit[] = {
    {.title = "Tail Position", .kind = HeaderColumn::kNumber, .number = &SheetHeader::XTail},
    {.title = "Initial Length(m)", .kind = HeaderColumn::kNumber, .number = &SheetHeader::InitLen},
    {.title = "Initial Maximum Depth(m)",
     .kind = HeaderColumn::kNumber,
     .number = &SheetHeader::Dmax},
};
inline constexpr HeaderColumn kHeaderMud[] = {
    {.title = "Rheology", .kind = HeaderColumn::kRheology},
    {.title = "Gamma_r (1/s)", .kind = HeaderColumn::kNumber, .number = &SheetHeader::GammaR},
    {.title = nullptr,
     .kind = HeaderColumn::kNumber,
     .number = &SheetHeader::HBExp,
     .rheologyTitle = &RheologyInfo::exponentTitle},
    {.title = nullptr,
     .kind = HeaderColumn::kNumber,
     .number = &SheetHeader::TauY,
     .rheologyTitle = &RheologyInfo::yieldTitle},
    {.title = "Mud Density(kg/m^3)", .kind = HeaderColumn::kNumber, .number = &SheetHeader::RhoMud},
};
inline constexpr HeaderColumn kHeaderRun[] = {
    {.title = "Artificial Viscosity",
     .kind = HeaderColumn::kNumber,
     .number = &SheetHeader::ArtVisc},
    {.title = "Nodes", .kind = HeaderColumn::kNodes},
    {.title = "Time Step (s)", .kind = HeaderColumn::kNumber, .number = &SheetHeader::delt},
    {.title = "End Time (min)", .kind = HeaderColumn::kNumber, .number = &SheetHeader::EndTime},
};
inline constexpr std::span<const HeaderColumn> kHeaderPairs[] = {kHeaderDeposit, kHeaderMud,
                                                                 kHeaderRun};

inline const char* HeaderTitle(const HeaderColumn& column, const RheologyInfo& rheology) {
  return column.title ? column.title : rheology.*column.rheologyTitle;
}

// A column of profile blocks or front rows: its title, and the number pattern of its values
// (NumberFormat.h), which stand in quotes.
struct SheetColumn {
  std::string_view title;
  std::string_view pattern;
};

// The output sheet, after the header: profile blocks, each a title record ("Time = 12.345min"),
// the column titles, a record per node, and an empty record.
inline constexpr std::string_view kBlockTitleStart = "Time = ";
inline constexpr std::string_view kBlockTimePattern = "#0.000";
inline constexpr std::string_view kBlockTitleEnd = "min";
enum ProfileColumn { kProfileLocation, kProfileDepth, kProfileVelocity, kProfileColumnCount };
inline constexpr SheetColumn kProfileColumns[kProfileColumnCount] = {
    {"Location(m)", "#0.000"},
    {"Depth (m)", "#0.00000000"},
    {"Average Velocity (m/s)", "#0.00000000"},
};

// The front-tracking sheet, after the header: the column titles, then a record per front row.
enum FrontColumn { kFrontTime, kFrontLocation, kFrontVelocity, kFrontColumnCount };
inline constexpr SheetColumn kFrontColumns[kFrontColumnCount] = {
    {"Time (min)", "#0.0000"},
    {"Front Location (m)", "#0.0000"},
    {"Front Velocity (m/s)", "#0.0000"},
};

// Closing notes, records of one field after the last block and the last front row: of a run that
// did not end as it should have, of the implicit scheme (SchemeNote), of a flow beyond the bed.
// More than one may follow each other.
// The run went unsound at `totalTime` (min).
inline constexpr std::string_view kUnsoundNoteStart = "Run became unstable at ";
std::string UnsoundNote(double totalTime);
// A sheet of the run could no longer be written at `totalTime` (min); `fault` says which and why.
inline constexpr std::string_view kCutShortNoteStart = "Run stopped at ";
std::string CutShortNote(double totalTime, const std::string& fault);
// Whether a closing note says the run was stopped early (unsound or cut short), as against one that
// only describes it (the scheme, a flow beyond the bed).
bool IsStopNote(std::string_view note);
// Whether a note is one that CutShortNote wrote.
bool IsCutShortNote(std::string_view note);
// The front passed the last bed point `lastBedPoint` (m), first seen at `time` (min): beyond it the
// last bed segment's slope was carried on.
std::string BeyondBedNote(double lastBedPoint, double time);
// The run was to go on past its end time until the deposit came to rest, to `ceiling` (min) at
// most.
std::string UntilRestNote(double ceiling);
// The note that begins every beyond-bed note, for readers that tell notes apart.
inline constexpr std::string_view kBeyondBedNoteStart = "Front beyond the last bed point (";

}  // namespace dorv
