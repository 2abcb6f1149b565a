#pragma once
// A file's bytes read or written whole, for tests that set up inputs and look at results.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace dorvtest {

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace dorvtest
