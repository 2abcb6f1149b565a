// Time per node and step of the two stepping schemes, bare and inside a whole dorv-batch run.
// The figure to read is the counter ns_per_node_step.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/BatchRun.h"
#include "app/common/ExitStatus.h"
#include "bed/BedFile.h"
#include "numerics/BilinearScheme.h"
#include "numerics/Deposit.h"
#include "numerics/HBScheme.h"
#include "numerics/LaneStepping.h"
#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "numerics/RunParams.h"
#include "numerics/Scheme.h"
#include "setup/ParamFile.h"
#include "setup/Validation.h"

namespace {

namespace fs = std::filesystem;
using namespace dorv;

// Every step until the end time, as a run takes them when no output falls due.
StepPause StepToTheEnd(ModelState& ms, Rheology rheology,
                       SchemeVariant variant = SchemeVariant::Classic) {
  const RheologyInfo& rh = RheologyOf(rheology);
  const std::unique_ptr<Scheme> scheme =
      variant == SchemeVariant::Implicit ? rh.prepareImplicit(ms) : rh.prepare(ms);
  return scheme->Step(ms, std::numeric_limits<std::int64_t>::max());
}

// So far apart that no front row or profile block ever falls due.
constexpr double kNeverDue = 1e30;

// The clock as the output preparation starts it, without any output.
void StartSilentClock(ModelState& ms) {
  ms.fwf = kNeverDue;
  ms.owf = kNeverDue;
  ms.TotalTime = 0;
  ms.dt = ms.delt / 60;
  ms.fwt = ms.fwf;
  ms.owt = ms.owf;
}

// A 100 m mound of low yield strength on a straight bed falling at 0.1: it accelerates steadily,
// so nothing runs out of gas while it is measured.
void SetUpDrivenRun(ModelState& ms, int nodes, double hbExp, int steps) {
  ms = ModelState{};
  ms.XTail = 0;
  ms.InitLen = 100;
  ms.Dmax = 10;
  ms.GammaR = 5;
  ms.HBExp = hbExp;
  ms.TauY = 10;
  ms.RhoMud = 1600;
  ms.Rhoambient = 1000;
  ms.ArtVisc = 0.005;
  ms.NMax = nodes;
  const double dx = ms.InitLen / (nodes - 1);
  ms.delt = 0.0006 * std::sqrt(dx / kGravity) * 0.9;  // a little under the calculator's proposal
  SetRunParams(ms);
  ms.NB = 2;
  ms.BedLoc.Create(2);
  ms.BedElev.Create(2);
  ms.BedSlope.Create(1);
  ms.BedLoc[1] = -1000;
  ms.BedElev[1] = 100;
  ms.BedLoc[2] = 100000;
  ms.BedElev[2] = -10000;
  ms.BedSlope[1] = -(ms.BedElev[2] - ms.BedElev[1]) / (ms.BedLoc[2] - ms.BedLoc[1]);
  SetInitialDeposit(ms);
  StartSilentClock(ms);
  ms.EndTime = steps * ms.dt;
}

long StepsTaken(const ModelState& ms) { return std::lround(ms.TotalTime / ms.dt); }

// Wall-clock time of the measured parts only, kept beside the library's own timing so that the
// counter reads as plain nanoseconds.
class Stopwatch {
 public:
  void Start() { t0_ = Clock::now(); }
  void Stop() { total_ += std::chrono::duration<double, std::nano>(Clock::now() - t0_).count(); }
  double Nanoseconds() const { return total_; }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point t0_{};
  double total_ = 0;
};

void ReportNodeSteps(benchmark::State& state, double nodeSteps, const Stopwatch& watch) {
  state.SetItemsProcessed(static_cast<int64_t>(nodeSteps));
  if (nodeSteps > 0) state.counters["ns_per_node_step"] = watch.Nanoseconds() / nodeSteps;
}

template <bool kHB>
void BareStepping(benchmark::State& state, double exponent,
                  SchemeVariant variant = SchemeVariant::Classic) {
  const int nodes = static_cast<int>(state.range(0));
  // About two million node-steps per iteration.
  const int steps = std::max(200, 2000000 / nodes);
  ModelState ms;
  Stopwatch watch;
  double nodeSteps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetUpDrivenRun(ms, nodes, exponent, steps);
    state.ResumeTiming();
    watch.Start();
    const StepPause pause =
        StepToTheEnd(ms, kHB ? Rheology::HerschelBulkley : Rheology::Bilinear, variant);
    watch.Stop();
    benchmark::DoNotOptimize(ms.XNode.data());
    if (pause == StepPause::Unsound || StepsTaken(ms) < steps) {
      state.SkipWithError("the run stopped before its last step");
      break;
    }
    nodeSteps += static_cast<double>(StepsTaken(ms)) * nodes;
  }
  ReportNodeSteps(state, nodeSteps, watch);
}

