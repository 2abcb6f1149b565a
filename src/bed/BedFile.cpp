#include "bed/BedFile.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "formats/FileOps.h"
#include "formats/Records.h"
#include "formats/Numbers.h"

namespace dorv {

namespace {

BedReadResult Fault(const char* message) { return {false, message}; }

bool AsNumber(const std::optional<std::string>& item, double& value) {
  if (!item) return false;
  const std::optional<double> v = ParseNumber(*item);
  if (!v) return false;
  value = *v;
  return true;
}

}  // namespace

BedReadResult ReadBedFile(const std::string& path, ModelState& ms) {
  std::string contents;
  if (!ReadWholeFile(path, contents)) return Fault(kBedCannotOpen);
  ItemReader items(std::move(contents));

  double count = 0;
  if (!AsNumber(items.NextNumber(), count) || count != std::floor(count) || count < 2 ||
      count > 2147483647.0)
    return Fault(kBedBadCount);
  const auto nb = static_cast<std::int32_t>(count);

  // Grown pair by pair rather than sized by the count: a count far beyond what the file holds
  // then fails at its end instead of taking the memory first.
  std::vector<double> loc, elev, slope;
  for (std::int32_t i = 1; i <= nb; ++i) {
    const std::optional<std::string> xItem = items.NextNumber();
    const std::optional<std::string> zItem = items.NextNumber();
    double x = 0;
    double z = 0;
    const bool xNumber = AsNumber(xItem, x);
    const bool zNumber = AsNumber(zItem, z);
    if (i > 1 && xNumber && !(x > loc.back())) return Fault(kBedNotSequential);
    if (!xItem || !zItem) return Fault(kBedEndsEarly);
    if (!xNumber || !zNumber) return Fault(kBedNonNumeric);
    loc.push_back(x);
    elev.push_back(z);
    if (i > 1) {
      const std::size_t k = loc.size() - 1;
      slope.push_back(-(elev[k] - elev[k - 1]) / (loc[k] - loc[k - 1]));
    }
  }

  ms.NB = nb;
  ms.BedLoc.Create(nb);
  ms.BedElev.Create(nb);
  ms.BedSlope.Create(nb - 1);
  for (std::int32_t i = 1; i <= nb; ++i) {
    ms.BedLoc[i] = loc[static_cast<std::size_t>(i - 1)];
    ms.BedElev[i] = elev[static_cast<std::size_t>(i - 1)];
  }
  for (std::int32_t i = 1; i <= nb - 1; ++i) ms.BedSlope[i] = slope[static_cast<std::size_t>(i - 1)];
  return {true, {}};
}

std::string WriteBedFile(const std::string& path, const std::string& text) {
  std::string bytes = text;
  bytes += "\r\n";
  return ReplaceFileSafely(path, bytes);
}

}  // namespace dorv
