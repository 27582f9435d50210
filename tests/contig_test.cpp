// The contig models: rows that run off a piece's edge, the model file, pooled statistics, and
// the method's choices on small contigs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "accurate/contig_genes.h"
#include "accurate/contig_model.h"
#include "accurate/contig_rows.h"
#include "accurate/contig_training.h"
#include "run/prediction.h"
#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadGenomeBases;
using testing_support::ReverseComplement;

using RowKeyType = std::tuple<std::uint32_t, std::uint32_t, std::uint8_t, std::uint8_t>;

// Watson rows as (s, e, codon class, open ends).
std::vector<RowKeyType> WatsonRows(std::string_view watson, bool partial) {
  const std::string crick = ReverseComplement(watson);
  const PieceType whole{.firstBase = 0, .length = static_cast<std::uint32_t>(watson.size())};
  const ContigRowsType rows =
      ContigRows(ContigCodonsType(watson, crick), std::span(&whole, 1), {}, true, partial);
  std::vector<RowKeyType> keys;
  for (const ContigRowType& row : rows.rows) {
    keys.emplace_back(row.s, RowEnd(rows, row), row.codonClass, row.open);
  }
  return keys;
}

TEST(ContigRows, PiecesEdgesGiveOpenRows) {
  // Phase 0: 21 sense codons, then ATG at 63, GTG at 66, 29 sense codons, TAA at 156, then ATG at
  // 159 and 22 more codons up to the end without a stop. "gct" holds no stop in any phase, and
  // neither do the codons around it here, so phases 1 and 2 run through as edge rows.
  std::string watson;
  for (int i = 0; i < 21; ++i) watson += "gct";
  watson += "atggtg";
  for (int i = 0; i < 29; ++i) watson += "gct";
  watson += "taa";
  watson += "atg";
  for (int i = 0; i < 22; ++i) watson += "gct";
  ASSERT_EQ(watson.size(), 228u);
  const std::vector<RowKeyType> partial = WatsonRows(watson, true);
  const std::vector<RowKeyType> expected = {
      // Phase 0: the edge row from byte 0, then the complete rows of ATG and GTG.
      {0, 159, codonClassEdge, openFivePrime},
      {63, 159, codonClassFirstAtg, 0},
      {66, 159, codonClassGtg, 0},
      // Its end: ATG at 159 runs to the last whole codon, 69 bases.
      {159, 228, codonClassFirstAtg, openThreePrime},
  };
  ASSERT_GE(partial.size(), expected.size());
  EXPECT_EQ(std::vector<RowKeyType>(partial.begin(), partial.begin() + 4), expected);
  // Phases 1 and 2 have no stop: one row open at both ends each, to their last whole codon.
  for (std::size_t i = 4; i < partial.size(); ++i) {
    const auto [s, e, codonClass, open] = partial[i];
    EXPECT_EQ(open, openFivePrime | openThreePrime);
    EXPECT_EQ((e - s) % 3, 0u);
    EXPECT_LE(watson.size() - e, 2u);
  }
  // Without partial genes only the rows with both codons inside are left.
  EXPECT_EQ(WatsonRows(watson, false), (std::vector<RowKeyType>{{63, 159, codonClassFirstAtg, 0},
                                                                {66, 159, codonClassGtg, 0}}));
}

TEST(ContigRows, ShortEdgesAndStartAtTheEdgeGiveNoEdgeRow) {
  // 54 bases before the first stop: too short for an edge row; a start at byte 0 makes a row of
  // its own instead of an edge row.
  std::string shortEdge;
  for (int i = 0; i < 18; ++i) shortEdge += "gct";
  shortEdge += "taa";
  for (const RowKeyType& row : WatsonRows(shortEdge, true)) EXPECT_NE(std::get<0>(row), 0u);

  std::string startAtEdge = "atg";
  for (int i = 0; i < 40; ++i) startAtEdge += "gct";
  startAtEdge += "tga";
  const std::vector<RowKeyType> rows = WatsonRows(startAtEdge, true);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), RowKeyType(0, 126, codonClassFirstAtg, 0));
}

