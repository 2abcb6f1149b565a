#include "study/Locations.h"

#include "bed/BedFile.h"
#include "formats/NumberFormat.h"

namespace dorv::study {

std::string LocationsFault(const std::vector<NamedLocation>& locations, const std::string& bedFile,
                           const std::string& option) {
  if (locations.empty() || bedFile.empty()) return {};
  ModelState ms;
  if (!ReadBedFile(bedFile, ms).ok) return {};
  const double first = ms.BedLoc[1], last = ms.BedLoc[ms.NB];
  for (const NamedLocation& l : locations) {
    if (l.x >= first && l.x <= last) continue;
    return option + " " + GeneralNumber(l.x) + (l.name.empty() ? "" : "=" + l.name) +
           ": outside the bed, which runs from " + GeneralNumber(first) + " to " +
           GeneralNumber(last) + " m (" + bedFile + ")";
  }
  return {};
}

}  // namespace dorv::study
