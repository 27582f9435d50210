/*
 * Predicts a contig's genes by scoring each candidate row with a model's weights and letting
 * BestGeneSet pick among the scored rows. PredictContig reads the hexamers and codons once and
 * shares them among the runs, one CodeRunType for each genetic code tried. A run must call
 * ChooseModel before Refine and Result, which work on the model and selection it leaves. Refine
 * feeds each selection back into the next scoring, first as upstream neighbours and then as
 * training counts. Lengths, shadows, scores and neighbour classes are all indexed by row number.
 */
#include "accurate/contig_genes.h"

#include <algorithm>
#include <cmath>

#include "accurate/code_choice.h"
#include "accurate/discriminant.h"
#include "accurate/gene_set.h"
#include "accurate/start_model.h"
#include "orf/genetic_code.h"

namespace halvex {

namespace {

constexpr std::size_t modelsTried = 3;
constexpr double hexamerWeight = 0.3;
constexpr double startWeight = 2.0;
constexpr double bestStartWeight = 1.5;
constexpr double edgeStartScore = 1.5;
constexpr double threshold = 3.0;
constexpr double openFivePrimeThreshold = 2.0;
constexpr std::uint32_t shortRow = 150;
constexpr double shortRowRaise = 2.0;
constexpr double selfTrainingRaise = 3.0;
constexpr int selfTrainingRounds = 2;
constexpr double panelGenes = 30.0;
constexpr std::size_t minimumSelection = 3;

std::string_view StrandOf(const ContigInputType& input, std::uint8_t strand) {
  return strand == 0 ? input.watson : input.crick;
}

StrandWindowType WindowOf(const ContigRowsType& rows, std::uint32_t r) {
  const ContigRowType& row = rows.rows[r];
  return {.strand = rows.groups[row.group].strand, .s = row.s, .e = RowEnd(rows, row)};
}

// The hexamer at every position of both strands where one begins, read once per contig.
struct ContigHexamersType {
  std::array<std::vector<std::uint16_t>, 2> at;
  std::vector<double> counts;  // of both strands, for a contig's own model

  explicit ContigHexamersType(const ContigInputType& input) {
    for (std::uint8_t strand = 0; strand < 2; ++strand) {
      const std::string_view bases = StrandOf(input, strand);
      std::vector<std::uint16_t>& hexamers = at[strand];
      hexamers.resize(bases.size() >= 6 ? bases.size() - 5 : 0);
      std::uint32_t h = 0;
      for (std::size_t p = 0; p < bases.size(); ++p) {
        // A rolling base-4 number: each base shifts the code by one digit and the remainder drops
        // the base six back. The code is first complete at p = 5, where it belongs to position 0.
        h = (4 * h + BaseCode(bases[p])) % hexamerCount;
        if (p >= 5) hexamers[p - 5] = static_cast<std::uint16_t>(h);
      }
    }
    // Only the self-training rounds of Refine read the counts, and they are bound by the same
    // length, so counts stays empty on a shorter contig.
    if (input.watson.size() < selfTrainingLength) return;
    counts.assign(hexamerCount, 0.0);
    for (const std::vector<std::uint16_t>& hexamers : at) {
      for (const std::uint16_t h : hexamers) counts[h] += 1.0;
    }
  }
};

// The sums of a model's hexamer weights along each strand, every third position: the in-frame
// hexamers of a row [s, e) sum to at(e') - at(s), e' the first position past s, in its frame,
// where no hexamer inside the row begins.
class HexamerSumsType {
 public:
  HexamerSumsType(const ContigHexamersType& hexamers, const std::vector<double>& weights) {
    for (std::uint8_t strand = 0; strand < 2; ++strand) {
      const std::vector<std::uint16_t>& at = hexamers.at[strand];
      std::vector<double>& sums = sums_[strand];
      // The first three entries are the zeros from which three interleaved sums start, one for
      // each remainder of the position by 3.
      sums.assign(at.size() + 5 + 3, 0.0);
      for (std::size_t p = 0; p < at.size(); ++p) sums[p + 3] = sums[p] + weights[at[p]];
      // No hexamer begins in the last five bytes.
      for (std::size_t p = at.size(); p + 3 < sums.size(); ++p) sums[p + 3] = sums[p];
    }
  }

