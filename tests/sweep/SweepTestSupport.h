#pragma once
// Drives the real dorv-sweep executable, as the batch tests drive dorv-batch.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/BatchTestSupport.h"
#include "app/batch/BatchRun.h"
#include "results/CsvFields.h"
#include "study/Summary.h"

namespace dorvtest {

inline Child SpawnSweep(const std::vector<std::string>& args, const fs::path& cwd,
                        const fs::path& captureDir) {
  return SpawnProgram(DORV_SWEEP_EXE, args, cwd, captureDir);
}

inline Result RunSweepExe(const std::vector<std::string>& args, const fs::path& cwd) {
  TempDir capture;
  return Wait(SpawnSweep(args, cwd, capture.path()), std::chrono::seconds(240));
}

// A working folder with a steep bed (strongly driven runs) and a flat one, and a base case.
struct SweepCase {
  TempDir dir;
  Params params;

  SweepCase() {
    WriteFile(dir / "steep.bed", kSteepBed);
    WriteFile(dir / "flat.bed", "2\r\n-1000 0\r\n100000 0\r\n");
    params.BedFile = (dir / "steep.bed").string();
  }
  std::string ParamPath(const std::string& name = "base.prm") {
    WriteFile(dir / name, params.Bytes());
    return (dir / name).string();
  }
  Result Sweep(std::vector<std::string> args) { return RunSweepExe(args, dir.path()); }
  std::string Summary(const std::string& out) { return ReadFile(dir / out / "summary.csv"); }
};

// Summary lines without their wall time, the header included.
inline std::vector<std::string> WithoutWallTimes(const std::string& summary) {
  std::vector<std::string> lines;
  std::vector<std::string> f;
  std::size_t wall = std::string::npos;
  std::size_t start = 0;
  while (start < summary.size()) {
    const auto nl = summary.find('\n', start);
    const std::string line = summary.substr(start, nl == std::string::npos ? nl : nl - start);
    dorv::SplitFields(line, f);
    if (wall == std::string::npos) {
      wall = static_cast<std::size_t>(std::find(f.begin(), f.end(), "wall_s") - f.begin());
    }
    std::string kept;
    for (std::size_t k = 0; k < f.size(); ++k) {
      if (k == wall) continue;
      if (k > 0) kept += ',';
      kept += dorv::QuotedField(f[k]);
    }
    lines.push_back(kept);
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

// The lines dorv-batch ends a run with on stderr, as the summary row tells of the same run: equal
// to them when every measure of the row equals the run's to the digit dorv-batch prints.
inline std::string DepositLinesOf(const dorv::sweep::Row& row) {
  dorv::RunEnd end;
  for (int k = 0; k <= static_cast<int>(dorv::StopReason::NotRun); ++k) {
    if (row.stopReason == dorv::StopReasonKey(static_cast<dorv::StopReason>(k)))
      end.stopReason = static_cast<dorv::StopReason>(k);
  }
  end.atRest = row.atRest.value_or(false);
  end.frontLocation = row.front;
  end.tailLocation = row.tail;
  end.runout = row.runout;
  end.depositLength = row.depositLength;
  end.maxFinalDepth = row.maxFinalDepth;
  end.maxFrontVelocity = row.maxFrontVelocity;
  end.massTravel = row.massTravel;
  end.massDrop = row.massDrop;
  end.frontDropOverTravel = row.frontDropOverTravel;
  end.beyondBed = row.beyondBed.value_or(false);
  return dorv::batch::DepositLines(end);
}

}  // namespace dorvtest
