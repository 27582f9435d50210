#pragma once

#include <ostream>
#include <span>
#include <string_view>

#include "orf/candidate_table.h"
#include "output/gene_rows.h"
#include "sequence/records.h"

namespace halvex {

inline constexpr std::string_view geneFastaNoticeTitle = "Gene sequences are saved in :";
inline constexpr std::string_view proteinFastaNoticeTitle = "Protein sequences are saved in :";

// The FASTA records of the genes' bases, and of their proteins, without opening a file.
// partial: the headers carry the partial attribute.
void WriteGeneFastaRecords(std::ostream& out, std::span<const GeneRowType> rows,
                           const StoredBasesType& stored, bool partial = false);
void WriteProteinFastaRecords(std::ostream& out, std::span<const GeneRowType> rows,
                              const StoredBasesType& stored, std::string_view table,
                              bool partial = false);

// The protein of a gene's bases by table: without the stop codon (a gene open at its stop has
// none), 'M' first unless the gene is open at its start or that codon holds a letter other
// than a, c, g and t, 'X' for such codons.
std::string GeneProtein(const OrfType& gene, std::string_view bases, std::string_view table);

// Writes the genes' bases, stop codon included, as FASTA at path: one record per gene, named
// as the GFF3 IDs name it, upper case, 60 letters a line. Prints its notice once in place.
void OutGeneFasta(std::span<const OrfType> genes, const StoredBasesType& stored,
                  std::span<const RecordType> records, std::string_view path);

// The same for the proteins: translated by table without the stop codon, 'M' first unless
// that codon holds a letter other than a, c, g and t, 'X' for such codons.
void OutProteinFasta(std::span<const OrfType> genes, const StoredBasesType& stored,
                     std::span<const RecordType> records, std::string_view table,
                     std::string_view path);

}  // namespace halvex