void BM_HB_n1(benchmark::State& state) { BareStepping<true>(state, 1.0); }
void BM_HB_n05(benchmark::State& state) { BareStepping<true>(state, 0.5); }
void BM_Bilinear_r10(benchmark::State& state) { BareStepping<false>(state, 10.0); }
void BM_HBImplicit_n1(benchmark::State& state) {
  BareStepping<true>(state, 1.0, SchemeVariant::Implicit);
}
void BM_HBImplicit_n05(benchmark::State& state) {
  BareStepping<true>(state, 0.5, SchemeVariant::Implicit);
}

BENCHMARK(BM_HB_n1)->Arg(21)->Arg(201)->Arg(2001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HB_n05)->Arg(21)->Arg(201)->Arg(2001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bilinear_r10)->Arg(21)->Arg(201)->Arg(2001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HBImplicit_n1)->Arg(21)->Arg(201)->Arg(2001)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HBImplicit_n05)->Arg(21)->Arg(201)->Arg(2001)->Unit(benchmark::kMillisecond);

// K driven runs stepped together in lanes (range(1)), each of its own yield strength; the counter
// is per node-step of one run, so that its ratio to the K = 1 figure is the speed-up of the lanes.
template <bool kHB>
void LaneStepping(benchmark::State& state, double exponent) {
  const int nodes = static_cast<int>(state.range(0));
  const int lanes = static_cast<int>(state.range(1));
  const int steps = std::max(200, 2000000 / nodes);
  const Rheology rheology = kHB ? Rheology::HerschelBulkley : Rheology::Bilinear;
  std::vector<ModelState> ms(static_cast<std::size_t>(lanes));
  std::vector<std::unique_ptr<Scheme>> schemes(ms.size());
  std::vector<std::unique_ptr<LaneRun>> runs(ms.size());
  LaneRun* group[kMostLanes];
  StepPause pauses[kMostLanes];
  Stopwatch watch;
  double nodeSteps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t l = 0; l < ms.size(); ++l) {
      SetUpDrivenRun(ms[l], nodes, exponent, steps);
      ms[l].TauY = 10 + static_cast<double>(l);
      SetRunParams(ms[l]);
      schemes[l] = RheologyOf(rheology).prepare(ms[l]);
      runs[l] = PrepareLaneRun(ms[l], LaneKindOf(rheology, SchemeVariant::Classic, exponent));
      group[l] = runs[l].get();
    }
    state.ResumeTiming();
    watch.Start();
    StepLanes(group, lanes, std::numeric_limits<std::int64_t>::max(), pauses);
    watch.Stop();
    state.PauseTiming();
    for (std::size_t l = 0; l < ms.size(); ++l) {
      if (pauses[l] == StepPause::Unsound || StepsTaken(ms[l]) < steps) {
        state.SkipWithError("a run stopped before its last step");
        break;
      }
      nodeSteps += static_cast<double>(StepsTaken(ms[l])) * nodes;
    }
    state.ResumeTiming();
  }
  ReportNodeSteps(state, nodeSteps, watch);
}

