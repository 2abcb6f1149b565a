#pragma once
// The output sheet and the front-tracking sheet of one run.

#include <cstdio>
#include <string>
#include <string_view>

#include "results/ResultWriter.h"

namespace dorv {

class ResultSheets final : public ResultWriter {
 public:
  // The sheets `outFile` and `frontFile` in the folder `outPath`; nothing is touched yet.
  ResultSheets(const std::string& outPath, const std::string& outFile,
               const std::string& frontFile);
  ~ResultSheets() override;
  ResultSheets(const ResultSheets&) = delete;
  ResultSheets& operator=(const ResultSheets&) = delete;

  // Creates both files and writes both headers. On failure it leaves no file open and has
  // changed no existing sheet.
  std::string Open(const ModelState& ms, Rheology rheology) override;
  void FrontRow(const ModelState& ms) override;
  void Profile(const ModelState& ms) override;
  void Note(const std::string& text) override;
  // Closes the output sheet, then the front-tracking sheet.
  void Close() override;
  const std::string& Fault() const override { return fault_; }

  const std::string& OutName() const { return sheets_[kOut].name; }
  const std::string& FrontName() const { return sheets_[kFront].name; }
  bool IsOpen() const { return sheets_[kOut].file != nullptr || sheets_[kFront].file != nullptr; }

 private:
  static constexpr int kOut = 0;
  static constexpr int kFront = 1;
  struct Sheet {
    std::string name;
    std::FILE* file = nullptr;
    bool failed = false;
  };
  // A failure is kept with this sheet's name and the errno of the call that failed.
  void Write(Sheet& sheet, std::string_view bytes);
  void Flush(Sheet& sheet);
  void Fail(Sheet& sheet, int err);

  Sheet sheets_[2];
  std::string fault_;
  std::string line_;
  std::string title_;
};

}  // namespace dorv
