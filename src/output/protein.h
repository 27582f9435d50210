#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string_view>

#include "orf/candidate_table.h"
#include "orf/genetic_code.h"
#include "output/flavour.h"
#include "output/gene_rows.h"
#include "output/result_file.h"
#include "sequence/records.h"

namespace halvex {

inline constexpr std::string_view proteinFileName = "protein_aa.txt";
inline constexpr std::string_view proteinFileTitle = "PROTEIN TRANSLATIONS OF PREDICTED GENES ";
inline constexpr std::string_view proteinFileNoticeTitle =
    "Traslated amino acid sequences of predicted genes are saved in :";

// The table of the run: mycoplasmaTable with -m, else Table.
constexpr std::string_view GeneticCode(bool mycoplasma) {
  return mycoplasma ? mycoplasmaTable : Table;
}

// The amino acid of the three bases at codon by the table ('X' when one is not a, c, g or t
// in either case).
char Translate(const char* codon, std::string_view table);

// A protein's record in the file after ">Potential protein " and its number (which counts the
// genes of the whole file): its place, length and residues, lines ended.
std::string ProteinRecordAfterNumber(const GeneRowType& row, const StoredBasesType& stored,
                                     std::string_view table, bool nameRecord);

// The records of proteins numbered from firstNumber, after the file's title block; nameRecord
// names each gene's record in its header (a genome of several records).
void WriteProteinRecords(const ResultSinkType& sink, std::span<const GeneRowType> rows,
                         const StoredBasesType& stored, std::string_view table,
                         std::uint32_t firstNumber, bool nameRecord);

// The title of "protein_aa.txt"; the web flavour's console text has it without its last blank.
std::string_view ProteinFileTitle(FlavourType flavour);

// Writes "protein_aa.txt" (local flavour) or the same text on the console (web flavour);
// FlavourType::none writes nothing. genome is the Watson strand as the reading pass stored it:
// a codon holding any other letter than a, c, g or t reads 'X'. Genomes of several records
// name the record in each header, with positions within it.
void OutProteinSeq(std::span<const OrfType> genes, std::string_view genome,
                   std::span<const RecordType> records, FlavourType flavour,
                   std::string_view table);

}  // namespace halvex
