#pragma once

#include <span>
#include <string>
#include <string_view>

#include "orf/candidate_table.h"
#include "output/flavour.h"
#include "sequence/records.h"

namespace halvex {

// Writes the genes as GFF3 at outputPath (local flavour) or the settings and a table on the
// console (web flavour). Positions and column 1 are those of each gene's record.
void OutGenePosition(std::span<const OrfType> genes, std::string_view outputPath,
                     std::span<const RecordType> records);

// The same in the given flavour; FlavourType::none writes nothing.
void OutGenePosition(std::span<const OrfType> genes, std::string_view outputPath,
                     std::span<const RecordType> records, FlavourType flavour);

// Column 1 as written: '%' and control characters percent-escaped.
std::string EscapeSeqId(std::string_view identifier);

}  // namespace halvex
