#pragma once
// Names for parameterised cases: ctest lists a case by its name, so the name has to say the case
// and be the same in every build. A name may hold only letters, digits and '_'.

#include <sstream>
#include <string>

namespace dorvtest {

// 0.5 -> "0p5", -5 -> "m5", 1e9 -> "1e09": the number as it would print, spelled in name letters.
inline void AppendNamePart(std::string& name, double v) {
  std::ostringstream os;
  os << v;
  for (const char ch : os.str()) {
    if (ch == '-') {
      name += 'm';
    } else if (ch == '.') {
      name += 'p';
    } else if (ch != '+') {
      name += ch;
    }
  }
}
inline void AppendNamePart(std::string& name, int v) { name += std::to_string(v); }
inline void AppendNamePart(std::string& name, const char* text) { name += text; }

// CaseName("nb", 5, "_x", 10.5) is "nb5_x10p5".
template <class... Parts>
std::string CaseName(const Parts&... parts) {
  std::string name;
  (AppendNamePart(name, parts), ...);
  return name;
}

}  // namespace dorvtest
