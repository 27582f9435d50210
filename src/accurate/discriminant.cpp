#include "accurate/discriminant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace halvex {

namespace {

constexpr std::size_t classCount = windowClassCount;
constexpr std::size_t dim = windowParameterCount;
constexpr double keptCovariance = 0.8;
constexpr double shrinkage = 0.2;
constexpr double ridge = 1e-9;

// The six windows of one gene, in class order.
std::array<StrandWindowType, classCount> ClassWindows(const StrandWindowType& gene,
                                                      std::uint32_t genomeLength) {
  const std::uint32_t shadowLength = gene.e - gene.s - 3;
  const auto other = static_cast<std::uint8_t>(1 - gene.strand);
  const std::uint32_t mirrored = genomeLength - gene.e;
  return {{
      gene,
      {gene.strand, gene.s + 1, gene.s + 1 + shadowLength},
      {gene.strand, gene.s + 2, gene.s + 2 + shadowLength},
      {other, mirrored, mirrored + shadowLength},
      {other, mirrored + 1, mirrored + 1 + shadowLength},
      {other, mirrored + 2, mirrored + 2 + shadowLength},
  }};
}

// Windows whose outer products are added in one sweep over the scatter.
constexpr std::size_t scatterBlock = 4;

// Adds m_b d_b d_bᵀ of the count windows to the upper triangle of scatter, each entry taking
// the windows in order, as one window at a time would.
template <std::size_t count>
void AddOuterProducts(std::vector<double>& scatter, std::span<const WindowParametersType> d,
                      std::span<const double> m) {
  for (std::size_t i = 0; i < dim; ++i) {
    double weighted[count];
    for (std::size_t b = 0; b < count; ++b) weighted[b] = m[b] * d[b][i];
    double* row = &scatter[i * dim];
    for (std::size_t j = i; j < dim; ++j) {
      double sum = row[j];
      for (std::size_t b = 0; b < count; ++b) sum += weighted[b] * d[b][j];
      row[j] = sum;
    }
  }
}

}  // namespace

void ShrinkScatter(std::span<double> matrix, std::size_t size) {
  double diagonalSum = 0.0;
  for (std::size_t i = 0; i < size; ++i) diagonalSum += matrix[i * size + i];
  const double meanDiagonal = diagonalSum / static_cast<double>(size);
  const double added = meanDiagonal == 0.0 ? ridge : ridge * meanDiagonal;
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = 0; j < size; ++j) {
      double& entry = matrix[i * size + j];
      if (i == j) {
        entry = (keptCovariance * entry + shrinkage * entry) + added;
      } else {
        entry = keptCovariance * entry;
      }
    }
  }
}

std::vector<double> SolveLinear(std::vector<double> matrix, std::size_t size,
                                std::vector<double> rhs, std::size_t rhsCount) {
  const auto at = [&](std::size_t row, std::size_t column) -> double& {
    return matrix[row * size + column];
  };
  const auto b = [&](std::size_t k, std::size_t row) -> double& { return rhs[k * size + row]; };
  for (std::size_t column = 0; column < size; ++column) {
    std::size_t pivotRow = column;
    for (std::size_t row = column + 1; row < size; ++row) {
      if (std::fabs(at(row, column)) > std::fabs(at(pivotRow, column))) pivotRow = row;
    }
    if (pivotRow != column) {
      for (std::size_t j = 0; j < size; ++j) std::swap(at(column, j), at(pivotRow, j));
      for (std::size_t k = 0; k < rhsCount; ++k) std::swap(b(k, column), b(k, pivotRow));
    }
    const double pivot = at(column, column);
    if (pivot == 0.0) continue;
    for (std::size_t row = column + 1; row < size; ++row) {
      const double factor = at(row, column) / pivot;
      if (factor == 0.0) continue;
      at(row, column) = 0.0;
      for (std::size_t j = column + 1; j < size; ++j) at(row, j) -= factor * at(column, j);
      for (std::size_t k = 0; k < rhsCount; ++k) b(k, row) -= factor * b(k, column);
    }
  }
  for (std::size_t k = 0; k < rhsCount; ++k) {
    for (std::size_t i = size; i-- > 0;) {
      if (at(i, i) == 0.0) {
        b(k, i) = 0.0;
        continue;
      }
      double value = b(k, i);
      for (std::size_t j = i + 1; j < size; ++j) value -= at(i, j) * b(k, j);
      b(k, i) = value / at(i, i);
    }
  }
  return rhs;
}

