#pragma once
// What a command draws on the terminal while it works: one line, redrawn in place.

#include <cstddef>
#include <iosfwd>
#include <string>

namespace dorv::app {

// Whether `err` is this process's stderr and that is a terminal: only there is a line redrawn
// in place worth its carriage returns.
bool OnTerminal(const std::ostream& err);

// "[####------]": `filled` marks out of `width`.
std::string Bar(int filled, int width);

// One line on the terminal, each drawing over the one before.
class TerminalLine {
 public:
  // With `shown` false nothing is ever written.
  TerminalLine(std::ostream& err, bool shown) : err_(err), shown_(shown) {}

  void Draw(std::string text);
  // Leaves the line, once something was drawn, so that what follows stands on its own.
  void End();

 private:
  std::ostream& err_;
  bool shown_;
  bool drawn_ = false;
  std::size_t width_ = 0;  // of the last drawing
};

}  // namespace dorv::app
