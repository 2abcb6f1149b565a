/*
 * Turns a sweep.toml back into plain values and answers two narrower questions from them.
 * SaltelliRows and RecordedBedFile each look for the file in a folder and pass it through
 * ReadSweepRecord into a record of their own, so they share no state. Absent keys are no fault to
 * the reader; SaltelliRows decides for itself which ones it cannot do without.
 */
#include "study/SweepRecord.h"

#include <toml++/toml.h>

#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "numerics/PhysicsOptions.h"

namespace dorv::study {

std::string ReadSweepRecord(const std::string& path, SweepRecord& record) {
  // Cleared first, so a reused record keeps nothing from an earlier file, even when parsing fails.
  record = SweepRecord{};
  toml::table t;
  try {
    t = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    return path + ": cannot be read: " + std::string(e.description());
  }
  record.version = t["version"].value<std::string>();
  record.sample = t["sample"].value_or(std::string());
  if (const toml::array* vary = t["vary"].as_array()) {
    for (const toml::node& n : *vary) {
      if (const toml::table* v = n.as_table()) {
        // An entry without a name or values still takes its place, with empty text; entries that
        // are not tables are skipped.
        record.vary.emplace_back((*v)["name"].value_or(std::string()),
                                 (*v)["values"].value_or(std::string()));
      }
    }
  }
  if (const toml::table* base = t["base"].as_table()) {
    for (const auto& [key, node] : *base)
      record.base.emplace_back(std::string(key.str()), node.value_or(std::string()));
  }
  record.designKind = t["design"]["kind"].value_or(std::string());
  record.designRows = t["design"]["rows"].value<int>();
  record.designInputs = t["design"]["inputs"].value<std::int64_t>();
  if (const toml::table* physics = t["physics"].as_table()) {
    for (const char* name : kPhysicsNames) {
      const toml::node* n = physics->get(name);
      if (!n) continue;
      // Text is tried first and kept as written. Other values go through double, so 2 and 2.0
      // yield the same text.
      if (const auto word = n->value_exact<std::string>()) {
        record.physics.emplace_back(name, *word);
      } else if (const auto number = n->value<double>()) {
        record.physics.emplace_back(name, ShortestText(*number));
      }
    }
  }
  record.posteriorSha256 = t["posterior_sample"]["posterior_sha256"].value_or(std::string());
  record.posteriorInputs = t["posterior_sample"]["inputs"].value_or(std::string());
  // Looking up the node first tells an absent key, which is fine, from one holding something other
  // than text, which is a fault.
  if (const toml::node* at = t["hazard"]["at"].node()) {
    const auto text = at->value<std::string>();
    const std::string why = text ? ParseLocations(*text, record.at) : "it is not a text";
    if (!why.empty()) return path + ": [hazard] at: " + why;
  }
  return {};
}

std::optional<int> SaltelliRows(const std::string& dir, std::size_t inputs,
                                std::vector<std::string>& warnings) {
  const std::string tomlPath = JoinPath(dir, "sweep.toml");
  if (!IsRegularFile(tomlPath)) return std::nullopt;
  SweepRecord record;
  // A fault in [hazard] ends here too, although the design was already read.
  if (std::string fault = ReadSweepRecord(tomlPath, record); !fault.empty()) {
    warnings.push_back(fault + "; no Sobol indices");
    return std::nullopt;
  }
  if (record.designKind != "saltelli") return std::nullopt;
  const auto& rows = record.designRows;
  const auto& designed = record.designInputs;
  // With inputs = 3, a design of 4 inputs or of 0 rows is refused with a warning.
  if (!rows || *rows < 1 || !designed || *designed != static_cast<std::int64_t>(inputs)) {
    warnings.push_back(tomlPath + ": its Saltelli design does not match the summary's " +
                       std::to_string(inputs) + " varied inputs; no Sobol indices");
    return std::nullopt;
  }
  return *rows;
}

std::string RecordedBedFile(const std::string& dir) {
  const std::string tomlPath = JoinPath(dir, "sweep.toml");
  SweepRecord record;
  // Any read fault gives an empty name, without a warning.
  if (!IsRegularFile(tomlPath) || !ReadSweepRecord(tomlPath, record).empty()) return {};
  for (const auto& [key, text] : record.base) {
    if (key == "BedFile") return text;
  }
  return {};
}

}  // namespace dorv::study
