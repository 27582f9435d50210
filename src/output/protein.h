#pragma once

#include <span>
#include <string_view>

#include "orf/candidate_table.h"
#include "sequence/records.h"

namespace halvex {

// The amino acid of the three bases at codon ('X' when one is not a, c, g or t in either
// case); TGA reads 'W' with -m.
char Translate(const char* codon);

// Writes "protein_aa.txt" (local flavour) or the same text on the console (web flavour).
void OutProteinSeq(std::span<const OrfType> genes, std::string_view watson,
                   std::string_view crick, std::span<const RecordType> records);

}  // namespace halvex
