#pragma once
// Drives the real dorv-sweep executable, as the batch tests drive dorv-batch.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"
#include "app/sweep/Summary.h"

namespace dorvtest {

inline Child SpawnSweep(const std::vector<std::string>& args, const fs::path& cwd,
                        const fs::path& captureDir) {
  return SpawnProgram(DORV_SWEEP_EXE, args, cwd, captureDir);
}

inline Result RunSweepExe(const std::vector<std::string>& args, const fs::path& cwd) {
  TempDir capture;
  return Wait(SpawnSweep(args, cwd, capture.path()), std::chrono::seconds(240));
}

// Summary lines without their last field (the wall time), the header included.
inline std::vector<std::string> WithoutWallTimes(const std::string& summary) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < summary.size()) {
    const auto nl = summary.find('\n', start);
    std::string line = summary.substr(start, nl == std::string::npos ? nl : nl - start);
    lines.push_back(line.substr(0, line.rfind(',')));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// The rows of a summary by case number.
inline std::map<int, dorv::sweep::Row> SummaryRows(const fs::path& path, std::size_t values) {
  std::map<int, dorv::sweep::Row> rows;
  for (const auto& r : dorv::ReadSummary(path.string(), values).rows) rows[r.number] = r;
  return rows;
}

}  // namespace dorvtest