  // The window must hold at least six bases, or e - 6 - s falls below zero. With s = 10 and e =
  // 22, last is 16 and the result is sums[19] - sums[10], the weights at 10, 13 and 16.
  double Of(const StrandWindowType& window) const {
    const std::vector<double>& sums = sums_[window.strand];
    const std::uint32_t last = window.s + 3 * ((window.e - 6 - window.s) / 3);
    return sums[last + 3] - sums[window.s];
  }

 private:
  std::array<std::vector<double>, 2> sums_;
};

// The profile holds upstreamLength columns for the bases before the start codon, then
// downstreamLength columns for those after it; the codon itself is scored through its class.
double ContigStartScore(const StartModelType& model, std::string_view strand,
                        std::uint32_t pieceBegin, const ContigRowType& row,
                        const std::uint8_t* neighbour) {
  double score = model.codon[row.codonClass] + model.rbs[row.rbsBin];
  // Columns before FirstProfilePosition add nothing. Near the strand's start s - upstreamLength
  // may wrap as unsigned, and adding o brings it back, provided s + o is at least upstreamLength.
  for (std::uint32_t o = FirstProfilePosition(pieceBegin, row.s); o < upstreamLength; ++o) {
    score += model.profile[o][BaseCode(strand[row.s - upstreamLength + o])];
  }
  for (std::uint32_t o = 0; o < downstreamLength; ++o) {
    score += model.profile[upstreamLength + o][BaseCode(strand[row.s + 3 + o])];
  }
  if (neighbour != nullptr) score += model.neighbour[*neighbour];
  return score;
}

// The model-free part of the rows of one code.
struct CodeRowsType {
  ContigRowsType rows;
  std::vector<std::uint32_t> lengths;
  std::vector<ShadowScoresType> shadows;  // scratch for each model
};

// A round's result: the selected rows, in the programme's order, and their total score.
struct SelectionType {
  std::vector<std::uint32_t> rows;
  std::vector<double> scores;
  double total = 0.0;
};

// One round: every row is scored under weights, and BestGeneSet's choice comes back with its
// scores and total. A null neighbours leaves out the neighbour term, as in the first round, when
// no genes are known yet. raise is added to every row's threshold. code.shadows is overwritten, so
// it holds the values of the latest model only.
SelectionType ScoreAndSelect(const ContigInputType& input, const ContigHexamersType& contigHexamers,
                             CodeRowsType& code, const ContigWeightsType& weights,
                             const std::vector<std::uint8_t>* neighbours, double raise) {
  const ContigRowsType& rows = code.rows;
  const auto length = static_cast<std::uint32_t>(input.watson.size());
  ShadowScores(weights.discriminant, rows.parameters, code.lengths, code.shadows);
  const HexamerSumsType hexamers(contigHexamers, weights.hexamer);
  std::vector<GeneSetRowType> scored(rows.rows.size());
  std::vector<double> startScores;
  for (const ContigGroupType& group : rows.groups) {
    const std::string_view strand = StrandOf(input, group.strand);
    startScores.resize(group.rowCount);
    for (std::uint32_t i = 0; i < group.rowCount; ++i) {
      const std::uint32_t r = group.firstRow + i;
      const ContigRowType& row = rows.rows[r];
      startScores[i] = row.codonClass == codonClassEdge
                           ? edgeStartScore
                           : ContigStartScore(weights.start, strand, group.pieceBegin, row,
                                              neighbours ? &(*neighbours)[r] : nullptr);
    }
    // Reading the maximum needs a group with at least one row.
    const double best = *std::max_element(startScores.begin(), startScores.end());
    for (std::uint32_t i = 0; i < group.rowCount; ++i) {
      const std::uint32_t r = group.firstRow + i;
      const ContigRowType& row = rows.rows[r];
      const double coding =
          MixtureLlr(code.shadows[r]) + hexamerWeight * hexamers.Of(WindowOf(rows, r));
      double rowThreshold = (row.open & openFivePrime) != 0 ? openFivePrimeThreshold : threshold;
      // The raise is for short rows closed at both ends: before raise is added, such a row of 147
      // bases needs 5 and one of 150 needs 3, while a row open at its 5' end needs 2 at any
      // length.
      if (row.open == 0 && group.e - row.s < shortRow) rowThreshold += shortRowRaise;
      rowThreshold += raise;
      GeneSetRowType& gene = scored[r];
      // For the group's best start the two start terms leave half its score, and any other start
      // loses twice its distance from the best. With a best of 4, that row gains 8 - 6 = 2 and a
      // row at 3 gains 6 - 6 = 0, so a worse start wins only if its coding score or threshold
      // makes up for the gap.
      gene.score =
          (((coding + startWeight * startScores[i]) - bestStartWeight * best) - rowThreshold);
      if (group.strand == 0) {
        gene.a = row.s + 1;
        gene.b = group.e;
      } else {
        // A Crick window becomes 1-based inclusive Watson ends by counting from the far side: with
        // length 1000, [100, 400) turns into 601 to 900.
        gene.a = length - group.e + 1;
        gene.b = length - row.s;
        gene.strand = 'c';
      }
    }
  }
  SelectionType selection;
  selection.rows = BestGeneSet(scored);
  for (const std::uint32_t r : selection.rows) {
    selection.scores.push_back(scored[r].score);
    selection.total += scored[r].score;
  }
  return selection;
}

std::vector<StrandWindowType> WindowsOf(const ContigRowsType& rows,
                                        std::span<const std::uint32_t> selected) {
  std::vector<StrandWindowType> windows;
  windows.reserve(selected.size());
  for (const std::uint32_t r : selected) windows.push_back(WindowOf(rows, r));
  return windows;
}

// Every row gets a class, not just the selected ones, since the next round scores them all against
// the genes chosen in this one.
std::vector<std::uint8_t> NeighbourClasses(const ContigRowsType& rows,
                                           std::span<const std::uint32_t> selected) {
  const GeneEndsType ends = GeneEnds(WindowsOf(rows, selected));
  std::vector<std::uint8_t> classes(rows.rows.size());
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    const ContigRowType& row = rows.rows[r];
    classes[r] = UpstreamClass(ends, rows.groups[row.group], row.s);
  }
  return classes;
}

// The models nearest the contig's GC, nearest first (the earlier of equals).
std::vector<std::size_t> NearestModels(const ContigPanelType& panel, double gc) {
  std::vector<std::size_t> order(panel.size());
  for (std::size_t m = 0; m < order.size(); ++m) order[m] = m;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    return std::fabs(panel[x].statistics.gc - gc) < std::fabs(panel[y].statistics.gc - gc);
  });
  if (order.size() > modelsTried) order.erase(order.begin() + modelsTried, order.end());
  return order;
}

