#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orf/candidate_table.h"
#include "sequence/records.h"

namespace halvex {

// Each gene's name: its record's identifier as GFF3 column 1 writes it, "_" and the gene's
// number within its record, from 1 in table order ("NC_001416.1_1").
std::vector<std::string> GeneNames(std::span<const OrfType> genes,
                                   std::span<const RecordType> records);

// A name as the ID attribute holds it: '%', ';', '=', '&' and ',' percent-escaped.
std::string EscapeIdAttribute(std::string_view name);

// The gene's start codon in upper case, as the normalised strands hold it.
std::string StartCodonOf(const OrfType& gene, std::string_view watson, std::string_view crick);

// The score as GFF3 column 6 writes it: three decimals.
std::string ScoreText(double zIndex);

}  // namespace halvex
