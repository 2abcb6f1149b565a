#pragma once
// Reads back what a run wrote: the output sheet, the front-tracking sheet, and a sweep's summary.
// Values that are not finite numbers ("NaN", "Infinity") are kept as such; the figures leave
// them out.

#include <string>
#include <string_view>
#include <vector>

namespace dorv {

// Records 1 to 8 of either sheet.
struct SheetHeader {
  std::string title;     // "DORV.  Output Sheet" or "DORV.  Front Tracking Sheet"
  // "Herschel-Buckley" is kept misspelt, as every sheet written so far has it.
  std::string rheology;  // "Herschel-Buckley" or "Bilinear"
  double XTail = 0, InitLen = 0, Dmax = 0;
  double GammaR = 0, HBExp = 0, TauY = 0, RhoMud = 0;
  double ArtVisc = 0, delt = 0, EndTime = 0;
  int NMax = 0;
};

struct ProfileBlock {
  double time = 0;  // min, as the block's title gives it (three decimals)
  std::vector<double> x, depth, velocity;  // m, m, m/s per node
};

struct OutputSheet {
  SheetHeader header;
  std::vector<ProfileBlock> blocks;
  // The closing notes of a run stopped early (unsound, or its results cut short), else empty.
  std::string note;
};

struct FrontSheet {
  SheetHeader header;
  std::vector<double> time, location, velocity;  // min, m, m/s
  std::string note;
};

// Each returns an empty string on success, else a message naming the file and the line. A sheet
// that ends inside a profile block or a record is refused: it is not a whole result.
std::string ParseOutputSheet(std::string_view bytes, const std::string& name, OutputSheet& sheet);
std::string ParseFrontSheet(std::string_view bytes, const std::string& name, FrontSheet& sheet);
std::string ReadOutputSheet(const std::string& path, OutputSheet& sheet);
std::string ReadFrontSheet(const std::string& path, FrontSheet& sheet);

// A sweep's summary: a header row naming the columns, then one row per case. The varied inputs
// are the columns between `case` and `outcome`.
struct SweepSummary {
  std::vector<std::string> inputs;  // names of the varied inputs, in column order
  struct Case {
    std::string name;
    std::vector<double> values;  // one per varied input; NaN where not a number
    std::string outcome;         // complete, out_of_gas, unsound, refused, stopped
    double runout = 0;           // m; NaN when the summary gives none
  };
  std::vector<Case> cases;
};

std::string ParseSweepSummary(std::string_view bytes, const std::string& name,
                              SweepSummary& summary);
std::string ReadSweepSummary(const std::string& path, SweepSummary& summary);

// One comma-separated line split into fields: quoted fields lose their quotes (a doubled quote
// inside stands for one). False when a quote is left open.
bool SplitFields(std::string_view line, std::vector<std::string>& fields);

}  // namespace dorv
