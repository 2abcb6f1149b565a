#pragma once
// A recording run host, a temporary folder and ready-made inputs for the run's tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "numerics/ModelState.h"
#include "run/RunCase.h"
#include "run/RunHost.h"

#include "support/Files.h"
#include "support/TempDir.h"

namespace dorvtest {

namespace fs = std::filesystem;

// Records what the run asked of its window; can press Return or Exit at a given poll.
class FakeHost : public dorv::RunHost {
 public:
  void ShowStatus(const std::string& text) override {
    statuses.push_back(text);
    calls.push_back("status");
  }
  bool ProcessPendingEvents() override {
    ++polls;
    calls.push_back("events");
    return stopAtPoll != 0 && polls >= stopAtPoll;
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
  int stopAtPoll = 0;  // 0: never
};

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

// A Bingham deposit 100 m long on a steady slope, as typed into the input form: delt 0.01 s,
// end time and output interval 0.1 min.
inline dorv::InputTexts SampleInputs() {
  dorv::InputTexts in;
  in.XTail = "0";
  in.InitLen = "100";
  in.Dmax = "10";
  in.GammaR = "5";
  in.HBExp = "1";
  in.TauY = "10";
  in.RhoMud = "1600";
  in.rhoambient = "1000";
  in.ArtVisc = "0.005";
  in.Nodes = "21";
  in.DeltaT = "0.01";
  in.EndTime = "0.1";
  in.WriteOutPeriod = "0.1";
  return in;
}

// A case as the input form hands it over: its texts, and how it is run.
struct Request {
  dorv::InputTexts inputs;
  dorv::RunOptions options;
};

// The texts checked and parsed as Run checks them, then run; a refusal is the result's.
inline dorv::RunResult RunCase(const Request& request, dorv::RunHost& host, dorv::ModelState& ms) {
  auto parsed = dorv::ParseInputs(request.inputs, request.options.writeSheets);
  if (const auto* fault = std::get_if<dorv::ValidationFault>(&parsed)) {
    dorv::RunResult result;
    result.scheme = request.options.scheme;
    result.message = fault->message;
    result.refusal = *fault;
    return result;
  }
  return dorv::RunCase(std::get<dorv::RunInputs>(parsed), request.options, host, ms);
}

// A request for `in` with its bed file and sheets in `dir`: the bed file of the given text is
// written there; the sheets keep the names `in` gives them.
inline Request SampleRequest(const TempDir& dir, const std::string& bedText,
                             dorv::InputTexts in = SampleInputs()) {
  Request request;
  in.BedFile = (dir / "slope.bed").string();
  in.OutPath = dir.path().string();
  WriteFile(in.BedFile, bedText);
  request.inputs = in;
  return request;
}

// A straight bed falling 1 in 20 from well behind the deposit to far beyond it.
inline const char* kSteadySlope = "2\r\n-200 10\r\n5000 -250\r\n";

}  // namespace dorvtest
