#pragma once
// The words every command uses alike: its name before each message on stderr, and the texts of
// faults that more than one command can meet.

#include <iosfwd>
#include <string>
#include <string_view>

namespace dorv {
struct LoadResult;
}

namespace dorv::app {

// "program: text" and the end of the line.
void Say(std::ostream& err, std::string_view program, std::string_view text);

// Tells what could not be understood, then the command's usage and where its help is; returns
// kExitUsage.
int UsageFault(std::ostream& err, std::string_view program, std::string_view problem,
               std::string_view usage);
// --help: the command's usage, a blank line, then what it does and its options.
void PrintHelp(std::ostream& out, std::string_view usage, std::string_view description);

// "option 'NAME' needs a value"
std::string NeedsAValue(std::string_view option);
// "unknown option 'WORD'"
std::string UnknownOption(std::string_view word);

// Why a name that is not a regular file cannot be read as one.
std::string NotAFile(const std::string& path);

// "cannot read the parameter file 'PATH': WHY"
std::string CannotReadParamFile(std::string_view path, std::string_view why);
// A parameter file that holds fewer than its sixteen items, and the first item it lacks.
std::string IncompleteParamFile(std::string_view path, const LoadResult& loaded);

}  // namespace dorv::app