namespace {

// Every window's counts are kept: the scatter needs the class means first. Counts take less than
// half the memory of the parameters, which are made again from them.
struct TrainingWindowsType {
  std::vector<CodonCountsType> counts;  // gene g's class c at g * classCount + c
  std::vector<std::uint32_t> lengths;
  std::array<WindowParametersType, classCount> means{};
  std::array<double, classCount> weights{};
};

// The counts of the genes' windows of every class, and each class's mean parameters, windows
// weighing by their codons.
TrainingWindowsType CountWindows(std::string_view watson, std::string_view crick,
                                 std::span<const StrandWindowType> genes) {
  const auto genomeLength = static_cast<std::uint32_t>(watson.size());
  const std::size_t windowCount = classCount * genes.size();
  TrainingWindowsType windows{.counts = std::vector<CodonCountsType>(windowCount),
                              .lengths = std::vector<std::uint32_t>(windowCount)};
  std::array<WindowParametersType, classCount> sums{};
  std::array<double, classCount> weightSums{};
  for (std::size_t g = 0; g < genes.size(); ++g) {
    const std::array<StrandWindowType, classCount> classWindows =
        ClassWindows(genes[g], genomeLength);
    for (std::size_t c = 0; c < classCount; ++c) {
      const StrandWindowType& window = classWindows[c];
      const std::size_t index = g * classCount + c;
      windows.counts[index] = WindowCounts(window.strand == 0 ? watson : crick, window.s, window.e);
      windows.lengths[index] = window.e - window.s;
      const WindowParametersType x = ParametersOf(windows.counts[index], windows.lengths[index]);
      const double m = static_cast<double>(windows.lengths[index]) / 3.0;
      for (std::size_t i = 0; i < dim; ++i) sums[c][i] += m * x[i];
      weightSums[c] += m;
    }
  }
  for (std::size_t c = 0; c < classCount; ++c) {
    for (std::size_t i = 0; i < dim; ++i) windows.means[c][i] = sums[c][i] / weightSums[c];
  }
  windows.weights = weightSums;
  return windows;
}

// The within-class scatter of the windows about their class means, each window weighing by its
// codons; dim x dim, row major.
std::vector<double> PooledScatter(const TrainingWindowsType& windows, std::size_t geneCount) {
  // The upper triangle only, mirrored at the end: the scatter is symmetric.
  std::vector<double> scatter(dim * dim, 0.0);
  std::array<WindowParametersType, scatterBlock> deviations;
  std::array<double, scatterBlock> blockWeights;
  for (std::size_t c = 0; c < classCount; ++c) {
    for (std::size_t first = 0; first < geneCount; first += scatterBlock) {
      const std::size_t count = std::min(scatterBlock, geneCount - first);
      for (std::size_t b = 0; b < count; ++b) {
        const std::size_t index = (first + b) * classCount + c;
        const WindowParametersType x = ParametersOf(windows.counts[index], windows.lengths[index]);
        for (std::size_t i = 0; i < dim; ++i) deviations[b][i] = x[i] - windows.means[c][i];
        blockWeights[b] = static_cast<double>(windows.lengths[index]) / 3.0;
      }
      if (count == scatterBlock) {
        AddOuterProducts<scatterBlock>(scatter, deviations, blockWeights);
      } else {
        for (std::size_t b = 0; b < count; ++b) {
          AddOuterProducts<1>(scatter, std::span(deviations).subspan(b, 1),
                              std::span(blockWeights).subspan(b, 1));
        }
      }
    }
  }
  for (std::size_t i = 0; i < dim; ++i) {
    for (std::size_t j = i + 1; j < dim; ++j) scatter[j * dim + i] = scatter[i * dim + j];
  }
  return scatter;
}

// Frame k's weights solve scatter · w_k = mean_0 - mean_k+1, and its threshold is half of
// w_k · (mean_0 + mean_k+1); the background's mean, the last, is the mean of the six.
DiscriminantType DiscriminantOf(std::vector<double> scatter,
                                const std::array<WindowParametersType, classCount>& classMeans) {
  std::array<WindowParametersType, classCount + 1> means{};
  for (std::size_t c = 0; c < classCount; ++c) means[c] = classMeans[c];
  for (std::size_t i = 0; i < dim; ++i) {
    double sum = means[0][i];
    for (std::size_t c = 1; c < classCount; ++c) sum += means[c][i];
    means[classCount][i] = sum / static_cast<double>(classCount);
  }
  std::vector<double> differences(paddedClassCount * dim);
  for (std::size_t k = 0; k < paddedClassCount; ++k) {
    for (std::size_t i = 0; i < dim; ++i) {
      differences[k * dim + i] = means[0][i] - means[k + 1][i];
    }
  }
  const std::vector<double> solutions =
      SolveLinear(std::move(scatter), dim, std::move(differences), paddedClassCount);

  DiscriminantType discriminant;
  for (std::size_t k = 0; k < paddedClassCount; ++k) {
    const double* w = &solutions[k * dim];
    double dot = 0.0;
    for (std::size_t i = 0; i < dim; ++i) {
      discriminant.w[i][k] = w[i];
      dot += w[i] * (means[0][i] + means[k + 1][i]);
    }
    discriminant.c[k] = dot / 2.0;
  }
  return discriminant;
}

}  // namespace

