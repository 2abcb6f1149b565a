#pragma once

#include <string>

namespace dorv {

// The six input-form values that a run reads while it is set up, not copied into the model state.
struct RunSources {
  bool optHB = true;        // Herschel-Bulkley scheme and headers; otherwise bilinear
  bool optGraph = true;     // graph drawn; otherwise numeric readouts only
  std::string BedFile;      // full path of the bed file
  std::string OutPath;      // folder of the result files
  std::string OutFile;      // output sheet name
  std::string FrontFile;    // front-tracking sheet name
};

}  // namespace dorv