void BM_Lanes_HB_n1(benchmark::State& state) { LaneStepping<true>(state, 1.0); }
void BM_Lanes_HB_n05(benchmark::State& state) { LaneStepping<true>(state, 0.5); }
void BM_Lanes_Bilinear_r10(benchmark::State& state) { LaneStepping<false>(state, 10.0); }

BENCHMARK(BM_Lanes_HB_n1)
    ->ArgsProduct({{21, 201}, {1, 2, 3, 4, 5, 6, 8}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lanes_HB_n05)
    ->ArgsProduct({{21, 201}, {1, 2, 3, 4, 5, 6, 8}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lanes_Bilinear_r10)
    ->ArgsProduct({{21, 201}, {1, 2, 3, 4, 5, 6, 8}})
    ->Unit(benchmark::kMillisecond);

// The Herschel-Bulkley example as a reference case, with its bed found from any folder and its
// sheets in a folder of its own.
struct ReferenceCase {
  fs::path dir;
  std::string paramPath;
  InputTexts in;

  ReferenceCase() {
    std::string templ = (fs::temp_directory_path() / "dorv-bench-XXXXXX").string();
    dir = mkdtemp(templ.data());
    LoadParam(std::string(DORV_SOURCE_DIR) + "/examples/hb/dorvparm.prm", in);
    in.BedFile = std::string(DORV_SOURCE_DIR) + "/examples/slope.bed";
    in.OutPath = dir.string();
    paramPath = (dir / kParamFileName).string();
    SaveParam(paramPath, in);
  }
  ~ReferenceCase() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  int Nodes() const { return std::stoi(in.Nodes); }
};

long ReferenceSteps(const ReferenceCase& ref, double* nodeStepsOut, Stopwatch* watch) {
  ModelState ms;
  HandOver(std::get<RunInputs>(ParseInputs(ref.in)), ms);
  SetRunParams(ms);
  ReadBedFile(ref.in.BedFile, ms);
  SetInitialDeposit(ms);
  StartSilentClock(ms);
  if (watch) watch->Start();
  StepToTheEnd(ms, Rheology::HerschelBulkley);
  if (watch) watch->Stop();
  *nodeStepsOut = static_cast<double>(StepsTaken(ms)) * ms.NMax;
  return StepsTaken(ms);
}

// The reference case's stepping alone, for comparison with the whole run below.
void BM_Reference_BareStepping(benchmark::State& state) {
  ReferenceCase ref;
  Stopwatch watch;
  double nodeSteps = 0;
  for (auto _ : state) {
    double n = 0;
    ReferenceSteps(ref, &n, &watch);
    nodeSteps += n;
  }
  ReportNodeSteps(state, nodeSteps, watch);
}

// The same case as a whole dorv-batch run: parameter file, checks, bed, both sheets, readouts
// and the interrupt check at every front row.
void BM_Reference_WholeBatchRun(benchmark::State& state) {
  ReferenceCase ref;
  double perRun = 0;
  ReferenceSteps(ref, &perRun,
                 nullptr);  // a run of its own decides the steps, so that both count alike
  std::vector<std::string> args{"dorv-batch", "--param", ref.paramPath, "--quiet"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  Stopwatch watch;
  double nodeSteps = 0;
  for (auto _ : state) {
    std::ostringstream out, err;
    watch.Start();
    const int code = batch::RunBatch(static_cast<int>(argv.size()), argv.data(), out, err);
    watch.Stop();
    if (code != app::kExitOk) {
      state.SkipWithError(("dorv-batch failed: " + err.str()).c_str());
      break;
    }
    nodeSteps += perRun;
  }
  ReportNodeSteps(state, nodeSteps, watch);
}

BENCHMARK(BM_Reference_BareStepping)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Reference_WholeBatchRun)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
