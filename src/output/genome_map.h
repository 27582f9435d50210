#pragma once

#include <cstddef>
#include <ostream>
#include <span>
#include <string_view>

#include "output/gene_rows.h"
#include "sequence/records.h"
#include "sequence/stored_bases.h"

namespace halvex {

inline constexpr std::string_view genomeMapNoticeTitle = "The genome map is saved in :";

// The map draws the panels of the first this many records with bases, and counts the rest.
inline constexpr std::size_t maxMapPanels = 100;

// Writes the genome map, a self-contained SVG of fixed width. rows are GeneRows of the genes
// over these records, in output order; stored are the bases as the reading pass stored them
// (lower case, gaps as runs of 'n'); pieces are GenomePieces(records, genome): the stretches of
// a record outside every piece are drawn as gaps. Each record that holds bases gets a panel,
// the first 100 of them; a note counts the rest. The title counts every record and geneTotal
// genes: those of the run, where rows hold only the drawn records' genes.
void WriteGenomeMap(std::ostream& out, std::span<const GeneRowType> rows,
                    const StoredBasesType& stored, std::span<const RecordType> records,
                    std::span<const PieceType> pieces, std::size_t geneTotal);

// The map as a result file at path, then its notice. Throws FatalError as ResultFileType does.
void OutGenomeMap(std::span<const GeneRowType> rows, const StoredBasesType& stored,
                  std::span<const RecordType> records, std::span<const PieceType> pieces,
                  std::string_view path);

}  // namespace halvex
