#include "app/sweep/ExportCase.h"

#include <charconv>
#include <filesystem>
#include <ostream>
#include <vector>

#include "app/common/ExitStatus.h"
#include "app/common/Messages.h"
#include "bed/BedFile.h"
#include "formats/FileOps.h"
#include "formats/NumberFormat.h"
#include "results/BedPath.h"
#include "setup/ParamFile.h"
#include "setup/PhysicsInputs.h"

namespace dorv::sweep {

namespace fs = std::filesystem;

namespace {

// The whole text must be a number of at least 1: "12" gives 12, while "12a", "0", an empty text
// and a number too large for an int give nothing. ExportCase relies on this when it indexes with
// *n - 1.
std::optional<int> CaseNumber(const std::string& text) {
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, n);
  if (ec != std::errc() || p != end || n < 1) return std::nullopt;
  return n;
}

}  // namespace

int ExportCase(const SweepOptions& opt, std::ostream& out, std::ostream& err) {
  const auto say = [&](const std::string& text, int status) {
    app::Say(err, kProgram, text);
    return status;
  };
  const std::string& number = opt.exportCase[0];
  const std::string& folder = opt.exportCase[1];
  const std::string sweepPath = JoinPath(opt.outDir, kSweepName);
  if (!IsRegularFile(sweepPath))
    return say("'" + opt.outDir +
                   "' holds no sweep.toml; give --out-dir the folder of the sweep "
                   "whose case to export",
               app::kExitInput);
  std::string why;
  const std::optional<SweepPlan> plan = ReadSweepToml(sweepPath, why);
  if (!plan) return say(why, app::kExitInput);
  const std::optional<int> n = CaseNumber(number);
  if (!n) return say("--export-case: '" + number + "' is not a case number", app::kExitInput);

  // A case's values are its row's; a grid's or a sample's cases are known before they ran.
  const std::string summaryPath = JoinPath(opt.outDir, kSummaryName);
  const SummaryFile summary = ReadSummary(summaryPath, plan->vary.size());
  if (!summary.problem.empty()) return say(summary.problem, app::kExitInput);
  // A row's case of a sweep.toml edited since would be exported with the inputs it never ran.
  if (summary.found) {
    if (const std::string fault = SummaryRecordFault(opt.outDir, *plan); !fault.empty())
      return say(fault, app::kExitInput);
  }
  if (summary.found && !SameColumns(summary, *plan))
    return say("'" + summaryPath + "' has other columns than its sweep.toml", app::kExitInput);
  std::optional<std::vector<std::string>> values;
  for (const Row& r : summary.rows) {
    if (r.number == *n) values = r.values;
  }
  std::size_t known = summary.rows.size();
  if (!values && !plan->search.on) {
    const std::vector<Case> cases = MakeCases(*plan);
    known = cases.size();
    if (static_cast<std::size_t>(*n) <= cases.size()) values = cases[*n - 1].values;
  }
  if (!values)
    return say("case " + number + " is not a case of the sweep in " + opt.outDir + " (" +
                   (plan->search.on ? "its summary has " : "it has ") + std::to_string(known) +
                   (known == 1 ? " case)" : " cases)"),
               app::kExitInput);

  InputTexts texts = CaseTexts(*plan, *values);
  // The bed is read before the folder is made, bounded as a run reads it: a device or a FIFO
  // named by the sweep file is refused unread, and a refusal leaves no folder behind.
  const std::string bed = texts.BedFile;
  std::string bytes;
  switch (ReadRegularFile(bed, bytes, kMaxBedBytes)) {
    case RegularRead::kRead: break;
    case RegularRead::kCannotRead:
      return say("the sweep's bed file '" + bed + "' cannot be read", app::kExitInput);
    case RegularRead::kFolder:
    case RegularRead::kNotRegular:
      return say("the sweep's bed file '" + bed + "': " + kBedNotAFile, app::kExitInput);
    case RegularRead::kTooLarge:
      return say("the sweep's bed file '" + bed + "': " + kBedTooLarge, app::kExitInput);
  }
  std::error_code ec;
  const bool existed = fs::exists(fs::symlink_status(folder, ec));
  fs::create_directories(folder, ec);
  if (!IsDirectory(folder))
    return say("cannot make the folder '" + folder + "': " + (ec ? ec.message() : "not a folder"),
               app::kExitResultFile);
  const std::string dir = fs::absolute(folder, ec).lexically_normal().string();
  // A folder this export made is taken away again, with what it wrote, when it cannot finish.
  std::vector<std::string> written;
  const auto undo = [&](const std::string& text) {
    if (!existed) {
      for (const std::string& file : written) fs::remove(file, ec);
      fs::remove(folder, ec);
    }
    return say(text, app::kExitResultFile);
  };
  // The bed beside the parameter file, named by its whole path: found from any working folder.
  std::string name = fs::path(bed).filename().string();
  if (name == kParamFileName) name = "bed-" + name;
  const std::string copy = JoinPath(dir, name);
  std::string pathCopy;
  if (!fs::equivalent(bed, copy, ec)) {
    const std::string fault = ReplaceFileSafely(copy, bytes);
    if (!fault.empty()) return undo(fault);
    written.push_back(copy);
    // A bed that dorv-bed made keeps its record of where it lies on the map beside it, so that
    // the exported case's runs can still be put back on the map.
    std::string record;
    if (ReadRegularFile(BedPathFileName(bed), record, kMaxBedBytes) == RegularRead::kRead) {
      pathCopy = BedPathFileName(copy);
      const std::string refused = ReplaceFileSafely(pathCopy, record);
      if (!refused.empty()) return undo(refused);
      written.push_back(pathCopy);
    }
  }
  texts.BedFile = copy;
  texts.OutPath = dir;
  const std::string param = JoinPath(dir, kParamFileName);
  const std::string fault = SaveParam(param, texts);
  if (!fault.empty()) return undo(fault);

  std::string described;
  for (std::size_t d = 0; d < plan->vary.size() && d < values->size(); ++d) {
    if (d > 0) described += ' ';
    described += plan->vary[d].name + "=" + (*values)[d];
  }
  // The parameter file holds no scheme, nor how far the case ran on: dorv-batch is told.
  const bool implicit = CaseScheme(*plan, CaseRheology(*plan, *values)) == SchemeVariant::Implicit;
  std::string untilRest;
  if (plan->untilRest.on) {
    untilRest = " --until-rest";
    if (plan->untilRest.ceiling) untilRest += " " + ShortestText(*plan->untilRest.ceiling);
    if (plan->untilRest.tolerance)
      untilRest += " --rest-tolerance " + RestToleranceText(*plan->untilRest.tolerance);
  }
  // Nor the physics options: they are given as --set, all five once any is on.
  std::string sets;
  const std::variant<RunInputs, ValidationFault> inputs = CaseInputs(*plan, *values);
  if (const RunInputs* in = std::get_if<RunInputs>(&inputs); in && in->physics.Any()) {
    sets = " --set";
    for (const char* name : kPhysicsNames)
      sets += std::string(" ") + name + "=" + PhysicsText(in->physics, name);
  }
  out << "case " << *n << " (" << described << "): wrote " << param << " and " << copy
      << (pathCopy.empty() ? "" : " with " + pathCopy) << "\n"
      << "run it again with sheets in " << dir << " by\n"
      << "  dorv-batch --param " << param << (implicit ? " --scheme implicit" : "") << untilRest
      << sets << "\n";
  return app::kExitOk;
}

}  // namespace dorv::sweep
