#pragma once

#include <cstdint>
#include <fstream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "orf/candidate_table.h"
#include "output/gene_rows.h"
#include "sequence/records.h"

namespace halvex {

inline constexpr std::string_view dashLine =
    "----------------------------------------------------------------------";
static_assert(dashLine.size() == 70);

// A result file being written. When its path leads (through links) to a regular file or to
// nothing, the text goes to a hidden temporary file in the same folder, renamed to the path by
// Close, so the path never holds a partial result and an earlier file stays whole until then.
// Devices and FIFOs, and folders where no temporary file can be made, are written directly;
// the path "-" is standard output.
class ResultFileType {
 public:
  // Throws FatalError ("Can't create") when the file can't be opened for writing, or exists
  // and may not be written by this process.
  explicit ResultFileType(std::string_view path);
  // A file not closed (an error on the way) removes its temporary file.
  ~ResultFileType();
  ResultFileType(const ResultFileType&) = delete;
  ResultFileType& operator=(const ResultFileType&) = delete;

  std::ostream& Stream() { return *stream_; }

  // Closes the file and puts it in place; throws FatalError ("Can't write") when a write, the
  // close or the rename failed (a full disk shows here), leaving any earlier file as it was.
  void Close();

 private:
  void RemoveTemporary();

  std::string path_;
  std::string temporary_;  // empty when written directly
  int slot_;
  std::ofstream out_;
  std::ostream* stream_;
};

// The first result path, in the order given, that names the same regular file as an input or
// an earlier result (through any path, hard or symbolic link), or, where nothing exists yet,
// the same absolute path as an earlier result after lexical normalisation; "" when none does.
// Inputs and results of "-" are compared with nothing; devices may be given twice.
std::string ClashingResultPath(std::span<const std::string_view> inputs,
                               std::span<const std::string_view> results);

// Prints a result file's notice: its title line, then the path right-aligned in 68 columns.
void PrintSavedNotice(std::string_view title, std::string_view path);

// Where a writer's lines go: the open result file in the local flavour, else the console.
struct ResultSinkType {
  std::ostream* file = nullptr;
};

// One line and its line end.
void WriteResultLine(const ResultSinkType& sink, std::string_view line);

// The lines that open a sequence file: an empty line, the dashes, the title, an empty line.
void WriteTitle(const ResultSinkType& sink, std::string_view title);

// The gene's place in a record header: "start..end" within its record, and with nameRecord
// (a genome of several records) "identifier:start..end".
std::string GeneLocation(const GeneRowType& row, bool nameRecord);

// text 70 characters a line; the line end after the last character is always written, so a
// text of a multiple of 70 characters (or none) is followed by an empty line.
std::string WrappedText(std::string_view text);

// Lines that end in '\n', as one text to a file or line by line on the console.
void WriteResultText(const ResultSinkType& sink, std::string_view text);

}  // namespace halvex
