/*
 * Turns annotated genomes into training statistics and pools those into models by GC.
 * GenomeStatistics finds which candidate rows are the given genes and has SelectionStatistics
 * count them; PoolPanel merges such results around each centre and derives the weights from the
 * merged statistics.
 */
#include "accurate/contig_training.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "accurate/contig_genes.h"
#include "accurate/contig_rows.h"

namespace halvex {

namespace {

// Whole hundredths keep the centres and the model names free of rounding drift; the last is 25 + 5
// * 9 = 70.
constexpr int firstCentre = 25;  // in hundredths
constexpr int centreStep = 5;
constexpr int centreCount = 10;
constexpr double poolHalfWidth = 0.10;

}  // namespace

ContigStatisticsType GenomeStatistics(std::string_view watson, std::string_view crick,
                                      std::span<const PieceType> pieces, ContigStopsType stops,
                                      double gc, std::span<const StrandWindowType> genes) {
  const ContigRowsType rows =
      ContigRows(ContigCodonsType(watson, crick), pieces, stops, false, false);
  using KeyType = std::tuple<std::uint8_t, std::uint32_t, std::uint32_t>;
  std::vector<KeyType> wanted;
  for (const StrandWindowType& gene : genes) wanted.emplace_back(gene.strand, gene.s, gene.e);
  // Sorted for the binary search below. A gene that matches no row exactly in strand, start and
  // end selects nothing.
  std::sort(wanted.begin(), wanted.end());
  std::vector<std::uint32_t> selected;
  for (std::uint32_t r = 0; r < rows.rows.size(); ++r) {
    const ContigRowType& row = rows.rows[r];
    const KeyType key{rows.groups[row.group].strand, row.s, RowEnd(rows, row)};
    if (std::binary_search(wanted.begin(), wanted.end(), key)) selected.push_back(r);
  }
  ContigStatisticsType statistics =
      SelectionStatistics(watson, crick, rows, selected, genes, StrandHexamers(watson, crick));
  statistics.gc = gc;
  return statistics;
}

ContigPanelType PoolPanel(std::span<const ContigStatisticsType> genomes) {
  ContigPanelType panel;
  for (int i = 0; i < centreCount; ++i) {
    const int hundredths = firstCentre + centreStep * i;
    const double centre = hundredths / 100.0;
    std::vector<ContigStatisticsType> pool;
    for (const ContigStatisticsType& genome : genomes) {
      // The ranges overlap, so one genome can serve several models: a gc of 0.42 falls to centres
      // 0.35, 0.40, 0.45 and 0.50.
      if (std::fabs(genome.gc - centre) <= poolHalfWidth) pool.push_back(genome);
    }
    if (pool.empty()) continue;
    ContigModelType model;
    model.name = "gc" + std::to_string(hundredths);
    model.statistics = Pool(pool);
    model.weights = WeightsOf(model.statistics);
    panel.push_back(std::move(model));
  }
  return panel;
}

}  // namespace halvex