ContigPanelType TwoGenomePanel() {
  std::vector<ContigStatisticsType> genomes;
  for (const char* name : {"lambda", "T7"}) {
    const std::string bases =
        ReadGenomeBases(fs::path(TEST_DATA_DIR) / "genomes" / (std::string(name) + ".fna"));
    const std::string crick = ReverseComplement(bases);
    // Every stretch between stops of phase 0 on Watson that is long enough: genes enough for
    // statistics, whatever their truth.
    std::vector<StrandWindowType> genes;
    const PieceType whole{.firstBase = 0, .length = static_cast<std::uint32_t>(bases.size())};
    const ContigRowsType rows =
        ContigRows(ContigCodonsType(bases, crick), std::span(&whole, 1), {}, false, false);
    for (const ContigGroupType& group : rows.groups) {
      const ContigRowType& first = rows.rows[group.firstRow];
      if (group.e - first.s >= 600) genes.push_back({group.strand, first.s, group.e});
    }
    genomes.push_back(
        GenomeStatistics(bases, crick, std::span(&whole, 1), {}, BaseGcFraction(bases), genes));
  }
  return PoolPanel(genomes);
}

TEST(ContigModel, TheFileReadsBackExactlyAndRefusesDamage) {
  const ContigPanelType panel = TwoGenomePanel();
  ASSERT_FALSE(panel.empty());
  const std::string text = PanelText(panel);
  ASSERT_TRUE(text.starts_with("#halvex-metagenome-panel\t2\nmodels\t"));
  const std::optional<ContigPanelType> read = ReadPanel(text);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(PanelText(*read), text);
  ASSERT_EQ(read->size(), panel.size());
  for (std::size_t m = 0; m < panel.size(); ++m) {
    EXPECT_EQ((*read)[m].statistics.classes.scatter, panel[m].statistics.classes.scatter);
    EXPECT_EQ((*read)[m].weights.hexamer, panel[m].weights.hexamer);
    EXPECT_EQ((*read)[m].weights.discriminant.c, panel[m].weights.discriminant.c);
  }

  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string damaged = text;
    const std::size_t at = damaged.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return damaged.replace(at, from.size(), to);
  };
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"cut short", text.substr(0, text.size() / 2)},
      {"no last line end", text.substr(0, text.size() - 1)},
      {"another version", replaced("panel\t2", "panel\t3")},
      {"a count that is no number", replaced("\nG\t", "\nG\tx")},
      {"not a number", replaced("\ngc\t", "\ngc\tnan")},
      {"a negative count", replaced("\ntc\t", "\ntc\t-")},
      {"a value too many", replaced("\nK\t", "\nK\t1\t")},
      {"more models than said", replaced("models\t", "models\t1")},
      {"text after the models", text + "end\n"},
  };
  for (const auto& [what, file] : damaged) {
    EXPECT_FALSE(ReadPanel(file).has_value()) << what;
  }
}

