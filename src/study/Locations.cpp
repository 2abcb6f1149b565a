/*
 * Checks named locations against the two ends of a bed file, and turns a sweep's summary file into
 * one line of text per location. The functions share no state.
 */
#include "study/Locations.h"

#include "bed/BedFile.h"
#include "formats/NumberFormat.h"
#include "results/SummaryTable.h"
#include "results/SweepStatistics.h"

namespace dorv::study {

std::string LocationsFault(const std::vector<NamedLocation>& locations, const std::string& bedFile,
                           const std::string& option) {
  if (locations.empty() || bedFile.empty()) return {};
  ModelState ms;
  if (!ReadBedFile(bedFile, ms).ok) return {};
  // The bed's points run from index 1 to NB, and both end points count as on it.
  const double first = ms.BedLoc[1], last = ms.BedLoc[ms.NB];
  for (const NamedLocation& l : locations) {
    // A NaN fails both comparisons and is reported as outside.
    if (l.x >= first && l.x <= last) continue;
    return option + " " + GeneralNumber(l.x) + (l.name.empty() ? "" : "=" + l.name) +
           ": outside the bed, which runs from " + GeneralNumber(first) + " to " +
           GeneralNumber(last) + " m (" + bedFile + ")";
  }
  return {};
}

std::string ReachLines(const std::vector<NamedLocation>& locations, const std::string& summaryPath,
                       std::string& fault) {
  SweepSummary summary;
  // Assigned even on success, which clears any old text in `fault`.
  fault = ReadSweepSummary(summaryPath, summary);
  if (!fault.empty()) return {};
  const HazardSample sample = SampleOf(summary);
  std::string lines;
  for (const LocationShare& l : LocationShares(sample, locations))
    lines += ReachLine(sample, l) + "\n";
  return lines;
}

}  // namespace dorv::study
