#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "accurate/contig_model.h"
#include "accurate/contig_rows.h"
#include "orf/candidate_table.h"
#include "sequence/records.h"

namespace halvex {

// Contigs at least this long blend the starts and hexamers of their own genes into the model
// they chose; from the second length on, also their own coding discriminant.
inline constexpr std::uint32_t selfTrainingLength = 5000;
inline constexpr std::uint32_t ownDiscriminantLength = 10000;

struct ContigInputType {
  std::string_view watson;  // normalised strands of one record
  std::string_view crick;
  std::span<const PieceType> pieces;  // its stretches between gaps, in Watson order
  double gc = 0.5;                    // its GC fraction
  bool singleStrand = false;
  bool partial = true;  // genes may run off the edge of a piece
  // The genetic code (11, 4, 15 or 25); none: chosen among 11, 4 and 15 by the genes.
  std::optional<std::uint32_t> geneticCode;
};

struct ContigPredictionType {
  std::vector<OrfType> genes;  // 1-based Watson positions by start then end, zIndex the score
  std::uint32_t geneticCode = 11;
  std::size_t orfs = 0;  // the ORF groups of its rows under that code
};

// The genes of one contig by the models of the panel: the best of the models nearest its GC, a
// round with the upstream neighbours, and on a long contig two rounds of its own genes blended
// in; under each candidate code when the code is chosen.
ContigPredictionType PredictContig(const ContigInputType& input, const ContigPanelType& panel);

// Counts of every hexamer of both strands.
std::vector<double> StrandHexamers(std::string_view watson, std::string_view crick);

// The statistics of a training set on one genome: genes as windows (the discriminant, the
// in-frame hexamers and the upstream neighbours), and the rows that stand for them among rows
// (the start counts: a selected row against every row of its group; edge rows count nowhere).
// strandHexamers: StrandHexamers of the genome. Without classes, the class statistics are
// left empty.
ContigStatisticsType SelectionStatistics(std::string_view watson, std::string_view crick,
                                         const ContigRowsType& rows,
                                         std::span<const std::uint32_t> selected,
                                         std::span<const StrandWindowType> genes,
                                         const std::vector<double>& strandHexamers,
                                         bool classes = true);

}  // namespace halvex
