#pragma once
// What a run writes while it steps: the two sheets, and any further output, each a writer of its
// own. A writer owns its files, their names and its first failure.

#include <string>

#include "numerics/ModelState.h"
#include "numerics/Rheology.h"
#include "results/RunEnd.h"

namespace dorv {

class ResultWriter {
 public:
  virtual ~ResultWriter() = default;

  // Before the first step: creates the files and writes what precedes the records. Empty on
  // success; otherwise the message, and nothing of this writer's is left open.
  virtual std::string Open(const ModelState& ms, Rheology rheology) = 0;
  // The records of time zero are written and the first step follows: the files take their final
  // names. Until then a run that stops leaves earlier files of those names as they were.
  virtual void Commit() {}
  // One front row / one profile block at ms.TotalTime.
  virtual void FrontRow(const ModelState& ms) = 0;
  virtual void Profile(const ModelState& ms) = 0;
  // A closing record (the note of a run stopped as unsound).
  virtual void Note(const std::string& text) = 0;
  // Completes and closes the files and puts them in place; nothing is written after it. Told how
  // the run ended so far: a writer before it that failed makes the outcome ResultFileFailed. Also
  // the end of a writer whose Open failed or that opened while a later one failed.
  virtual void Finish(const RunEnd& end) = 0;
  // The first failure to write, as final text; empty while there was none. Once a file of the
  // writer has failed, nothing more is written to it.
  virtual const std::string& Fault() const = 0;
  // The file and errno of the failure Open returned, else of Fault(); empty while there is none.
  virtual FileFault FaultFile() const { return {}; }
};

}  // namespace dorv
