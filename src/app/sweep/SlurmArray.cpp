#include "app/sweep/SlurmArray.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>

#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "app/common/StopSignals.h"
#include "app/sweep/Calibration.h"
#include "formats/FileOps.h"

namespace dorv::sweep {

namespace fs = std::filesystem;

namespace {

constexpr double kTaskSeconds = 300;  // an array task should last minutes
constexpr int kMaxArrayTasks = 1000;  // Slurm's default MaxArraySize is 1001

std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// An #SBATCH file name as sbatch reads it: the folder (without a backslash) in double quotes, a
// quote in it escaped and every '%' doubled, so that its name is no file name pattern; then the
// pattern.
std::string SbatchFileName(const std::string& dir, const std::string& pattern) {
  std::string q = "\"";
  for (char c : dir) {
    if (c == '"') q += '\\';
    q += c;
    if (c == '%') q += '%';
  }
  return q + "/" + pattern + "\"";
}

std::string SelfPath() {
  std::error_code ec;
  const fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(kProgram) : p.string();
}

std::string PartPath(const std::string& dir, int part, const char* ext) {
  return JoinPath(JoinPath(dir, "parts"), "part-" + std::to_string(part) + ext);
}

}  // namespace

std::string UnsafeForScript(const std::string& dir) {
  // A line break would end the quoted name in the script and in sbatch's directives alike; a
  // backslash makes Slurm drop it and leave the output file's pattern unexpanded.
  if (dir.find_first_of(std::string("\n\r\\\0", 4)) == std::string::npos) return {};
  return "--out-dir: a folder whose name holds a line break or a backslash cannot be named in a "
         "batch script; give another --out-dir";
}

int WriteSlurmArray(const SweepPlan& plan, const SweepOptions& opt, const std::vector<Case>& cases,
                    Session& session, std::ostream& out) {
  std::error_code ec;
  const std::string dir = fs::absolute(opt.outDir, ec).lexically_normal().string();
  fs::create_directories(JoinPath(dir, "parts"), ec);
  const int cpus = opt.jobs > 0 ? opt.jobs : 1;
  int chunk = opt.chunk;
  if (chunk == 0) {
    double nodeSteps = 0;
    for (const Case& c : cases) nodeSteps += NodeSteps(CaseInputs(plan, c.values));
    const auto probe = ProbeSecondsPerNodeStep(plan, cases.front());
    const double perCase = probe ? nodeSteps / cases.size() * *probe : 1.0;
    chunk = std::max(1, static_cast<int>(kTaskSeconds * cpus / std::max(perCase, 1e-6)));
  }
  const int n = static_cast<int>(cases.size());
  chunk = std::max(chunk, (n + kMaxArrayTasks - 1) / kMaxArrayTasks);
  const int tasks = (n + chunk - 1) / chunk;

  std::string list = "case";
  for (const Vary& v : plan.vary) list += "," + v.name;
  list += "\n";
  for (const Case& c : cases) {
    list += std::to_string(c.number);
    for (const std::string& v : c.values) list += "," + v;
    list += "\n";
  }
  std::string fault = ReplaceFileSafely(JoinPath(dir, "cases.csv"), list);
  const std::string script =
      "#!/bin/sh\n"
      "# dorv-sweep: " +
      std::to_string(n) + " cases in " + std::to_string(tasks) + " array tasks of at most " +
      std::to_string(chunk) +
      " cases.\n"
      "# Submit with: sbatch " +
      ShellQuoted(JoinPath(dir, "sweep.sbatch")) +
      "\n"
      "# Then merge the parts with: dorv-sweep --collect " +
      ShellQuoted(dir) +
      "\n"
      "#SBATCH --job-name=dorv-sweep\n"
      "#SBATCH --array=1-" +
      std::to_string(tasks) +
      "\n"
      "#SBATCH --cpus-per-task=" +
      std::to_string(cpus) +
      "\n"
      "#SBATCH --output=" +
      SbatchFileName(JoinPath(dir, "parts"), "slurm-%A_%a.out") +
      "\n"
      "if [ -z \"${DORV_SWEEP:-}\" ]; then DORV_SWEEP=" +
      ShellQuoted(SelfPath()) +
      "; fi\n"
      "exec \"$DORV_SWEEP\" --run-part \"$SLURM_ARRAY_TASK_ID\" --chunk " +
      std::to_string(chunk) + " --jobs \"${SLURM_CPUS_PER_TASK:-" + std::to_string(cpus) +
      "}\" --quiet --out-dir " + ShellQuoted(dir) + (opt.keepSheets ? " --keep-sheets" : "") + "\n";
  if (fault.empty()) fault = ReplaceFileSafely(JoinPath(dir, "sweep.sbatch"), script);
  if (!fault.empty()) {
    session.Say(fault);
    return app::kExitResultFile;
  }
  out << "Wrote " << JoinPath(dir, "sweep.sbatch") << ": " << n << " cases in " << tasks
      << " array tasks of at most " << chunk << " cases.\n"
      << "Submit it with 'sbatch " << JoinPath(dir, "sweep.sbatch") << "', then merge the parts "
      << "with 'dorv-sweep --collect " << dir << "'.\n";
  return app::kExitOk;
}

int RunArrayPart(const SweepOptions& opt, std::ostream& out, std::ostream& err) {
  const std::string sweepPath = JoinPath(opt.outDir, kSweepName);
  std::string why;
  const auto plan = ReadSweepToml(sweepPath, why);
  if (!plan) {
    app::Say(err, kProgram, why);
    return app::kExitInput;
  }
  // The array's tasks share the folder; a sweep run in it meanwhile is refused.
  FolderLock lock;
  if (const std::string busy = lock.Take(opt.outDir, true); !busy.empty()) {
    app::Say(err, kProgram, busy);
    return busy.rfind("cannot", 0) == 0 ? app::kExitResultFile : app::kExitInput;
  }
  const std::vector<Case> all = MakeCases(*plan);
  const int chunk = opt.chunk > 0 ? opt.chunk : 1;
  const std::size_t from = static_cast<std::size_t>(opt.runPart - 1) * chunk;
  if (from >= all.size()) {
    err << kProgram << ": part " << opt.runPart << " is beyond the sweep's " << all.size()
        << " cases\n";
    return app::kExitInput;
  }
  const std::vector<Case> part(all.begin() + static_cast<long>(from),
                               all.begin() + static_cast<long>(std::min(all.size(), from + chunk)));
  SweepOptions local = opt;
  local.quiet = true;
  Session session(*plan, local, out, err);
  std::error_code ec;
  fs::create_directories(JoinPath(opt.outDir, "parts"), ec);
  const std::string partPath = PartPath(opt.outDir, opt.runPart, ".csv");
  // A task run again (requeued) keeps the rows it finished before.
  SummaryFile found = ReadSummary(partPath, plan->vary.size());
  std::vector<Row> kept;
  for (const Row& r : found.rows) {
    if (r.Final()) kept.push_back(r);
  }
  std::string fault = ReplaceFileSafely(partPath, SortedSummary(Names(*plan), kept));
  if (!fault.empty()) {
    app::Say(err, kProgram, fault);
    return app::kExitResultFile;
  }
  app::StopSignals signals;
  int status = app::kExitOk;
  {
    // Rows already in the part need not run again.
    std::vector<Case> todo;
    for (const Case& c : part) {
      const bool done = std::any_of(kept.begin(), kept.end(), [&](const Row& r) {
        return r.number == c.number && r.values == c.values;
      });
      if (!done) todo.push_back(c);
    }
    status = session.Run(todo, partPath);
  }
  if (status != app::kExitOk) return status;
  fault = ReplaceFileSafely(
      PartPath(opt.outDir, opt.runPart, ".done"),
      "part " + std::to_string(opt.runPart) + ": " + std::to_string(part.size()) + " cases\n");
  if (!fault.empty()) {
    app::Say(err, kProgram, fault);
    return app::kExitResultFile;
  }
  return app::kExitOk;
}

int CollectParts(const SweepOptions& opt, std::ostream& out, std::ostream& err) {
  const std::string dir = opt.collect;
  std::string why;
  const auto plan = ReadSweepToml(JoinPath(dir, kSweepName), why);
  if (!plan) {
    app::Say(err, kProgram, why);
    return app::kExitInput;
  }
  // Collected while tasks run, not while a sweep writes the summary.
  FolderLock lock;
  if (const std::string busy = lock.Take(dir, true); !busy.empty()) {
    app::Say(err, kProgram, busy);
    return busy.rfind("cannot", 0) == 0 ? app::kExitResultFile : app::kExitInput;
  }
  const std::vector<Case> cases = MakeCases(*plan);
  std::map<int, Row> rows;
  std::vector<std::string> sources{JoinPath(dir, kSummaryName)};
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(JoinPath(dir, "parts"), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("part-", 0) == 0 && entry.path().extension() == ".csv")
      sources.push_back(entry.path().string());
  }
  std::sort(sources.begin() + 1, sources.end());
  for (const std::string& path : sources) {
    const SummaryFile s = ReadSummary(path, plan->vary.size());
    if (!s.problem.empty()) {
      app::Say(err, kProgram, s.problem);
      return app::kExitInput;
    }
    if (s.found && !SameColumns(s, *plan)) {
      err << kProgram << ": '" << path << "' has other columns than " << dir << "/sweep.toml\n";
      return app::kExitInput;
    }
    for (const Row& r : s.rows) {
      if (!r.Final()) continue;
      const bool known = r.number <= static_cast<int>(cases.size()) &&
                         cases[static_cast<std::size_t>(r.number - 1)].values == r.values;
      if (!known) {
        err << kProgram << ": case " << r.number << " of '" << path
            << "' is not a case of this sweep\n";
        return app::kExitInput;
      }
      rows.emplace(r.number, r);
    }
  }
  std::vector<Row> merged;
  for (auto& [n, r] : rows) merged.push_back(r);
  const std::string summaryPath = JoinPath(dir, kSummaryName);
  const std::string fault = ReplaceFileSafely(summaryPath, SortedSummary(Names(*plan), merged));
  if (!fault.empty()) {
    app::Say(err, kProgram, fault);
    return app::kExitResultFile;
  }
  out << Counts(merged) << "; summary in " << summaryPath << "\n";
  if (plan->targets.any()) out << RankingReport(*plan, merged);
  if (merged.size() < cases.size()) {
    std::string missing;
    int shown = 0;
    for (const Case& c : cases) {
      if (rows.count(c.number) || shown >= 10) continue;
      missing += (shown++ ? ", " : "") + std::to_string(c.number);
    }
    err << kProgram << ": " << cases.size() - merged.size() << " of " << cases.size()
        << " cases have no row yet (" << missing
        << (cases.size() - merged.size() > 10 ? ", ..." : "")
        << "); collect again once every array task has ended\n";
    return app::kExitResultFile;
  }
  return app::kExitOk;
}

}  // namespace dorv::sweep
