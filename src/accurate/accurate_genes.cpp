#include "accurate/accurate_genes.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <thread>

#include "accurate/candidate_rows.h"
#include "accurate/discriminant.h"
#include "accurate/gene_set.h"
#include "accurate/start_model.h"
#include "accurate/window_parameters.h"

namespace halvex {

namespace {

constexpr double threshold = 5.0;
constexpr double startWeight = 2.0;
constexpr double bestStartWeight = 1.5;
constexpr std::uint32_t prefetchDistance = 256;

// The rows of one round that score above 0, and where each came from in the row table.
struct ScoredRowsType {
  std::vector<GeneSetRowType> rows;
  std::vector<std::uint32_t> tableRow;
};

std::string_view StrandOf(const AccurateInputType& input, std::uint8_t strand) {
  return strand == 0 ? input.watson : input.crick;
}

// The ends of the rows of a training set on each strand, in increasing order, for the upstream
// gene of a row's neighbour class.
struct TrainingEndsType {
  std::array<std::vector<std::uint32_t>, 2> ends;
};

TrainingEndsType TrainingEnds(const CandidateTableType& table,
                              std::span<const std::uint32_t> trainingRows) {
  TrainingEndsType ends;
  for (const std::uint32_t index : trainingRows) {
    const OrfGroupType& group = table.groups[table.rows[index].group];
    ends.ends[group.strand].push_back(group.e);
  }
  for (std::vector<std::uint32_t>& strandEnds : ends.ends) {
    std::sort(strandEnds.begin(), strandEnds.end());
  }
  return ends;
}

// The neighbour class of the row at s in group: the upstream gene is the training row of the
// same strand and piece with the largest end below the group's. Pieces are stretches of the
// strand, so a largest end below e that lies before the piece leaves none in it.
std::uint8_t NeighbourClassOf(const TrainingEndsType& training, const OrfGroupType& group,
                              std::uint32_t s) {
  const std::vector<std::uint32_t>& ends = training.ends[group.strand];
  const auto after = std::lower_bound(ends.begin(), ends.end(), group.e);
  if (after == ends.begin()) return NeighbourClass(false, 0);
  const std::uint32_t upstreamEnd = *(after - 1);
  if (upstreamEnd <= group.pieceBegin) return NeighbourClass(false, 0);
  return NeighbourClass(true, static_cast<std::int64_t>(s) - upstreamEnd);
}

// The start model of a round: the codon classes' prior in round 1, no training set given.
struct RoundModelType {
  const StartModelType* model = nullptr;
  const TrainingEndsType* training = nullptr;  // none in round 1
};

double RowStartScore(const AccurateInputType& input, const CandidateTableType& table,
                     const RoundModelType& round, const CandidateRowType& row) {
  const OrfGroupType& group = table.groups[row.group];
  if (round.training == nullptr) return round.model->codon[row.codonClass];
  return StartScore(*round.model, StrandOf(input, group.strand), group.pieceBegin, row.s,
                    row.codonClass, row.rbsBin, NeighbourClassOf(*round.training, group, row.s));
}

// Scores every row of the table. The rows of a group share their stop, so their codon counts
// grow in one walk from the stop towards the group's first start. The background LLR and the
// start score choose the group's start, whose LLR against the shadows alone sets the level of
// the whole group.
void ScoreGroups(const AccurateInputType& input, const CandidateTableType& table,
                 const DiscriminantType& discriminant, const RoundModelType& round,
                 std::span<const OrfGroupType> groups, ScoredRowsType& scored) {
  const auto genomeLength = static_cast<std::uint32_t>(input.watson.size());
  std::vector<WindowParametersType> parameters;
  std::vector<std::uint32_t> lengths;
  std::vector<ShadowScoresType> shadowScores;
  std::vector<double> startScore;
  std::vector<double> backgroundLlr;
  for (const OrfGroupType& group : groups) {
    const std::string_view strand = StrandOf(input, group.strand);
    const std::span<const CandidateRowType> rows(table.rows.data() + group.firstRow,
                                                 group.rowCount);
    parameters.resize(rows.size());
    lengths.resize(rows.size());
    shadowScores.resize(rows.size());
    startScore.resize(rows.size());
    backgroundLlr.resize(rows.size());
    CodonCountsType counts;
    std::uint32_t j = group.e;
    for (std::size_t r = rows.size(); r-- > 0;) {
      const CandidateRowType& row = rows[r];
      while (j > row.s) {
        j -= 3;
        // The walk runs backwards through memory, which the hardware fetches ahead less well.
        if (j >= prefetchDistance) __builtin_prefetch(strand.data() + j - prefetchDistance);
        AddCodonBefore(counts, strand, j, group.e);
      }
      lengths[r] = group.e - row.s;
      parameters[r] = ParametersOf(counts, lengths[r]);
      startScore[r] = RowStartScore(input, table, round, row);
    }
    ShadowScores(discriminant, parameters, lengths, shadowScores);
    const double bestStart = *std::max_element(startScore.begin(), startScore.end());
    std::size_t chosenStart = 0;
    double bestKey = 0.0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      backgroundLlr[r] = BackgroundLlr(shadowScores[r]);
      const double key = backgroundLlr[r] + startWeight * startScore[r];
      if (r == 0 || key > bestKey) {
        bestKey = key;
        chosenStart = r;
      }
    }
    const double level = MixtureLlr(shadowScores[chosenStart]) - backgroundLlr[chosenStart];
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const double score = (((level + backgroundLlr[r]) + startWeight * startScore[r]) -
                            bestStartWeight * bestStart) -
                           threshold;
      if (!(score > 0.0)) continue;
      const std::uint32_t s = rows[r].s;
      GeneSetRowType row{.score = score};
      if (group.strand == 0) {
        row.a = s + 1;
        row.b = group.e;
      } else {
        row.a = genomeLength - group.e + 1;
        row.b = genomeLength - s;
        row.strand = 'c';
      }
      scored.rows.push_back(row);
      scored.tableRow.push_back(group.firstRow + static_cast<std::uint32_t>(r));
    }
  }
}

