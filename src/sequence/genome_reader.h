#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sequence/records.h"

namespace halvex {

// Which file a pass reads; it selects the message for a file that can't be opened.
inline constexpr std::uint32_t genomeFileMode = 1;
inline constexpr std::uint32_t seedFileMode = 2;

// The message for a file of the mode that can't be opened.
std::string OpenFailure(std::string_view path, std::uint32_t mode);

// The message for a file that no longer holds what it held when it was counted.
std::string ChangedWhileRead(std::string_view path);

// Counting pass: the number of bases of the file (0 when it holds none). A file that can't be
// opened throws FatalError with OpenFailure(fileName, mode), as does a count beyond 32 bits.
std::uint32_t CheckSeqLen(std::string_view fileName, std::uint32_t mode);

// Reading pass: fills sequence (sized by CheckSeqLen) with the bases in lower case, u as 't' and
// other non-standard letters as 'n', prints the replacement report and returns the GC fraction.
// With records == nullptr (the seed file) later records are joined and the joined-records
// warning is printed; otherwise records receives the record table with its names resolved,
// the note on u is printed when the file holds one, then the several-records note. mode selects
// the messages as for CheckSeqLen.
double ReadSeq(std::string_view fileName, std::span<char> sequence,
               std::vector<RecordType>* records, std::uint32_t mode);

// One record of a genome file read on its own, as the reading pass stores its bases.
struct RecordBasesType {
  std::uint32_t index = 0;  // in file order, from 0
  std::string bases;
  std::uint64_t g = 0;
  std::uint64_t c = 0;
  std::uint64_t replacements = 0;  // letters other than u that are no IUPAC code, stored as 'n'
};

// The most non-standard letters a genome may hold.
inline constexpr std::size_t maxReplacements = 10000;

// One record's sequence text as the file holds it (after decompression), header lines left out;
// a long text's start already stored as bases, so that line layout never takes much memory.
struct RecordTextType {
  std::uint32_t index = 0;      // in file order, from 0
  std::string identifier;       // resolved as for a genome file
  bool severalRecords = false;  // the file holds more records than this one
  RecordBasesType stored;       // the bases of the text before text
  std::string text;
};

// The record's bases as the reading pass stores them; its text is released.
RecordBasesType StoredBases(RecordTextType&& record);

using RecordConsumer = std::function<void(RecordTextType&& record)>;

// A reading pass that hands each record's text to consume as soon as it is complete, in file
// order, empty records included (every header line begins one, also a header line at the top
// that another follows), named as the records of a genome file are named (a record without a
// name after the file, and its number when the file holds several); nothing is
// printed. Storing its bases is left to the taker, so that several threads can share that work.
// Names are not checked here: the taker sees them one by one.
void ForEachRecord(std::string_view fileName, const RecordConsumer& consume);

// The message for a genome file with two records of one name.
std::string TwoRecordsNamed(std::string_view identifier);

// The most bases a genome may hold, and the message for a file with more.
inline constexpr std::uint64_t largestCount = 0xFFFFFFFF;
std::string TooLarge(std::string_view path);

// What tells that a regular file was changed: one that is read once can't change under the run.
struct FileStampType {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;
  bool operator==(const FileStampType&) const = default;
};

// The stamp of the regular file at path; none for "-", a pipe or a device.
std::optional<FileStampType> FileStamp(std::string_view path);

// The genome file's own name, for sequences that have none: the path after its last '/',
// cut before its last '.' unless that is its first character; "stdin" for "-".
std::string GenomeFileName(std::string_view path);

}  // namespace halvex
