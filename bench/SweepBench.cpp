// dorv-sweep in-process: runs per second on one thread and on every core, the cost of a case
// around its stepping (checks, bed, deposit, summary row), and memory over 10 000 cases.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "numerics/ModelState.h"
#include "study/CaseRunner.h"
#include "study/Summary.h"
#include "study/SweepPlan.h"

namespace {

namespace fs = std::filesystem;
using namespace dorv;
using namespace dorv::sweep;

// A straight bed falling at 0.1, in a folder of the benchmark's own.
const std::string& BedPath() {
  static const std::string path = [] {
    const fs::path dir =
        fs::temp_directory_path() / ("dorv-sweep-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "steep.bed") << "2\r\n-1000 100\r\n100000 -10000\r\n";
    return (dir / "steep.bed").string();
  }();
  return path;
}

// The short cases of a sweep over the yield strength: a 100 m mound, 21 nodes, half a minute.
SweepPlan ShortSweep(int cases, const char* endTime = "0.5") {
  SweepPlan plan;
  InputTexts& in = plan.base;
  in.XTail = "0";
  in.InitLen = "100";
  in.Dmax = "10";
  in.BedFile = BedPath();
  in.GammaR = "5";
  in.HBExp = "1";
  in.TauY = "10";
  in.RhoMud = "1600";
  in.rhoambient = "1000";
  in.ArtVisc = "0.005";
  in.Nodes = "21";
  in.DeltaT = "0.001";
  in.EndTime = endTime;
  in.WriteOutPeriod = "0.1";
  std::string why;
  plan.vary.push_back(*ParseVary("TauY=5:50:" + std::to_string(cases), why));
  return plan;
}

long RssKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int Cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

// Arg: threads (0 = every core). Counter runs_per_s.
void BM_SweepRunsPerSecond(benchmark::State& state) {
  const int jobs = state.range(0) > 0 ? static_cast<int>(state.range(0)) : Cores();
  // Enough cases per thread that the last ones, which leave threads idle, weigh little.
  const int n = 40 * jobs;
  const SweepPlan plan = ShortSweep(n);
  const std::vector<Case> cases = MakeCases(plan);
  RunSettings settings;
  settings.jobs = jobs;
  std::atomic<bool> stop{false};
  std::int64_t runs = 0;
  for (auto _ : state) {
    Progress progress;
    RunCases(plan, cases, settings, stop, progress, [&](const Row& r) {
      benchmark::DoNotOptimize(r.runout);
      return true;
    });
    runs += static_cast<std::int64_t>(cases.size());
  }
  state.counters["threads"] = jobs;
  state.counters["runs_per_s"] =
      benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SweepRunsPerSecond)
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A case of one step: what a case costs besides its stepping, its summary row included.
void BM_CaseOverhead(benchmark::State& state) {
  const SweepPlan plan = ShortSweep(1, "0.00001");
  const std::vector<Case> cases = MakeCases(plan);
  const std::function<bool()> never = [] { return false; };
  RunSettings settings;
  ModelState ms;
  for (auto _ : state) {
    const Row row = RunOne(plan, cases.front(), settings, never, ms);
    std::string line = RowLine(row);
    benchmark::DoNotOptimize(line.data());
  }
}
BENCHMARK(BM_CaseOverhead)->Unit(benchmark::kMicrosecond);

// A typical short case of the sweep above, whole, for the ratio.
void BM_TypicalShortCase(benchmark::State& state) {
  const SweepPlan plan = ShortSweep(1);
  const std::vector<Case> cases = MakeCases(plan);
  const std::function<bool()> never = [] { return false; };
  RunSettings settings;
  ModelState ms;
  for (auto _ : state) {
    const Row row = RunOne(plan, cases.front(), settings, never, ms);
    benchmark::DoNotOptimize(row.runout);
  }
}
BENCHMARK(BM_TypicalShortCase)->Unit(benchmark::kMillisecond);

// 10 000 brief cases on every core: the resident memory after the first 1 000 and at the end.
void BM_MemoryOver10000Cases(benchmark::State& state) {
  const SweepPlan plan = ShortSweep(10000, "0.01");
  const std::vector<Case> cases = MakeCases(plan);
  RunSettings settings;
  settings.jobs = Cores();
  std::atomic<bool> stop{false};
  long at1000 = 0, atEnd = 0;
  for (auto _ : state) {
    Progress progress;
    int done = 0;
    std::FILE* sink = std::fopen("/dev/null", "w");
    RunCases(plan, cases, settings, stop, progress, [&](const Row& r) {
      std::fputs((RowLine(r) + "\n").c_str(), sink);
      if (++done == 1000) at1000 = RssKiB();
      return true;
    });
    std::fclose(sink);
    atEnd = RssKiB();
  }
  state.counters["rss_kib_after_1000"] = static_cast<double>(at1000);
  state.counters["rss_kib_after_10000"] = static_cast<double>(atEnd);
}
BENCHMARK(BM_MemoryOver10000Cases)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Planning the last of 15 array tasks of a million-case sample of the example's Monte-Carlo
// (lognormal yield strength and reference strain rate). Args: 0 random, 1 Latin hypercube; 0 the
// task's chunk alone, 1 the whole sample cut. Run each alone under /usr/bin/time -v for its peak.
void BM_ArrayTaskPlan(benchmark::State& state) {
  SweepPlan plan = ShortSweep(1);
  std::string why;
  plan.vary = {*ParseVary("TauY=lognormal:100:1.3", why),
               *ParseVary("GammaR=lognormal:5:1.5", why)};
  plan.sample = {state.range(0) == 0 ? SampleKind::Random : SampleKind::Lhs, 1000000, 1};
  const std::size_t chunk = 66667, first = 14 * chunk;
  for (auto _ : state) {
    std::vector<Case> cases;
    if (state.range(1) == 0) {
      cases = MakeCaseRange(plan, first, chunk);
    } else {
      std::vector<Case> all = MakeCases(plan);
      cases.assign(all.begin() + static_cast<long>(first), all.end());
    }
    benchmark::DoNotOptimize(cases.data());
  }
}
BENCHMARK(BM_ArrayTaskPlan)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
