#pragma once
// The output sheet and the front-tracking sheet of one run.

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "results/ResultWriter.h"

namespace dorv {

// A file a run reads, which no sheet may be written over, and what to call it in a message.
struct KeptFile {
  std::string path;
  std::string what;  // e.g. "bed elevation data file"
};

class ResultSheets final : public ResultWriter {
 public:
  // The sheets `outFile` and `frontFile` in the folder `outPath`; nothing is touched yet.
  ResultSheets(const std::string& outPath, const std::string& outFile, const std::string& frontFile,
               std::vector<KeptFile> kept = {});
  ~ResultSheets() override;
  ResultSheets(const ResultSheets&) = delete;
  ResultSheets& operator=(const ResultSheets&) = delete;

  // Writes both headers into side files beside the sheets, each locked against other runs. On
  // failure nothing is left open or behind, and no existing sheet has changed.
  std::string Open(const ModelState& ms, Rheology rheology) override;
  // The side files take the sheets' names. Until then an existing sheet stays as it was.
  void Commit() override;
  void FrontRow(const ModelState& ms) override;
  void Profile(const ModelState& ms) override;
  // A sheet that failed takes only the note that says its results end early (CutShortNote): it
  // is cut back to its last whole record first, so that the note follows whole records, and a
  // note that does not fit leaves the sheet ending inside a record, which no reader takes for a
  // whole result.
  void Note(const std::string& text) override;
  // Closes the output sheet, then the front-tracking sheet; uncommitted side files are removed.
  void Close();
  void Finish(const RunEnd&) override { Close(); }
  const std::string& Fault() const override { return fault_; }
  FileFault FaultFile() const override { return file_; }

  const std::string& OutName() const { return sheets_[kOut].name; }
  const std::string& FrontName() const { return sheets_[kFront].name; }
  bool IsOpen() const { return sheets_[kOut].file != nullptr || sheets_[kFront].file != nullptr; }

  // Side files are named <sheet><kSideInfix><pid>-<attempt>.
  static constexpr const char* kSideInfix = ".part";

 private:
  static constexpr int kOut = 0;
  static constexpr int kFront = 1;
  struct Sheet {
    std::string name;    // as the user gave it
    std::string target;  // the file written in the end: the name with its links followed
    std::string side;    // the side file written until the commit; empty for a device or FIFO
    int oldLock = -1;    // the existing sheet, locked until the side file replaces it
    std::FILE* file = nullptr;
    bool failed = false;
    // Where the records flushed whole end, in a regular file; -1 in a FIFO or a device. `unflushed`
    // counts the bytes written since.
    long long whole = -1;
    long long unflushed = 0;
  };
  std::string Prepare(Sheet& sheet);
  void Release(Sheet& sheet, bool removeSide);
  // A failure is kept with this sheet's name and the errno of the call that failed.
  void Write(Sheet& sheet, std::string_view bytes);
  void Flush(Sheet& sheet);
  void Fail(Sheet& sheet, int err);
  // The message of a sheet that cannot be created, its file and errno kept as file_.
  std::string CannotCreate(const Sheet& sheet, int err);
  std::string InUse(const Sheet& sheet);
  void EndCutShort(Sheet& sheet, std::string_view note);

  Sheet sheets_[2];
  std::vector<KeptFile> kept_;
  bool committed_ = false;
  std::string fault_;
  FileFault file_;
  std::string line_;
  std::string title_;
};

}  // namespace dorv
