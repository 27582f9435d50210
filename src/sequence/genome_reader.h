#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sequence/records.h"

namespace halvex {

// Counting pass: the number of bases of the file (0 when it holds none). mode 1 is the genome
// file, 2 the seed file; it only selects the message when the file can't be opened, which
// throws FatalError, as does a count beyond 32 bits.
std::uint32_t CheckSeqLen(std::string_view fileName, std::uint32_t mode);

// Reading pass: fills sequence (sized by CheckSeqLen) with the bases in lower case, non-standard
// letters as 'n', prints the replacement report and returns the GC fraction. identifier is set
// from each top header line and left untouched when there is none.
// With records == nullptr (the seed file) later records are joined and the joined-records
// warning is printed; otherwise records receives the record table with its names resolved,
// and the several-records note is printed. mode selects the messages as for CheckSeqLen.
double ReadSeq(std::string_view fileName, std::span<char> sequence,
               std::optional<std::string>& identifier,
               std::vector<RecordType>* records = nullptr, std::uint32_t mode = 1);

// The genome file's own name, for sequences that have none: the path after its last '/',
// cut before its last '.' unless that is its first character; "stdin" for "-".
std::string GenomeFileName(std::string_view path);

}  // namespace halvex
