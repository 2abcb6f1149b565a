/*
 * Redraws one terminal line in place by returning to its start and padding with spaces over
 * leftovers; End moves past it and resets the state for a fresh line.
 */
#include "app/common/Terminal.h"

#include <unistd.h>

#include <iostream>
#include <ostream>

namespace dorv::app {

bool OnTerminal(const std::ostream& err) {
  return &err == &std::cerr && isatty(STDERR_FILENO) == 1;
}

std::string Bar(int filled, int width) {
  std::string bar = "[";
  // A negative count would turn huge in the cast, so filled must lie between 0 and width.
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(width - filled), '-');
  return bar + "]";
}

void TerminalLine::Draw(std::string text) {
  if (!shown_) return;
  const std::size_t width = text.size();
  // Blank out what a longer earlier line left behind.
  if (width < width_) text.append(width_ - width, ' ');
  // The length without padding is kept: texts of 10, 6 and 8 characters get 4, then 0 spaces.
  width_ = width;
  err_ << '\r' << text << std::flush;
  drawn_ = true;
}

void TerminalLine::End() {
  if (!drawn_) return;
  err_ << '\n' << std::flush;
  drawn_ = false;
  width_ = 0;
}

}  // namespace dorv::app
