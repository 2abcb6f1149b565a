#pragma once
// A command line read with CLI11 the way every command reads it.

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace dorv::app {

// --help is the command's own flag, not CLI11's; a word that is no option is left over and named
// as unknown; an option given twice takes its last value; the faults are told in the command's
// own words where CLI11's would not do.
class CommandLine {
 public:
  CommandLine(const char* program, bool& help);
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // An option that takes one value.
  template <typename T>
  CLI::Option* Valued(const char* name, T& value) {
    return Track(
        app_.add_option(name, value)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast));
  }
  // An option that takes every value up to the next option, and may be given again.
  CLI::Option* List(const char* name, std::vector<std::string>& values) {
    return Track(app_.add_option(name, values)->take_all());
  }
  CLI::Option* Flag(const char* name, bool& on) { return app_.add_flag(name, on); }

  // Empty when the line was understood or help was asked for, else what was not understood.
  std::string Parse(int argc, char** argv);

 private:
  CLI::Option* Track(CLI::Option* option) {
    valued_.push_back(option);
    return option;
  }

  CLI::App app_;
  bool& help_;
  std::vector<CLI::Option*> valued_;
};

}  // namespace dorv::app
