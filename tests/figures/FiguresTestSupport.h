#pragma once
// The figure command driven in-process, and what the figure tests look for in a figure; the runs
// they draw are those of results/SampleRuns.h.

#include <QColor>
#include <QImage>
#include <sstream>
#include <string>
#include <vector>

#include "app/plot/PlotRun.h"
#include "results/SampleRuns.h"

namespace dorvtest {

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