TEST(ContigModel, PooledStatisticsAreThoseOfAllGenesTogether) {
  const std::string bases = ReadGenomeBases(fs::path(TEST_DATA_DIR) / "genomes" / "lambda.fna");
  const std::string crick = ReverseComplement(bases);
  const std::vector<StrandWindowType> first = {{0, 190, 736}, {0, 2835, 4437}, {1, 100, 700}};
  const std::vector<StrandWindowType> second = {{0, 9000, 9900}, {1, 20000, 21500}};
  const PieceType genome{.firstBase = 0, .length = static_cast<std::uint32_t>(bases.size())};
  const std::span<const PieceType> pieces(&genome, 1);
  std::vector<StrandWindowType> all = first;
  all.insert(all.end(), second.begin(), second.end());
  const ContigStatisticsType parts[] = {GenomeStatistics(bases, crick, pieces, {}, 0.4, first),
                                        GenomeStatistics(bases, crick, pieces, {}, 0.6, second)};
  const ContigStatisticsType pooled = Pool(parts);
  const ContigStatisticsType whole = GenomeStatistics(bases, crick, pieces, {}, 0.5, all);
  EXPECT_DOUBLE_EQ(pooled.gc, (0.4 * 3 + 0.6 * 2) / 5);
  EXPECT_EQ(pooled.genes, 5.0);
  EXPECT_EQ(pooled.windows, 30.0);
  EXPECT_EQ(pooled.classes.weights, whole.classes.weights);
  for (std::size_t k = 0; k < windowClassCount; ++k) {
    for (std::size_t i = 0; i < windowParameterCount; ++i) {
      EXPECT_NEAR(pooled.classes.means[k][i], whole.classes.means[k][i], 1e-12);
    }
  }
  for (std::size_t i = 0; i < pooled.classes.scatter.size(); ++i) {
    EXPECT_NEAR(pooled.classes.scatter[i], whole.classes.scatter[i],
                1e-9 * (1.0 + std::fabs(whole.classes.scatter[i])));
  }
  // A blend of weight 1 is the same pool.
  const ContigStatisticsType blend = Blend(parts[0], 1.0, parts[1]);
  for (std::size_t i = 0; i < pooled.classes.scatter.size(); ++i) {
    EXPECT_NEAR(blend.classes.scatter[i], whole.classes.scatter[i],
                1e-9 * (1.0 + std::fabs(whole.classes.scatter[i])));
  }
  EXPECT_EQ(blend.counts.hg, pooled.counts.hg);
}

const PieceType wholeContig{.firstBase = 0, .length = 4000};

ContigInputType ContigInput(std::string_view watson, std::string_view crick) {
  ContigInputType input;
  input.watson = watson;
  input.crick = crick;
  input.gc = BaseGcFraction(watson);
  input.pieces = std::span(&wholeContig, 1);
  return input;
}

// A contig of lambda with its genes as the built-in panel finds them, and the same contig
// reverse-complemented: the genes are mirrored, partial ends swapped.
TEST(ContigGenes, AContigAndItsReverseComplementGiveMirroredGenes) {
  const std::string lambda = ReadGenomeBases(fs::path(TEST_DATA_DIR) / "genomes" / "lambda.fna");
  const std::string watson = lambda.substr(3000, 4000);
  const std::string crick = ReverseComplement(watson);
  const ContigPredictionType forward = PredictContig(ContigInput(watson, crick), BuiltInPanel());
  const ContigPredictionType backward = PredictContig(ContigInput(crick, watson), BuiltInPanel());
  ASSERT_GE(forward.genes.size(), 3u);
  ASSERT_EQ(forward.genes.size(), backward.genes.size());
  EXPECT_EQ(forward.geneticCode, 11u);
  const auto length = static_cast<std::uint32_t>(watson.size());
  bool openGene = false;
  for (std::size_t i = 0; i < forward.genes.size(); ++i) {
    const OrfType& gene = forward.genes[i];
    const OrfType& mirror = backward.genes[backward.genes.size() - 1 - i];
    EXPECT_EQ(mirror.start, length - gene.end + 1);
    EXPECT_EQ(mirror.end, length - gene.start + 1);
    EXPECT_NE(mirror.strand, gene.strand);
    EXPECT_EQ(mirror.open,
              ((gene.open & openLeft) ? openRight : 0) | ((gene.open & openRight) ? openLeft : 0));
    EXPECT_DOUBLE_EQ(mirror.zIndex, gene.zIndex);
    openGene = openGene || gene.open != 0;
    EXPECT_EQ((gene.end - gene.start + 1) % 3, 0u);
  }
  EXPECT_TRUE(openGene) << "a contig cut through genes has genes open at its edges";
}

}  // namespace
}  // namespace halvex
