#pragma once
// Runs whose sheets the figure tests read back, and the figure command driven in-process.

#include <QColor>
#include <QImage>
#include <sstream>
#include <string>
#include <vector>

#include "app/plot/PlotRun.h"
#include "run/RunCase.h"
#include "run/RunHost.h"
#include "run/RunTestSupport.h"

namespace dorvtest {

// A run's folder: bed file slope.bed, the two sheets under their default names.
struct SampleRun {
  TempDir dir;
  dorv::ModelState ms;
  dorv::RunResult result;
  fs::path Bed() const { return dir / "slope.bed"; }
  fs::path OutSheet() const { return dir / "outfile.csv"; }
  fs::path FrontSheet() const { return dir / "frntfile.csv"; }
};

inline void MakeRun(SampleRun& run, const dorv::InputTexts& in, const char* bed = kSteadySlope) {
  dorv::QuietHost host;
  run.result = dorvtest::RunCase(SampleRequest(run.dir, bed, in), host, run.ms);
}

// 0.5 min of the sample Bingham deposit, a profile block every 0.1 min.
inline dorv::InputTexts SeveralBlocks() {
  dorv::InputTexts in = SampleInputs();
  in.EndTime = "0.5";
  in.WriteOutPeriod = "0.1";
  return in;
}

// A Herschel-Bulkley mud with n = 0.5 whose nodes overtake each other early at a 1 ms step: the
// sheets close with the unsound note.
inline dorv::InputTexts ThinningMud() {
  dorv::InputTexts in = SampleInputs();
  in.Dmax = "5";
  in.HBExp = "0.5";
  in.TauY = "300";
  in.ArtVisc = "0.01";
  in.Nodes = "41";
  in.DeltaT = "0.001";
  in.EndTime = "10";
  in.WriteOutPeriod = "1";
  return in;
}
inline constexpr const char* kThinningBed = "2\r\n-100 10\r\n5000 -240\r\n";

struct PlotOutcome {
  int status = -1;
  std::string out, err;
};

inline PlotOutcome Plot(std::vector<std::string> args) {
  args.insert(args.begin(), "dorv-plot");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  PlotOutcome o;
  o.status = dorv::plot::RunPlot(static_cast<int>(args.size()), argv.data(), out, err);
  o.out = out.str();
  o.err = err.str();
  return o;
}

// The files of a folder whose names start with `prefix`.
inline std::vector<std::string> FilesIn(const fs::path& dir, const std::string& prefix = "") {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Whether the pixel is the colour, within what antialiasing leaves of it at a line's centre.
inline bool PixelIs(const QImage& image, QPointF at, const QColor& colour, int slack = 3) {
  const QColor c = image.pixelColor(static_cast<int>(at.x()), static_cast<int>(at.y()));
  return std::abs(c.red() - colour.red()) <= slack &&
         std::abs(c.green() - colour.green()) <= slack &&
         std::abs(c.blue() - colour.blue()) <= slack;
}

}  // namespace dorvtest
