#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

#include "orf/candidate_table.h"
#include "output/flavour.h"
#include "output/gene_rows.h"
#include "output/result_file.h"
#include "sequence/records.h"

namespace halvex {

inline constexpr std::string_view geneFileName = "gene_na.txt";
inline constexpr std::string_view geneFileTitle = "PREDICTED GENES";
inline constexpr std::string_view geneFileNoticeTitle =
    "Nuclotide acid sequences of predicted genes are saved in :";

// The address of the gene's first base in the buffer of its own strand (Watson for 'd',
// Crick otherwise), whose length is L.
const char* getGeneSequence(const OrfType& gene, const char* strand, std::uint32_t L);

// A gene's record in the file after ">Potential gene " and its number (which counts the genes
// of the whole file): its place, length and bases, lines ended.
std::string GeneRecordAfterNumber(const GeneRowType& row, const StoredBasesType& stored,
                                  bool nameRecord);

// The records of genes numbered from firstNumber, after the file's title block; nameRecord
// names each gene's record in its header (a genome of several records).
void WriteGeneRecords(const ResultSinkType& sink, std::span<const GeneRowType> rows,
                      const StoredBasesType& stored, std::uint32_t firstNumber, bool nameRecord);

// Writes "gene_na.txt" (local flavour) or the same text on the console (web flavour);
// FlavourType::none writes nothing. genome is the Watson strand as the reading pass stored it,
// so the genes show their own letters. Genomes of several records name the record in each
// header, with positions within it.
void OutGeneSeq(std::span<const OrfType> genes, std::string_view genome,
                std::span<const RecordType> records, FlavourType flavour);

}  // namespace halvex