struct CodeResultType {
  std::vector<OrfType> genes;
  std::size_t orfs = 0;
  std::vector<StrandWindowType> windows;  // of the genes, for the code's screen
};

// The rows of one code and the rounds on them.
class CodeRunType {
 public:
  // input and hexamers are kept by reference and must outlive the run. Rows, lengths and the size
  // of the shadow buffer do not depend on a model, so they are made once for all rounds.
  CodeRunType(const ContigInputType& input, const ContigCodonsType& codons,
              const ContigHexamersType& hexamers, ContigStopsType stops)
      : input_(input), hexamers_(hexamers) {
    code_.rows = ContigRows(codons, input.pieces, stops, input.singleStrand, input.partial);
    const ContigRowsType& rows = code_.rows;
    code_.lengths.resize(rows.rows.size());
    for (std::size_t r = 0; r < rows.rows.size(); ++r) {
      code_.lengths[r] = RowEnd(rows, rows.rows[r]) - rows.rows[r].s;
    }
    code_.shadows.resize(rows.rows.size());
  }

  // The panel's round: the best of the models by their genes' total, the earlier of equals.
  void ChooseModel(const ContigPanelType& panel, std::span<const std::size_t> models) {
    // Clearing first lets PredictContig call this twice on one run, for the screen and then for
    // the full prediction. Without rows, chosen_ stays null and the selection empty; Refine tests
    // the selection and Chosen the pointer before going on.
    chosen_ = nullptr;
    selection_ = {};
    if (code_.rows.rows.empty()) return;
    for (const std::size_t m : models) {
      SelectionType tried =
          ScoreAndSelect(input_, hexamers_, code_, panel[m].weights, nullptr, 0.0);
      // The null test lets the first model in whatever its total, so chosen_ can be set even when
      // no row was selected.
      if (chosen_ == nullptr || tried.total > selection_.total) {
        chosen_ = &panel[m];
        selection_ = std::move(tried);
      }
    }
  }

