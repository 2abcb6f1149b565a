/*
 * Wraps a CLI11 parser so that parse errors come back as messages, empty on success.
 */
#include "app/common/CommandLine.h"

#include "app/common/Messages.h"

namespace dorv::app {

CommandLine::CommandLine(const char* program, bool& help) : app_{program}, help_(help) {
  // Removes CLI11's built-in help flag, freeing the name for the one below.
  app_.set_help_flag();
  app_.allow_extras();
  app_.add_flag("--help", help_);
}

std::string CommandLine::Parse(int argc, char** argv) {
  try {
    app_.parse(argc, argv);
  } catch (const CLI::ArgumentMismatch& e) {
    // Only the last option can lack its value.
    const std::string what = e.what();
    for (CLI::Option* option : valued_) {
      if (what.rfind(option->get_name() + ":", 0) == 0) return NeedsAValue(option->get_name());
    }
    return what;
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  // Help wins over unknown options, which allow_extras lets through to here.
  if (help_) return {};
  if (!app_.remaining().empty()) return UnknownOption(app_.remaining().front());
  return {};
}

}  // namespace dorv::app