// Below this many groups a thread costs more than it saves.
constexpr std::size_t groupsPerThread = 2048;

ScoredRowsType ScoreRows(const AccurateInputType& input, const CandidateTableType& table,
                         const DiscriminantType& discriminant, const RoundModelType& round) {
  const std::span<const OrfGroupType> groups = table.groups;
  const std::size_t parts = std::clamp<std::size_t>(groups.size() / groupsPerThread, 1,
                                                    std::max<std::uint32_t>(input.threads, 1));
  std::vector<ScoredRowsType> scored(parts);
  const auto score = [&](std::size_t part) {
    const std::size_t begin = groups.size() * part / parts;
    const std::size_t end = groups.size() * (part + 1) / parts;
    ScoreGroups(input, table, discriminant, round, groups.subspan(begin, end - begin),
                scored[part]);
  };
  std::vector<std::thread> helpers;
  std::size_t started = 1;
  try {
    for (; started < parts; ++started) helpers.emplace_back(score, started);
  } catch (const std::system_error&) {
    // No more threads to be had: the parts not started are scored here.
  }
  score(0);
  for (std::size_t part = started; part < parts; ++part) score(part);
  for (std::thread& helper : helpers) helper.join();
  for (std::size_t part = 1; part < parts; ++part) {
    scored[0].rows.insert(scored[0].rows.end(), scored[part].rows.begin(), scored[part].rows.end());
    scored[0].tableRow.insert(scored[0].tableRow.end(), scored[part].tableRow.begin(),
                              scored[part].tableRow.end());
  }
  return std::move(scored[0]);
}

// The start model of the rows chosen in the round before, against all rows of their groups, the
// neighbour classes against the same rows.
StartModelType TrainStartModel(const AccurateInputType& input, const CandidateTableType& table,
                               std::span<const std::uint32_t> chosenRows,
                               const TrainingEndsType& training) {
  StartCountsType chosen;
  StartCountsType all;
  for (const std::uint32_t index : chosenRows) {
    const CandidateRowType& row = table.rows[index];
    const OrfGroupType& group = table.groups[row.group];
    const std::string_view strand = StrandOf(input, group.strand);
    CountStart(chosen, strand, group.pieceBegin, row.s, row.codonClass, row.rbsBin,
               NeighbourClassOf(training, group, row.s));
    for (std::uint32_t r = group.firstRow; r < group.firstRow + group.rowCount; ++r) {
      const CandidateRowType& member = table.rows[r];
      CountStart(all, strand, group.pieceBegin, member.s, member.codonClass, member.rbsBin,
                 NeighbourClassOf(training, group, member.s));
    }
  }
  return StartWeights(chosen, all);
}

}  // namespace

StrandWindowType FirstPassWindow(const OrfType& gene, std::uint32_t genomeLength) {
  if (gene.strand == 'd') return {.strand = 0, .s = gene.start - 1, .e = gene.end};
  return {.strand = 1, .s = genomeLength - gene.end, .e = genomeLength - gene.start + 1};
}

std::vector<OrfType> AccurateGenes(const AccurateInputType& input,
                                   std::span<const OrfType> firstPass) {
  std::vector<OrfType> result(firstPass.begin(), firstPass.end());
  if (firstPass.size() < minimumTrainingGenes) return result;
  const auto genomeLength = static_cast<std::uint32_t>(input.watson.size());

  std::vector<StrandWindowType> training;
  training.reserve(firstPass.size());
  for (const OrfType& gene : firstPass) training.push_back(FirstPassWindow(gene, genomeLength));

  const CandidateTableType table =
      CandidateRows(input.watson, input.crick, input.pieces, input.geneMinLen, input.tgaIsStop,
                    input.singleStrand, input.tagIsStop);
  std::vector<std::uint32_t> chosenRows;
  for (int round = 1; round <= trainingRounds; ++round) {
    const DiscriminantType discriminant = TrainDiscriminant(input.watson, input.crick, training);
    const TrainingEndsType ends = TrainingEnds(table, chosenRows);
    const StartModelType model =
        round == 1 ? startPrior : TrainStartModel(input, table, chosenRows, ends);
    const ScoredRowsType scored = ScoreRows(
        input, table, discriminant, {.model = &model, .training = round == 1 ? nullptr : &ends});
    const std::vector<std::uint32_t> chosen = BestGeneSet(scored.rows);
    if (chosen.size() < minimumTrainingGenes) break;

    chosenRows.clear();
    training.clear();
    result.clear();
    for (const std::uint32_t index : chosen) {
      const std::uint32_t tableRow = scored.tableRow[index];
      const CandidateRowType& row = table.rows[tableRow];
      const OrfGroupType& group = table.groups[row.group];
      const GeneSetRowType& gene = scored.rows[index];
      chosenRows.push_back(tableRow);
      training.push_back({.strand = group.strand, .s = row.s, .e = group.e});
      result.push_back({.start = gene.a,
                        .end = gene.b,
                        .strand = gene.strand,
                        .frame = static_cast<int>((row.s - group.pieceBegin) % 3),
                        .zIndex = gene.score});
    }
    std::sort(result.begin(), result.end(), [](const OrfType& x, const OrfType& y) {
      return x.start != y.start ? x.start < y.start : x.end < y.end;
    });
    for (std::size_t i = 0; i < result.size(); ++i) {
      result[i].orfNo = static_cast<std::uint32_t>(i + 1);
    }
  }
  return result;
}

}  // namespace halvex