  // The neighbour round, then on a long contig the rounds of its own genes blended in.
  void Refine() {
    if (selection_.rows.empty()) return;
    const ContigRowsType& rows = code_.rows;
    const std::vector<std::uint8_t> neighbours = NeighbourClasses(rows, selection_.rows);
    selection_ = ScoreAndSelect(input_, hexamers_, code_, chosen_->weights, &neighbours, 0.0);
    if (input_.watson.size() < selfTrainingLength) return;
    // Scales the panel's statistics to the weight of panelGenes genes: a model trained on 3000
    // genes gets a = 0.01, so 30 genes of the contig's own count as much as the whole model.
    const double a = panelGenes / chosen_->statistics.genes;
    for (int round = 0; round < selfTrainingRounds; ++round) {
      if (selection_.rows.size() < minimumSelection) break;
      const std::vector<StrandWindowType> genes = WindowsOf(rows, selection_.rows);
      const bool ownDiscriminant = input_.watson.size() >= ownDiscriminantLength;
      // own is counted afresh from the latest selection and blended with the chosen model's
      // original statistics, so the rounds do not pile one blend on another.
      const ContigStatisticsType own =
          SelectionStatistics(input_.watson, input_.crick, rows, selection_.rows, genes,
                              hexamers_.counts, ownDiscriminant);
      // A few thousand bases hold too few genes to move the discriminant for the better, but
      // enough to tell their starts and hexamers.
      ContigWeightsType blended;
      if (ownDiscriminant) {
        blended = WeightsOf(Blend(chosen_->statistics, a, own));
      } else {
        // Without ownDiscriminant own.classes is left empty, so Blend, which reads its whole
        // scatter, must not be called. The model's discriminant stays, and only the weights made
        // from counts are replaced.
        blended = chosen_->weights;
        SetCountWeights(blended, BlendedCounts(chosen_->statistics.counts, a, own.counts));
      }
      const std::vector<std::uint8_t> classes = NeighbourClasses(rows, selection_.rows);
      selection_ = ScoreAndSelect(input_, hexamers_, code_, blended, &classes, selfTrainingRaise);
    }
  }

  // The model chosen; none when the contig has no row.
  std::optional<std::size_t> Chosen(const ContigPanelType& panel) const {
    if (chosen_ == nullptr) return std::nullopt;
    // The index is a pointer difference, so panel must be the one given to ChooseModel, with its
    // models still at the same place in memory.
    return static_cast<std::size_t>(chosen_ - panel.data());
  }

