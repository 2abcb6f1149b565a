/*
 * Turns a bed, read from a file or handed over as points, into the count, locations, elevations
 * and segment slopes that BedSlopeAt searches, and writes bed text to disk. Both readers gather
 * their results in local vectors or leave the given points alone, and touch the model state only
 * after the last check has passed. Strictly rising locations keep the slope divisions and that
 * later binary search valid.
 */
#include "bed/BedFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "formats/FileOps.h"
#include "formats/Numbers.h"
#include "formats/Records.h"

namespace dorv {

namespace {

BedReadResult Fault(const char* message) { return {false, message}; }

// A missing item and an unparsable one both give false with `value` unchanged, so ReadBedFile
// keeps the items themselves to tell the two apart.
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
  switch (ReadRegularFile(path, contents, kMaxBedBytes)) {
    case RegularRead::kRead: break;
    case RegularRead::kCannotRead: return Fault(kBedCannotOpen);
    case RegularRead::kFolder:
    case RegularRead::kNotRegular: return Fault(kBedNotAFile);
    case RegularRead::kTooLarge: return Fault(kBedTooLarge);
  }
  ItemReader items(std::move(contents));

  double count = 0;
  // The range is settled before the cast, which is undefined for a double that int32 cannot hold.
  // A count of 2.5 differs from its floor and fails.
  if (!AsNumber(items.NextNumber(), count) || count != std::floor(count) || count < 2 ||
      count > 2147483647.0)
    return Fault(kBedBadCount);
  const auto nb = static_cast<std::int32_t>(count);

  // A pair takes at least four bytes ("1 2" and a separator), so no more than a quarter of the
  // file's bytes are reserved however large the count: a count far beyond what the file holds
  // fails at its end instead of taking the memory first, and a true count is never exceeded.
  const std::size_t room =
      std::min<std::size_t>(static_cast<std::size_t>(nb), items.size() / 4 + 1);
  std::vector<double> loc, elev, slope;
  loc.reserve(room);
  elev.reserve(room);
  slope.reserve(room);
  for (std::int32_t i = 1; i <= nb; ++i) {
    const std::optional<std::string> xItem = items.NextNumber();
    const std::optional<std::string> zItem = items.NextNumber();
    double x = 0;
    double z = 0;
    const bool xNumber = AsNumber(xItem, x);
    const bool zNumber = AsNumber(zItem, z);
    // Order is judged first: after location 5, a location 4 with no elevation reports the
    // sequence, not the early end. Equal locations fail too, so the divisor below is never zero.
    if (i > 1 && xNumber && !(x > loc.back())) return Fault(kBedNotSequential);
    if (!xItem || !zItem) return Fault(kBedEndsEarly);
    if (!xNumber || !zNumber) return Fault(kBedNonNumeric);
    loc.push_back(x);
    elev.push_back(z);
    if (i > 1) {
      const std::size_t k = loc.size() - 1;
      // Positive where the bed falls: (0, 10) to (5, 8) gives 2 / 5 = 0.4. The first point adds
      // none, leaving nb - 1 slopes.
      slope.push_back(-(elev[k] - elev[k - 1]) / (loc[k] - loc[k - 1]));
    }
  }

  items = ItemReader(std::string());  // the file's text is not needed any more
  ms.NB = nb;
  ms.BedLoc.Adopt(std::move(loc));
  ms.BedElev.Adopt(std::move(elev));
  ms.BedSlope.Adopt(std::move(slope));
  return {true, {}};
}

BedReadResult ReadBedPoints(const BedPoints& bed, ModelState& ms) {
  const std::size_t n = bed.location.size();
  if (n < 2 || n != bed.elevation.size() || n > 2147483647u) return Fault(kBedBadCount);
  std::vector<double> slope;
  slope.reserve(n - 1);
  for (std::size_t k = 0; k < n; ++k) {
    const double x = bed.location[k];
    const double z = bed.elevation[k];
    // A non-finite location is left to the next test, so it counts as non-numeric; the previous
    // one has already passed as finite.
    if (k > 0 && std::isfinite(x) && !(x > bed.location[k - 1])) return Fault(kBedNotSequential);
    if (!std::isfinite(x) || !std::isfinite(z)) return Fault(kBedNonNumeric);
    if (k > 0) slope.push_back(-(z - bed.elevation[k - 1]) / (x - bed.location[k - 1]));
  }
  ms.NB = static_cast<std::int32_t>(n);
  ms.BedLoc.Adopt(std::vector<double>(bed.location));
  ms.BedElev.Adopt(std::vector<double>(bed.elevation));
  ms.BedSlope.Adopt(std::move(slope));
  return {true, {}};
}

std::string WriteBedFile(const std::string& path, const std::string& text, FileFault* fault) {
  std::string bytes = text;
  bytes += "\r\n";
  // Receives the fault details when the caller passes no `fault`.
  FileFault ignored;
  return ReplaceFileSafely(path, bytes, fault ? *fault : ignored);
}

}  // namespace dorv
