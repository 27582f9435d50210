#pragma once

#include <span>
#include <string_view>

#include "orf/candidate_table.h"
#include "output/flavour.h"
#include "sequence/records.h"

namespace halvex {

// The standard genetic code at 16 * v(b1) + 4 * v(b2) + v(b3), with v = 0, 1, 2, 3 for
// t, c, a, g; '*' marks TAA (10), TAG (11) and TGA (14).
inline constexpr std::string_view Table =
    "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG";
static_assert(Table.size() == 64);

// The amino acid of the three bases at codon ('X' when one is not a, c, g or t in either
// case); TGA reads 'W' with -m.
char Translate(const char* codon);

// Writes "protein_aa.txt" (local flavour) or the same text on the console (web flavour).
// Genomes of several records name the record in each header, with positions within it.
void OutProteinSeq(std::span<const OrfType> genes, std::string_view watson, std::string_view crick,
                   std::span<const RecordType> records);

// The same in the given flavour; FlavourType::none writes nothing.
void OutProteinSeq(std::span<const OrfType> genes, std::string_view watson, std::string_view crick,
                   std::span<const RecordType> records, FlavourType flavour);

}  // namespace halvex
