#pragma once
// The bed elevation file: a count, then that many location/elevation pairs.

#include <cstddef>
#include <string>

#include "formats/FileOps.h"
#include "numerics/BedPoints.h"
#include "numerics/ModelState.h"

namespace dorv {

inline constexpr const char* kBedNotSequential =
    "The data in the bed elevation data file is not sequential!";
inline constexpr const char* kBedNonNumeric = "Bed elevation data file contains non-numeric data!";
inline constexpr const char* kBedCannotOpen = "The bed elevation data file cannot be opened!";
inline constexpr const char* kBedBadCount =
    "The bed elevation data file must begin with the number of location, elevation pairs: a whole "
    "number, at least 2!";
inline constexpr const char* kBedEndsEarly =
    "The bed elevation data file ends before all of its location, elevation pairs have been read!";
inline constexpr const char* kBedNotAFile =
    "The bed elevation data file is a folder, a device or a FIFO, not a file!";
inline constexpr const char* kBedTooLarge =
    "The bed elevation data file is larger than 256 MiB, more than a bed is read to!";

// The most a bed file is read to: ten million points and more, as a bed is typed. A count alone
// bounds nothing (a pair may be written at any length), and the file is read before it is counted.
inline constexpr std::size_t kMaxBedBytes = std::size_t{256} << 20;

struct BedReadResult {
  bool ok = false;
  std::string message;  // the fault, when !ok
};

// Reads and checks the file. On success NB, BedLoc, BedElev and BedSlope are replaced; on failure
// the model state is untouched. Only a regular file of at most kMaxBedBytes is read.
BedReadResult ReadBedFile(const std::string& path, ModelState& ms);

// The same checks and the same result for a bed given as its points: fewer than two points, or
// counts that differ, fail as a bad count; a value that is not a finite number as non-numeric.
BedReadResult ReadBedPoints(const BedPoints& bed, ModelState& ms);

// Writes `text` as it stands, then CR LF, replacing any earlier file whole and safely.
// The caller gives the text with its lines already separated by CR LF.
// Returns an empty string on success, else a message, told also in `fault` when given.
std::string WriteBedFile(const std::string& path, const std::string& text,
                         FileFault* fault = nullptr);

}  // namespace dorv
