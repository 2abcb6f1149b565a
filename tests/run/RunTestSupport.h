#pragma once
// A recording run host, a temporary folder and ready-made inputs for the engine's tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/GoDorv.h"
#include "numerics/ModelState.h"
#include "run/RunHost.h"
#include "run/RunSources.h"

#include "support/TempDir.h"

namespace dorvtest {

namespace fs = std::filesystem;

// Records what the run asked of its window; can press Return or Exit at a given poll.
class FakeHost : public dorv::RunHost {
 public:
  explicit FakeHost(dorv::ModelState& ms) : ms_(ms) {}

  void ShowStatus(const std::string& text) override {
    statuses.push_back(text);
    calls.push_back("status");
  }
  void ProcessPendingEvents() override {
    ++polls;
    calls.push_back("events");
    if (stopAtPoll != 0 && polls == stopAtPoll) {
      ms_.StopRun = true;
      ms_.ExitAfterRun = exitAtStop;
    }
  }
  void SetupGraph(const dorv::ModelState&, const dorv::GraphAxes&) override {
    calls.push_back("setupgraph");
  }
  void HideGraph() override { calls.push_back("hidegraph"); }
  void PlotProfile(const dorv::ModelState&) override {
    ++plots;
    calls.push_back("plot");
  }
  void ShowReadouts(const dorv::ModelState& ms) override {
    readoutTimes.push_back(ms.TotalTime);
    calls.push_back("readouts");
  }
  void ReportFault(dorv::FaultKind kind, const std::string& message) override {
    faults.push_back({kind, message});
    calls.push_back("fault");
  }
  void EndProgram() override {
    ++ends;
    calls.push_back("end");
  }

  struct Fault {
    dorv::FaultKind kind;
    std::string message;
  };
  std::vector<std::string> statuses;
  std::vector<std::string> calls;
  std::vector<double> readoutTimes;
  std::vector<Fault> faults;
  int polls = 0;
  int plots = 0;
  int ends = 0;
  int stopAtPoll = 0;  // 0: never
  bool exitAtStop = false;

 private:
  dorv::ModelState& ms_;
};

inline std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The records of a sheet, CR LF removed.
inline std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) end = bytes.size();
    out.push_back(bytes.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// A sheet without its first record, the only one that carries the date and time of the run.
inline std::string WithoutDateLine(const std::string& bytes) {
  const std::size_t end = bytes.find("\r\n");
  return end == std::string::npos ? std::string() : bytes.substr(end + 2);
}

// A Bingham deposit 100 m long on a steady slope, as the input form would hand it over.
inline dorv::ModelState SampleInputs() {
  dorv::ModelState ms;
  ms.XTail = 0;
  ms.InitLen = 100;
  ms.Dmax = 10;
  ms.GammaR = 5;
  ms.HBExp = 1;
  ms.TauY = 10;
  ms.RhoMud = 1600;
  ms.Rhoambient = 1000;
  ms.ArtVisc = 0.005;
  ms.NMax = 21;
  ms.delt = 0.01;
  ms.EndTime = 0.1;
  ms.owf = 0.1;
  ms.fwf = ms.owf / 20;
  return ms;
}

// Sources pointing into `dir`, with a bed file of the given text written there.
inline dorv::RunSources SampleSources(const TempDir& dir, const std::string& bedText,
                                      bool optHB = true) {
  dorv::RunSources src;
  src.optHB = optHB;
  src.optGraph = false;
  src.BedFile = (dir / "slope.bed").string();
  src.OutPath = dir.path().string();
  src.OutFile = "outfile.csv";
  src.FrontFile = "frntfile.csv";
  WriteFile(src.BedFile, bedText);
  return src;
}

// A straight bed falling 1 in 20 from well behind the deposit to far beyond it.
inline const char* kSteadySlope = "2\r\n-200 10\r\n5000 -250\r\n";

}  // namespace dorvtest
