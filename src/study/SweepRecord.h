#pragma once
// What a sweep.toml records as it was written, for a report of the sweep: its version, sample,
// varied inputs and base texts, and the design a Saltelli sample was drawn in. The plan itself
// is read by ReadSweepToml.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "results/Locations.h"

namespace dorv::study {

struct SweepRecord {
  std::optional<std::string> version;
  std::string sample;
  std::vector<std::pair<std::string, std::string>> vary;  // name, values
  std::vector<std::pair<std::string, std::string>> base;  // key, text (empty for no text)
  std::string designKind;                                 // of [design]; empty without one
  std::optional<int> designRows;
  std::optional<std::int64_t> designInputs;
  std::vector<NamedLocation> at;  // of [hazard]; none without one
  // Of [physics], in the order of kPhysicsNames, the numbers as their shortest texts; none
  // without the block (every option off).
  std::vector<std::pair<std::string, std::string>> physics;
  // Of [posterior_sample], a sample drawn from a calibration's posterior: the SHA-256 of the
  // posterior.csv drawn from and the inputs taken from it (comma-separated); empty otherwise.
  std::string posteriorSha256, posteriorInputs;
};

// Empty on success, else "PATH: cannot be read: WHY" (or "PATH: [hazard] at: WHY").
std::string ReadSweepRecord(const std::string& path, SweepRecord& record);

// The rows of the Saltelli design that the sweep.toml in `dir` records for a summary of `inputs`
// varied inputs; nothing for a sweep of another design, or without a sweep.toml, and with a
// warning for a file that cannot be read or a design of other inputs.
std::optional<int> SaltelliRows(const std::string& dir, std::size_t inputs,
                                std::vector<std::string>& warnings);
// The bed file the sweep.toml in `dir` names in its [base]; empty when there is none to read.
std::string RecordedBedFile(const std::string& dir);

}  // namespace dorv::study
