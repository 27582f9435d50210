#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "output/gene_rows.h"
#include "sequence/records.h"

namespace halvex {

// The map draws the panels of the first this many records with bases, and counts the rest.
inline constexpr std::size_t maxMapPanels = 100;

// Writes the genome map at path, a self-contained SVG of fixed width, then prints its notice.
// rows are GeneRows of the genes over these records, in output order; genome is the Watson
// strand as the reading pass stored it, lower case, gaps as runs of 'n'; pieces are
// GenomePieces(records, genome): the stretches of a record outside every piece are drawn as
// gaps. Each record that holds bases gets a panel, the first 100 of them; a note counts the
// rest. Throws FatalError as ResultFileType does.
void OutGenomeMap(std::span<const GeneRowType> rows, std::string_view genome,
                  std::span<const RecordType> records, std::span<const PieceType> pieces,
                  std::string_view path);

}  // namespace halvex
