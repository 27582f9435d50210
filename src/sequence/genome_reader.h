#pragma once

#include <cstdint>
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

// Reading pass: fills sequence (sized by CheckSeqLen) with the bases in lower case, non-standard
// letters as 'n', prints the replacement report and returns the GC fraction.
// With records == nullptr (the seed file) later records are joined and the joined-records
// warning is printed; otherwise records receives the record table with its names resolved,
// and the several-records note is printed. mode selects the messages as for CheckSeqLen.
double ReadSeq(std::string_view fileName, std::span<char> sequence,
               std::vector<RecordType>* records, std::uint32_t mode);

// The genome file's own name, for sequences that have none: the path after its last '/',
// cut before its last '.' unless that is its first character; "stdin" for "-".
std::string GenomeFileName(std::string_view path);

}  // namespace halvex
