#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accurate/discriminant.h"
#include "accurate/start_model.h"
#include "accurate/window_parameters.h"

namespace halvex {

// Hexamers as numbers: Σ 4^(5-i) code(base i) over their six bases.
inline constexpr std::size_t hexamerCount = 4096;

// Counts of a start model and of hexamers: t for the starts (or genes) of a training set, b for
// all starts of their ORFs (or both strands of the genome). Counts may be blends, so they are
// doubles; the pseudo-count is added only when weights are made.
struct ContigCountsType {
  std::array<double, codonClassCount> tc{}, bc{};
  std::array<double, rbsBinCount> tr{}, br{};
  std::array<std::array<double, 4>, profileLength> tp{}, bp{};
  std::vector<double> hg = std::vector<double>(hexamerCount, 0.0);
  std::vector<double> hb = std::vector<double>(hexamerCount, 0.0);
  std::array<double, neighbourClassCount> tn{}, bn{};
};

// What a contig model is made of. Its weights are derived from these, so that models can be
// pooled and blended exactly as sums of their training sets.
struct ContigStatisticsType {
  double gc = 0.0;  // of the training genomes, weighing by their genes
  double genes = 0.0;
  double windows = 0.0;  // six per gene
  ClassStatisticsType classes;
  ContigCountsType counts;
};

// The weights of a model: the five shadow discriminants (the background's class left at 0), the
// start model (its neighbour weights used only where a neighbour class is known) and the
// in-frame hexamer log ratios.
struct ContigWeightsType {
  DiscriminantType discriminant;
  StartModelType start;
  std::vector<double> hexamer = std::vector<double>(hexamerCount, 0.0);
};

struct ContigModelType {
  std::string name;
  ContigStatisticsType statistics;
  ContigWeightsType weights;
};

using ContigPanelType = std::vector<ContigModelType>;

// The weights of a model's statistics.
ContigWeightsType WeightsOf(const ContigStatisticsType& statistics);

// The start and hexamer weights of counts, in place of those of weights.
void SetCountWeights(ContigWeightsType& weights, const ContigCountsType& counts);

// own added to panel times a, every count.
ContigCountsType BlendedCounts(const ContigCountsType& panel, double a,
                               const ContigCountsType& own);

// own added to panel times a, the panel standing for a training set a times as large; the class
// means and the scatter are those of the two training sets together.
ContigStatisticsType Blend(const ContigStatisticsType& panel, double a,
                           const ContigStatisticsType& own);

// The statistics of several training sets as one: the sets pooled.
ContigStatisticsType Pool(std::span<const ContigStatisticsType> parts);

// The first line of a model file, which names its format and version.
inline constexpr std::string_view panelFormatLine = "#halvex-metagenome-panel\t2";

// The text of a model file holding the models in order.
std::string PanelText(std::span<const ContigModelType> models);

// The models of a model file's text, each with its weights; nothing when the text is not a
// whole model file of this version (or its numbers make no model).
std::optional<ContigPanelType> ReadPanel(std::string_view text);

// The panel built into halvex.
const ContigPanelType& BuiltInPanel();

}  // namespace halvex
