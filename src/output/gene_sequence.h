#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "orf/candidate_table.h"
#include "output/flavour.h"
#include "sequence/records.h"

namespace halvex {

// The address of the gene's first base in the buffer of its own strand (Watson for 'd',
// Crick otherwise), whose length is L.
const char* getGeneSequence(const OrfType& gene, const char* strand, std::uint32_t L);

// Writes "gene_na.txt" (local flavour) or the same text on the console (web flavour);
// FlavourType::none writes nothing. Genomes of several records name the record in each
// header, with positions within it.
void OutGeneSeq(std::span<const OrfType> genes, std::string_view watson, std::string_view crick,
                std::span<const RecordType> records, FlavourType flavour);

}  // namespace halvex
