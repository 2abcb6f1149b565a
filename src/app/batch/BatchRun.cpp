#include "app/batch/BatchRun.h"

#include <ostream>

namespace dorv {

int RunBatch(int, char**, std::ostream&, std::ostream& err) {
  err << "dorv-batch: not built yet\n";
  return kExitUsage;
}

}  // namespace dorv
