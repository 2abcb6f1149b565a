/*
 * Builds the texts that commands print: the prefixed message line, the usage fault, the help, and
 * the wording of common faults. The functions keep no state. Apart from NotAFile, which asks the
 * file system, they only join the words they are given.
 */
#include "app/common/Messages.h"

#include <filesystem>
#include <ostream>

#include "app/common/ExitStatus.h"
#include "setup/ParamFile.h"

namespace dorv::app {

void Say(std::ostream& err, std::string_view program, std::string_view text) {
  err << program << ": " << text << '\n';
}

int UsageFault(std::ostream& err, std::string_view program, std::string_view problem,
               std::string_view usage) {
  Say(err, program, problem);
  err << usage << "Try '" << program << " --help' for more information.\n";
  return kExitUsage;
}

void PrintHelp(std::ostream& out, std::string_view usage, std::string_view description) {
  out << usage << '\n' << description;
}

std::string NeedsAValue(std::string_view option) {
  return "option '" + std::string(option) + "' needs a value";
}

std::string UnknownOption(std::string_view word) {
  return "unknown option '" + std::string(word) + "'";
}

std::string NotAFile(const std::string& path) {
  std::error_code ec;
  // With the error code passed in, a path that cannot be looked up yields a status instead of an
  // exception. The folder test comes first because a folder also exists and would otherwise be
  // told as "not a regular file".
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(st)) return "it is a folder, not a file";
  if (std::filesystem::exists(st)) return "it is not a regular file";
  return "no such file";
}

std::string CannotReadParamFile(std::string_view path, std::string_view why) {
  return "cannot read the parameter file '" + std::string(path) + "': " + std::string(why);
}

std::string IncompleteParamFile(std::string_view path, const LoadResult& loaded) {
  std::string text = "the parameter file '" + std::string(path) + "' holds " +
                     std::to_string(loaded.itemsRead) + " of its sixteen items";
  if (!loaded.problem.empty()) text += ": " + loaded.problem;
  return text;
}

}  // namespace dorv::app
