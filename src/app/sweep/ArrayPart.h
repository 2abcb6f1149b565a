#pragma once
// One array task's share of a sweep's summary, DIR/parts/part-K.csv: a line naming the sweep it
// belongs to, then the summary's header and rows. A task writes its rows into a file of its own
// and puts the whole part in place by a rename; its marker, part-K.done, follows once every case
// of the chunk has a row, and says how many rows the part holds.

#include <cstddef>
#include <string>
#include <vector>

#include "study/Summary.h"
#include "study/SweepPlan.h"

namespace dorv::sweep {

// The sweep a part belongs to: a hash of what decides its cases and rows.
std::string SweepHash(const SweepPlan& plan);

// DIR/parts/part-K plus `ext` (".csv", ".done").
std::string PartPath(const std::string& dir, int part, const char* ext);
// The number K of a name part-K plus `ext`; 0 when the name is not one.
int PartNumber(const std::string& name, const char* ext);

struct PartFile {
  bool found = false;
  std::vector<Row> rows;  // its finished rows, each a case of the sweep
  std::string problem;    // why it cannot be taken, naming it; nothing is read then
};
// A part of the sweep (or a task's own file of one). Anything but a regular file is refused
// unread. A last line without its line end, cut short by a hard stop, is left out. `cases` are
// the sweep's cases from cases.front().number on, of `total` in all (all of them when not
// given): a row of one of them must have its values; a row of another case of the sweep is
// taken as it is, for --collect to check.
PartFile ReadPart(const std::string& path, const SweepPlan& plan, const std::vector<Case>& cases,
                  std::size_t total = 0);

// The whole part: the sweep's line, the header, the rows by case number.
std::string PartText(const SweepPlan& plan, int part, const std::vector<Row>& rows);
std::string MarkerText(const SweepPlan& plan, int part, std::size_t rows);
// Empty when the marker at `path` says that its part holds `rows` rows of this sweep; else why
// not, naming it.
std::string MarkerFault(const std::string& path, const SweepPlan& plan, int part, std::size_t rows);

}  // namespace dorv::sweep
