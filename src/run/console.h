#pragma once

#include <iostream>

namespace halvex {

// Where the run's console lines go: standard output, or standard error when a result takes
// standard output; nowhere in a quiet run.
struct ConsoleType {
  std::ostream* out = &std::cout;
  bool quiet = false;
};

inline ConsoleType& Console() {
  // Each thread has its own, so that records analysed in parallel can be silenced alone.
  static thread_local ConsoleType console;
  return console;
}

// Writes one console line: the pieces in order, then newline and flush. A console that can't
// take the line (a closed pipe) drops it.
template <typename... Pieces>
void PrintLine(const Pieces&... pieces) {
  ConsoleType& console = Console();
  if (console.quiet) return;
  (*console.out << ... << pieces) << std::endl;
}

// Writes the line that ends a failed run: on the console, or alone on standard error in a
// quiet run.
template <typename... Pieces>
void PrintFailureLine(const Pieces&... pieces) {
  ConsoleType& console = Console();
  std::ostream& out = console.quiet ? std::cerr : *console.out;
  (out << ... << pieces) << std::endl;
}

}  // namespace halvex