  // The selected rows as genes in Watson positions, by start then end.
  CodeResultType Result() const {
    const ContigRowsType& rows = code_.rows;
    const auto length = static_cast<std::uint32_t>(input_.watson.size());
    CodeResultType result;
    result.orfs = rows.groups.size();
    for (std::size_t i = 0; i < selection_.rows.size(); ++i) {
      const std::uint32_t r = selection_.rows[i];
      const ContigRowType& row = rows.rows[r];
      const ContigGroupType& group = rows.groups[row.group];
      OrfType gene{.frame = static_cast<int>((row.s - group.pieceBegin) % 3),
                   .zIndex = selection_.scores[i]};
      const bool fivePrime = (row.open & openFivePrime) != 0;
      const bool threePrime = (row.open & openThreePrime) != 0;
      if (group.strand == 0) {
        gene.start = row.s + 1;
        gene.end = group.e;
        gene.open =
            static_cast<std::uint8_t>((fivePrime ? openLeft : 0) | (threePrime ? openRight : 0));
      } else {
        gene.start = length - group.e + 1;
        gene.end = length - row.s;
        gene.strand = 'c';
        // On the Crick strand the 5' end lies to the right in Watson positions, so the two flags
        // swap sides.
        gene.open =
            static_cast<std::uint8_t>((threePrime ? openLeft : 0) | (fivePrime ? openRight : 0));
      }
      result.genes.push_back(gene);
      result.windows.push_back(WindowOf(rows, r));
    }
    // Sorting reorders genes but not windows, so from here on the two lists need not match index
    // by index.
    std::sort(result.genes.begin(), result.genes.end(), [](const OrfType& x, const OrfType& y) {
      return x.start != y.start ? x.start < y.start : x.end < y.end;
    });
    for (std::size_t i = 0; i < result.genes.size(); ++i) {
      result.genes[i].orfNo = static_cast<std::uint32_t>(i + 1);
    }
    return result;
  }

 private:
  const ContigInputType& input_;
  const ContigHexamersType& hexamers_;
  CodeRowsType code_;
  const ContigModelType* chosen_ = nullptr;
  SelectionType selection_;
};

// code must be one that GeneticCodeOf has an entry for, as its result is read at once.
ContigStopsType StopsOf(std::uint32_t code) {
  const GeneticCodeType* genetic = GeneticCodeOf(code);
  return {.tgaIsStop = genetic->tgaIsStop, .tagIsStop = genetic->tagIsStop};
}

}  // namespace

std::vector<double> StrandHexamers(std::string_view watson, std::string_view crick) {
  std::vector<double> counts(hexamerCount, 0.0);
  for (const std::string_view strand : {watson, crick}) {
    for (std::size_t p = 0; p + 6 <= strand.size(); ++p) {
      counts[HexamerAt(strand, static_cast<std::uint32_t>(p))] += 1.0;
    }
  }
  return counts;
}

// The t counts take the selected rows and the b counts every non-edge row of their groups, the
// selected one included: a group with four such rows adds 1 to tc and 4 to bc. genes supplies the
// hexamers and the upstream ends, so it must hold the windows of the same training set as
// selected.
ContigStatisticsType SelectionStatistics(std::string_view watson, std::string_view crick,
                                         const ContigRowsType& rows,
                                         std::span<const std::uint32_t> selected,
                                         std::span<const StrandWindowType> genes,
                                         const std::vector<double>& strandHexamers, bool classes) {
  ContigStatisticsType statistics;
  if (classes) statistics.classes = ClassStatistics(watson, crick, genes);
  statistics.genes = static_cast<double>(genes.size());
  statistics.windows = static_cast<double>(windowClassCount) * statistics.genes;
  ContigCountsType& counts = statistics.counts;
  const GeneEndsType ends = GeneEnds(genes);
  const auto countStart = [&](const ContigRowType& row, const ContigGroupType& group, bool chosen) {
    const std::string_view strand = group.strand == 0 ? watson : crick;
    const std::uint8_t neighbour = UpstreamClass(ends, group, row.s);
    auto& codon = chosen ? counts.tc : counts.bc;
    auto& rbs = chosen ? counts.tr : counts.br;
    auto& profile = chosen ? counts.tp : counts.bp;
    auto& neighbours = chosen ? counts.tn : counts.bn;
    codon[row.codonClass] += 1.0;
    rbs[row.rbsBin] += 1.0;
    neighbours[neighbour] += 1.0;
    for (std::uint32_t o = FirstProfilePosition(group.pieceBegin, row.s); o < upstreamLength; ++o) {
      profile[o][BaseCode(strand[row.s - upstreamLength + o])] += 1.0;
    }
    for (std::uint32_t o = 0; o < downstreamLength; ++o) {
      profile[upstreamLength + o][BaseCode(strand[row.s + 3 + o])] += 1.0;
    }
  };
  for (const std::uint32_t r : selected) {
    const ContigRowType& row = rows.rows[r];
    // This leaves the whole group out of the start counts, its ordinary rows too; the gene's
    // window still counts in hg below.
    if (row.codonClass == codonClassEdge) continue;
    const ContigGroupType& group = rows.groups[row.group];
    countStart(row, group, true);
    for (std::uint32_t member = group.firstRow; member < group.firstRow + group.rowCount;
         ++member) {
      if (rows.rows[member].codonClass != codonClassEdge)
        countStart(rows.rows[member], group, false);
    }
  }
  for (const StrandWindowType& gene : genes) {
    const std::string_view strand = gene.strand == 0 ? watson : crick;
    // These are the positions that HexamerSumsType::Of sums, so training and scoring see the same
    // hexamers of a gene.
    for (std::uint32_t p = gene.s; p + 6 <= gene.e; p += 3) counts.hg[HexamerAt(strand, p)] += 1.0;
  }
  // The background takes in every frame of both strands, the genes' own hexamers included.
  counts.hb = strandHexamers;
  return statistics;
}

