#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "accurate/contig_model.h"
#include "accurate/contig_rows.h"
#include "accurate/window_parameters.h"

namespace halvex {

// The statistics of a genome's genes (windows on its normalised strands, a whole number of
// codons each) as one training set of gc: its rows are those with both codons inside the
// pieces under the stops, and a row that is one of the genes is a chosen start.
// pieces: where rows are looked for, in Watson order.
ContigStatisticsType GenomeStatistics(std::string_view watson, std::string_view crick,
                                      std::span<const PieceType> pieces, ContigStopsType stops,
                                      double gc, std::span<const StrandWindowType> genes);

// The panel of pooled models: one for each GC centre 0.25, 0.30, ..., 0.70 that holds the
// genomes within 0.10 of it (none for a centre without genomes), in centre order.
ContigPanelType PoolPanel(std::span<const ContigStatisticsType> genomes);

}  // namespace halvex
