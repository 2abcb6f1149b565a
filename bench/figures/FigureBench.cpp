// The figures of a large run: a 2001-node run with 100 profile blocks and 2000 front rows, read
// back from its sheets and drawn as PNG and SVG. The figure to read is the time per iteration of
// BM_WholeRunFigures, the work of one dorv-plot --run.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/ExitStatus.h"
#include "app/plot/PlotRun.h"
#include "figures/Figure.h"
#include "figures/RunFigures.h"
#include "numerics/ModelState.h"
#include "results/ResultSheets.h"
#include "results/SheetReader.h"

namespace {

namespace fs = std::filesystem;
using namespace dorv;

constexpr int kNodes = 2001;
constexpr int kBlocks = 100;
constexpr int kRowsPerBlock = 20;

// Creates the process's one QGuiApplication on the first call and returns at once on later ones,
// so each benchmark that draws can call it without regard to order.
void NeedGui() {
  static std::unique_ptr<QGuiApplication> app;
  if (app) return;
  // A platform the caller has set stays in force; the choice must stand before the application
  // object is built, since Qt reads it there.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt holds on to argc and argv for as long as the application lives, hence statics and not
  // locals.
  static int argc = 1;
  static char name[] = "dorv_figures_bench";
  static char* argv[] = {name, nullptr};
  app = std::make_unique<QGuiApplication>(argc, argv);
}

// A run's folder written once: the sheets through the program's own writer, a deposit spreading
// over 2 km, and its bed.
const fs::path& LargeRun() {
  // The static's initialiser runs once per process, so the first caller pays for writing the
  // sheets and the others only get the path. The benchmarks call it ahead of their loops, which
  // keeps the writing out of the measured time.
  static const fs::path dir = [] {
    const fs::path d = fs::temp_directory_path() / "dorv-figures-bench";
    fs::create_directories(d);
    std::ofstream(d / "slope.bed", std::ios::binary) << "2\r\n-500 50\r\n5000 -300\r\n";
    ModelState ms;
    ms.XTail = 0;
    ms.InitLen = 100;
    ms.Dmax = 10;
    ms.GammaR = 5;
    ms.HBExp = 0.5;
    ms.TauY = 100;
    ms.RhoMud = 1600;
    ms.ArtVisc = 0.005;
    ms.NMax = kNodes;
    ms.delt = 0.0004;
    ms.EndTime = kBlocks - 1;
    ms.XNode.Create(kNodes);
    ms.DNode.Create(kNodes);
    ms.Uavg.Create(kNodes);
    ResultSheets sheets(d.string(), "outfile.csv", "frntfile.csv");
    if (!sheets.Open(ms, Rheology::HerschelBulkley).empty()) std::abort();
    sheets.Commit();
    for (int b = 0; b < kBlocks; ++b) {
      // The deposit grows by 20 m per block, from 100 m at b = 0 to 2080 m at b = 99.
      const double spread = 100 + 20.0 * b;
      for (int r = 0; r < kRowsPerBlock; ++r) {
        ms.TotalTime = b + r / double(kRowsPerBlock);
        for (int i = 1; i <= kNodes; ++i) {
          const double xi = (i - 1) / double(kNodes - 1);
          ms.XNode[i] = -0.1 * spread + xi * spread;
          // A parabola with its peak at xi = 0.5, where the height is 1000 / spread: 8.33 m at b =
          // 1 and 0.48 m at b = 99. Dividing by the spread keeps the area under it the same as it
          // lengthens; block 0 is flat at zero.
          ms.DNode[i] = b == 0 ? 0 : (xi - xi * xi) * 4 * 10 * 100 / spread;
          ms.Uavg[i] = 10 * xi * std::exp(-0.05 * b);
        }
        sheets.FrontRow(ms);
        // One profile to twenty front rows: only the first row of a block writes its nodes.
        if (r == 0) sheets.Profile(ms);
      }
    }
    // Closed before the fault is asked for, so that one met in the last writes counts too.
    sheets.Close();
    if (!sheets.Fault().empty()) std::abort();
    return d;
  }();
  return dir;
}

void BM_ReadSheets(benchmark::State& state) {
  const fs::path& dir = LargeRun();
  for (auto _ : state) {
    OutputSheet out;
    FrontSheet front;
    if (!ReadOutputSheet((dir / "outfile.csv").string(), out).empty()) state.SkipWithError("out");
    if (!ReadFrontSheet((dir / "frntfile.csv").string(), front).empty()) state.SkipWithError("fr");
    benchmark::DoNotOptimize(out.blocks.size() + front.time.size());
  }
}
BENCHMARK(BM_ReadSheets)->Unit(benchmark::kMillisecond);

void BM_DrawRunFigures(benchmark::State& state) {
  NeedGui();
  const fs::path& dir = LargeRun();
  OutputSheet out;
  FrontSheet front;
  BedLine bed;
  ReadOutputSheet((dir / "outfile.csv").string(), out);
  ReadFrontSheet((dir / "frntfile.csv").string(), front);
  ReadBedLine((dir / "slope.bed").string(), bed);
  const std::vector<std::size_t> blocks = ChooseBlocks(out, {});
  for (auto _ : state) {
    Warnings warnings;
    const Figure figures[] = {ElevationFigure(out, bed, blocks, warnings),
                              ThicknessFigure(out, blocks, warnings), FrontFigure(front, warnings)};
    std::size_t bytes = 0;
    // Summing the sizes makes every PNG and SVG be encoded in full, and the sum is what the
    // optimiser must keep.
    for (const Figure& f : figures) bytes += FigurePng(f).size() + FigureSvg(f, "f").size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_DrawRunFigures)->Unit(benchmark::kMillisecond);

// One dorv-plot --run: read, draw, write all six files.
void BM_WholeRunFigures(benchmark::State& state) {
  NeedGui();
  const fs::path& dir = LargeRun();
  std::string run = dir.string(), bed = (dir / "slope.bed").string();
  std::string a0 = "dorv-plot", a1 = "--run", a3 = "--bed";
  // The pointers lead into the strings above, which must outlive the loop; the count of 5 passed
  // below leaves out the closing null.
  char* argv[] = {a0.data(), a1.data(), run.data(), a3.data(), bed.data(), nullptr};
  std::ostringstream out, err;
  for (auto _ : state) {
    if (plot::RunPlot(5, argv, out, err) != app::kExitOk) state.SkipWithError(err.str().c_str());
  }
}
BENCHMARK(BM_WholeRunFigures)->Unit(benchmark::kMillisecond);

}  // namespace
