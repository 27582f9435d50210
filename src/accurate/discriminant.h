#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "accurate/window_parameters.h"

namespace halvex {

// The five shadow frames a coding window is told apart from: its own strand shifted by one and
// by two bases, and the other strand at shifts 0, 1 and 2.
inline constexpr std::size_t shadowClassCount = 5;

// The classes of training windows: the gene itself (0), then its five shadow frames.
inline constexpr std::size_t windowClassCount = shadowClassCount + 1;

// The shadow frames and the frame-free background, the mean of all six classes of windows: a
// whole number of pairs, so that one parameter's weights for all of them load as vectors.
inline constexpr std::size_t paddedClassCount = 6;
inline constexpr std::size_t backgroundClass = shadowClassCount;

// One linear discriminant per shadow frame k and one for the background (k = 5): w_k · x > c_k
// leans towards coding. The weights are parameter-major, w[i][k] weighing parameter i for k.
struct DiscriminantType {
  std::array<std::array<double, paddedClassCount>, windowParameterCount> w{};
  std::array<double, paddedClassCount> c{};
};

// The six l_k = n (w_k · x - c_k) of a window of n codons, the background's last.
using ShadowScoresType = std::array<double, paddedClassCount>;

// Shrinks the dim x dim matrix (row major) in place towards its diagonal d, off-diagonal entries
// times 0.8 and the diagonal 0.8 d + 0.2 d, then adds 1e-9 times the mean of d to the diagonal
// (1e-9 when that mean is 0), so that a scatter of identical windows still has an inverse.
void ShrinkScatter(std::span<double> matrix, std::size_t dim);

// Solves matrix · x = b for each of the right-hand sides in rhs (rhsCount blocks of dim values)
// by Gaussian elimination with partial pivoting, the first largest pivot winning; returns the
// solutions in the same layout. An unknown whose pivot is 0 comes out as 0.
std::vector<double> SolveLinear(std::vector<double> matrix, std::size_t dim,
                                std::vector<double> rhs, std::size_t rhsCount);

// The discriminants that tell the genes' windows from their shadows: class 0 the gene itself,
// classes 1 and 2 its own strand from s + 1 and s + 2, classes 3 to 5 the other strand from
// L - e + k, every shadow three bases shorter than the gene; and from the background, the mean
// of the six class means. Windows weigh by their codons.
DiscriminantType TrainDiscriminant(std::string_view watson, std::string_view crick,
                                   std::span<const StrandWindowType> genes);

// What the discriminants of a set of genes are made from, kept apart so that the sets of several
// genomes can be pooled: per window class the windows' total weight (their codons) and their
// weighted mean parameters, and the within-class scatter about those means, not yet divided by
// the number of windows (dim x dim, row major).
struct ClassStatisticsType {
  std::array<double, windowClassCount> weights{};
  std::array<WindowParametersType, windowClassCount> means{};
  std::vector<double> scatter;
};

// The class statistics of the genes' windows (the windows of TrainDiscriminant); all zero
// without genes.
ClassStatisticsType ClassStatistics(std::string_view watson, std::string_view crick,
                                    std::span<const StrandWindowType> genes);

// The log-likelihood ratio, in nats, of coding against an even mixture of the five shadow
// frames, for a window of length bases with parameters x.
double CodingLlr(const DiscriminantType& discriminant, const WindowParametersType& x,
                 std::uint32_t length);

// The shadow scores of every window: l[r] of xs[r], lengths[r] bases (spans of equal size).
void ShadowScores(const DiscriminantType& discriminant, std::span<const WindowParametersType> xs,
                  std::span<const std::uint32_t> lengths, std::span<ShadowScoresType> l);

// The LLR of the shadow scores: m - ln((Σ_k exp(-(l_k - m))) / 5), m the least l_k, over the
// five shadow frames.
double MixtureLlr(const ShadowScoresType& l);

// The same ratio against an even mixture of the five shadow frames and the background.
double BackgroundLlr(const ShadowScoresType& l);

}  // namespace halvex
