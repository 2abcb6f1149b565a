// What the window costs a run: the Herschel-Bulkley example run from the input form, with the
// graph and in numeric mode, against the same case run by dorv-batch in the same process. Run it
// under a real X server (xvfb-run) for figures a user would see; the offscreen platform paints
// into memory only.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch/BatchRun.h"
#include "app/common/ExitStatus.h"
#include "setup/ParamFile.h"
#include "setup/Validation.h"
#include "ui/WinOps.h"
#include "ui/frmInput.h"
#include "ui/frmOutput.h"

namespace {

namespace fs = std::filesystem;

// The example with its bed found from any folder and its sheets in a folder of its own; the
// working folder is that folder too, so the parameter file lands there.
struct ExampleCase {
  fs::path dir;
  std::string paramPath;
  dorv::InputTexts in;
  QString oldCwd = QDir::currentPath();

  ExampleCase() {
    std::string templ = (fs::temp_directory_path() / "dorv-uibench-XXXXXX").string();
    dir = mkdtemp(templ.data());
    dorv::LoadParam(std::string(DORV_SOURCE_DIR) + "/examples/hb/dorvparm.prm", in);
    in.BedFile = std::string(DORV_SOURCE_DIR) + "/examples/slope.bed";
    in.OutPath = dir.string();
    paramPath = (dir / dorv::kParamFileName).string();
    dorv::SaveParam(paramPath, in);
    QDir::setCurrent(QString::fromStdString(dir.string()));
  }
  ~ExampleCase() {
    QDir::setCurrent(oldCwd);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// One press of Run on a fresh input form, as a user starts the example; with `endTime` the run
// is cut short to show what opening the window and setting up cost alone.
void WindowRun(benchmark::State& state, bool graph, const char* endTime = nullptr) {
  ExampleCase example;
  if (endTime) example.in.EndTime = endTime;
  bool failed = false;
  for (auto _ : state) {
    auto* in = new dorv::ui::frmInput();
    in->RestoreTexts(example.in);
    in->findChild<QRadioButton*>(graph ? "optGraph" : "optNumeric")->setChecked(true);
    in->show();
    QCoreApplication::processEvents();
    const auto t0 = std::chrono::steady_clock::now();
    in->cmdRunDorv_Click();
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(t1 - t0));
    const dorv::ui::frmOutput* out = in->Output();
    failed = !out || (out->LastResult().outcome != dorv::RunOutcome::Complete &&
                      out->LastResult().outcome != dorv::RunOutcome::OutOfGas);
    delete in;
    QCoreApplication::processEvents();
    if (failed) {
      state.SkipWithError("the window's run did not complete");
      break;
    }
  }
}

void BM_Window_Graph(benchmark::State& state) { WindowRun(state, true); }
void BM_Window_Numeric(benchmark::State& state) { WindowRun(state, false); }
void BM_Window_GraphSetUpOnly(benchmark::State& state) { WindowRun(state, true, "0.0001"); }

void BM_Batch(benchmark::State& state) {
  ExampleCase example;
  std::vector<std::string> args{"dorv-batch", "--param", example.paramPath, "--quiet"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  for (auto _ : state) {
    std::ostringstream out, err;
    const auto t0 = std::chrono::steady_clock::now();
    const int code = dorv::batch::RunBatch(static_cast<int>(argv.size()), argv.data(), out, err);
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(Seconds(t1 - t0));
    if (code != dorv::app::kExitOk) {
      state.SkipWithError(("dorv-batch failed: " + err.str()).c_str());
      break;
    }
  }
}

BENCHMARK(BM_Batch)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_Graph)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_Numeric)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Window_GraphSetUpOnly)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Nobody is there to answer a question or read a fault.
  dorv::ui::SetMessageResponder([](const dorv::ui::Message&) { return false; });
  dorv::ui::SetEndProgramHook([] {});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
