#pragma once

#include <iostream>
#include <mutex>
#include <string_view>

namespace halvex {

// Where the run's console lines go: standard output, or standard error when a result takes
// standard output; nowhere in a quiet run. One for the whole process, so that every thread
// follows what the command line decided.
struct ConsoleType {
  std::ostream* out = &std::cout;
  bool quiet = false;
};

inline ConsoleType& Console() {
  static ConsoleType console;
  return console;
}

// Console lines go to standard error while a result takes standard output.
inline void ConsoleOnStandardError(bool onStandardError) {
  Console().out = onStandardError ? &std::cerr : &std::cout;
}

// Lines from several threads must not interleave.
inline std::mutex& ConsoleMutex() {
  static std::mutex mutex;
  return mutex;
}

// True where this thread's console lines are dropped (a record's own run).
inline bool& SilencedHere() {
  static thread_local bool silenced = false;
  return silenced;
}

// Drops this thread's console lines for its scope; the other threads keep theirs.
class SilenceHere {
 public:
  SilenceHere() : was_(SilencedHere()) { SilencedHere() = true; }
  ~SilenceHere() { SilencedHere() = was_; }
  SilenceHere(const SilenceHere&) = delete;
  SilenceHere& operator=(const SilenceHere&) = delete;

 private:
  bool was_;
};

// Writes one console line: the pieces in order, then newline and flush. A console that can't
// take the line (a closed pipe) drops it.
template <typename... Pieces>
void PrintLine(const Pieces&... pieces) {
  ConsoleType& console = Console();
  if (console.quiet || SilencedHere()) return;
  const std::lock_guard lock(ConsoleMutex());
  (*console.out << ... << pieces) << std::endl;
}

// Writes the line that ends a failed run: on the console, or alone on standard error in a
// quiet run.
template <typename... Pieces>
void PrintFailureLine(const Pieces&... pieces) {
  ConsoleType& console = Console();
  const std::lock_guard lock(ConsoleMutex());
  std::ostream& out = console.quiet ? std::cerr : *console.out;
  (out << ... << pieces) << std::endl;
}

// Writes text as it stands, with no line end of its own: text held while the command line
// was read.
inline void PrintText(std::string_view text) {
  ConsoleType& console = Console();
  if (console.quiet || SilencedHere()) return;
  const std::lock_guard lock(ConsoleMutex());
  *console.out << text << std::flush;
}

// Rewrites the progress line of a terminal on standard error ('\r' returns to its start);
// nothing in a quiet run.
inline void PrintProgress(std::string_view text) {
  if (Console().quiet || SilencedHere()) return;
  const std::lock_guard lock(ConsoleMutex());
  std::cerr << text << std::flush;
}

}  // namespace halvex
