#pragma once
// A table of the tidy kind read back for a test: rows without their line ends, split at the
// commas (its fields hold no quotes), the header row first.

#include <string>
#include <utility>
#include <vector>

namespace dorvtest {

inline std::vector<std::vector<std::string>> Rows(const std::string& bytes) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(start, end - start);
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
      const std::size_t comma = line.find(',', from);
      fields.push_back(
          line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    rows.push_back(std::move(fields));
    start = end + 1;
  }
  return rows;
}

}  // namespace dorvtest