DiscriminantType TrainDiscriminant(std::string_view watson, std::string_view crick,
                                   std::span<const StrandWindowType> genes) {
  TrainingWindowsType windows = CountWindows(watson, crick, genes);
  std::vector<double> scatter = PooledScatter(windows, genes.size());
  std::vector<CodonCountsType>().swap(windows.counts);
  // Over the number of windows.
  const double total = static_cast<double>(windows.lengths.size());
  for (double& entry : scatter) entry /= total;
  ShrinkScatter(scatter, dim);
  return DiscriminantOf(std::move(scatter), windows.means);
}

ClassStatisticsType ClassStatistics(std::string_view watson, std::string_view crick,
                                    std::span<const StrandWindowType> genes) {
  if (genes.empty()) return {.scatter = std::vector<double>(dim * dim, 0.0)};
  TrainingWindowsType windows = CountWindows(watson, crick, genes);
  std::vector<double> scatter = PooledScatter(windows, genes.size());
  return {.weights = windows.weights, .means = windows.means, .scatter = std::move(scatter)};
}

namespace {

// Two doubles that the compiler keeps in one vector register; each lane rounds exactly as a
// scalar would, so the sums below are those of the frames one by one.
using PairType = double __attribute__((vector_size(2 * sizeof(double))));

PairType LoadPair(const double* from) {
  PairType pair;
  std::memcpy(&pair, from, sizeof pair);
  return pair;
}

// Writes the shadow scores of count windows from xs[first] on: the windows side by side, and for
// each the frames side by side in pairs, every sum running over the parameters in order.
template <std::size_t count>
void ShadowScoresOf(const DiscriminantType& discriminant, std::span<const WindowParametersType> xs,
                    std::span<const std::uint32_t> lengths, std::span<ShadowScoresType> l,
                    std::size_t first) {
  constexpr std::size_t pairs = paddedClassCount / 2;
  PairType dots[count][pairs] = {};
  for (std::size_t i = 0; i < dim; ++i) {
    PairType w[pairs];
    for (std::size_t p = 0; p < pairs; ++p) w[p] = LoadPair(&discriminant.w[i][2 * p]);
    for (std::size_t r = 0; r < count; ++r) {
      const double value = xs[first + r][i];
      const PairType both = {value, value};
      for (std::size_t p = 0; p < pairs; ++p) dots[r][p] += w[p] * both;
    }
  }
  for (std::size_t r = 0; r < count; ++r) {
    const double n = static_cast<double>(lengths[first + r]) / 3.0;
    for (std::size_t k = 0; k < paddedClassCount; ++k) {
      l[first + r][k] = n * (dots[r][k / 2][k % 2] - discriminant.c[k]);
    }
  }
}

}  // namespace

double CodingLlr(const DiscriminantType& discriminant, const WindowParametersType& x,
                 std::uint32_t length) {
  ShadowScoresType l;
  ShadowScores(discriminant, std::span(&x, 1), std::span(&length, 1), std::span(&l, 1));
  return MixtureLlr(l);
}

void ShadowScores(const DiscriminantType& discriminant, std::span<const WindowParametersType> xs,
                  std::span<const std::uint32_t> lengths, std::span<ShadowScoresType> l) {
  constexpr std::size_t together = 3;
  std::size_t r = 0;
  for (; r + together <= xs.size(); r += together) {
    ShadowScoresOf<together>(discriminant, xs, lengths, l, r);
  }
  for (; r < xs.size(); ++r) ShadowScoresOf<1>(discriminant, xs, lengths, l, r);
}

namespace {

double LlrOver(const ShadowScoresType& l, std::size_t count) {
  const double least = *std::min_element(l.begin(), l.begin() + count);
  double mixture = 0.0;
  for (std::size_t k = 0; k < count; ++k) mixture += std::exp(-(l[k] - least));
  return least - std::log(mixture / static_cast<double>(count));
}

}  // namespace

double MixtureLlr(const ShadowScoresType& l) { return LlrOver(l, shadowClassCount); }

double BackgroundLlr(const ShadowScoresType& l) { return LlrOver(l, paddedClassCount); }

}  // namespace halvex