ContigPredictionType PredictContig(const ContigInputType& input, const ContigPanelType& panel) {
  const ContigHexamersType hexamers(input);
  const ContigCodonsType codons(input.watson, input.crick);
  const std::vector<std::size_t> nearest = NearestModels(panel, input.gc);
  if (input.geneticCode) {
    CodeRunType run(input, codons, hexamers, StopsOf(*input.geneticCode));
    run.ChooseModel(panel, nearest);
    run.Refine();
    CodeResultType result = run.Result();
    return {
        .genes = std::move(result.genes), .geneticCode = *input.geneticCode, .orfs = result.orfs};
  }
  CodeRunType standardRun(input, codons, hexamers, StopsOf(11));
  standardRun.ChooseModel(panel, nearest);
  const std::optional<std::size_t> standardModel = standardRun.Chosen(panel);
  standardRun.Refine();
  CodeResultType standard = standardRun.Result();
  // A contig without rows under the standard stops may still have some under others.
  const std::vector<std::size_t> screenModels =
      standardModel ? std::vector<std::size_t>{*standardModel} : nearest;

  const std::uint64_t length = input.watson.size();
  // Must come before the genes are moved into prediction, which leaves standard.genes empty.
  const std::uint64_t standardCovered = CoveredBases(standard.genes);
  ContigPredictionType prediction{
      .genes = std::move(standard.genes), .geneticCode = 11, .orfs = standard.orfs};
  std::uint64_t bestCovered = 0;
  for (const std::uint32_t code : {4u, 15u}) {
    // The screen reads the genes of the model the standard code chose, as a first pass; only
    // a code that passes it is predicted in full and weighed against the standard code.
    CodeRunType run(input, codons, hexamers, StopsOf(code));
    run.ChooseModel(panel, screenModels);
    // The temporary Result lives until the whole condition is evaluated, so the span over its
    // windows stays valid while ScreenCounts reads it.
    if (!ScreenPasses(ScreenCounts(input.watson, input.crick, run.Result().windows, code), code,
                      length)) {
      continue;
    }
    run.ChooseModel(panel, nearest);
    run.Refine();
    CodeResultType result = run.Result();
    const std::uint64_t covered = CoveredBases(result.genes);
    // A code must beat the standard one by CodeConfirmed's margin and the other candidate by plain
    // coverage, so code 4, tried first, wins a tie. On 30000 bases with 12000 covered under the
    // standard code, 15000 exceeds the margin of 13200 but is still refused, as twice 15000 is not
    // more than 30000.
    if (!CodeConfirmed(covered, standardCovered, length) || covered <= bestCovered) continue;
    bestCovered = covered;
    prediction = {.genes = std::move(result.genes), .geneticCode = code, .orfs = result.orfs};
  }
  return prediction;
}

}  // namespace halvex
