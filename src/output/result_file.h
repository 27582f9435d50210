#pragma once

#include <fstream>
#include <string_view>

namespace halvex {

// Creates or truncates the result file at path; throws FatalError ("Can't create") when it
// can't be opened for writing (a directory, a missing or unwritable directory).
std::ofstream CreateResultFile(std::string_view path);

// Closes the result file; throws FatalError ("Can't write") when a write or the close failed,
// which is where a full disk shows.
void CloseResultFile(std::ofstream& out, std::string_view path);

// Where a writer's lines go: the open result file in the local flavour, else the console.
struct ResultSinkType {
  std::ofstream* file = nullptr;
};

// One line and its line end.
void WriteResultLine(const ResultSinkType& sink, std::string_view line);

// text 70 characters a line; the line end after the last character is always written, so a
// text of a multiple of 70 characters (or none) is followed by an empty line.
void WriteWrapped(const ResultSinkType& sink, std::string_view text);

}  // namespace halvex
