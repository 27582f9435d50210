#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "orf/candidate_table.h"
#include "sequence/records.h"

namespace halvex {

inline constexpr std::string_view dashLine =
    "----------------------------------------------------------------------";
static_assert(dashLine.size() == 70);

// Creates or truncates the result file at path; throws FatalError ("Can't create") when it
// can't be opened for writing (a directory, a missing or unwritable directory).
std::ofstream CreateResultFile(std::string_view path);

// Closes the result file; throws FatalError ("Can't write") when a write or the close failed,
// which is where a full disk shows.
void CloseResultFile(std::ofstream& out, std::string_view path);

// Prints a result file's notice: its title line, then the path right-aligned in 68 columns.
void PrintSavedNotice(std::string_view title, std::string_view path);

// Where a writer's lines go: the open result file in the local flavour, else the console.
struct ResultSinkType {
  std::ofstream* file = nullptr;
};

// One line and its line end.
void WriteResultLine(const ResultSinkType& sink, std::string_view line);

// The lines that open a sequence file: an empty line, the dashes, the title, an empty line.
void WriteTitle(const ResultSinkType& sink, std::string_view title);

// A gene as its record sees it: the record, and the 1-based positions within it.
struct GenePlaceType {
  const RecordType* record = nullptr;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

GenePlaceType PlaceInRecord(const OrfType& gene, std::span<const RecordType> records);

// The gene's place in a record header: "start..end" within its record, and for a genome of
// several records "identifier:start..end".
std::string GeneLocation(const OrfType& gene, std::span<const RecordType> records);

// text 70 characters a line; the line end after the last character is always written, so a
// text of a multiple of 70 characters (or none) is followed by an empty line.
void WriteWrapped(const ResultSinkType& sink, std::string_view text);

}  // namespace halvex
