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
  Child c;
  c.outPath = captureDir / "stdout.txt";
  c.errPath = captureDir / "stderr.txt";
  std::vector<std::string> all{DORV_SWEEP_EXE};
  all.insert(all.end(), args.begin(), args.end());
  c.pid = fork();
  if (c.pid == 0) {
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(c.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(all[0].c_str(), argv.data());
    _exit(127);
  }
  return c;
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
  for (const auto& r : dorv::sweep::ReadSummary(path.string(), values).rows) rows[r.number] = r;
  return rows;
}

}  // namespace dorvtest
