#include "accurate/start_model.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "accurate/window_parameters.h"

namespace halvex {

namespace {

constexpr std::uint32_t shortestSpacer = 3;
constexpr std::uint32_t longestSpacer = 20;
constexpr std::uint32_t bestSpacer = 7;

constexpr std::uint32_t longestMotif = 6;
constexpr double rbsFactor = 2.0;
constexpr std::uint32_t reach = longestSpacer + longestMotif;

// The pieces of "aggagg" of 3 to 6 bases as g-bits (bit t set when the t-th base is g), each
// with its length.
struct MotifPieceType {
  std::uint32_t length = 0;
  std::uint32_t gBits = 0;
};
inline constexpr MotifPieceType motifPieces[] = {
    {6, 0b110110},  // aggagg
    {5, 0b10110},   // aggag
    {5, 0b11011},   // ggagg
    {4, 0b0110},    // agga
    {4, 0b1011},    // ggag
    {4, 0b1101},    // gagg
    {3, 0b110},     // agg
    {3, 0b011},     // gga
    {3, 0b101},     // gag
};
static_assert(std::size(motifPieces) == 9);

template <std::size_t size>
std::array<double, size> LogRatios(const std::array<std::uint32_t, size>& chosen,
                                   const std::array<std::uint32_t, size>& all) {
  std::uint64_t chosenSum = 0;
  std::uint64_t allSum = 0;
  for (std::size_t i = 0; i < size; ++i) {
    chosenSum += chosen[i];
    allSum += all[i];
  }
  std::array<double, size> weights{};
  for (std::size_t i = 0; i < size; ++i) {
    weights[i] = std::log((static_cast<double>(chosen[i]) / static_cast<double>(chosenSum)) /
                          (static_cast<double>(all[i]) / static_cast<double>(allSum)));
  }
  return weights;
}

}  // namespace

std::uint8_t RbsBin(std::string_view strand, std::uint32_t pieceBegin, std::uint32_t s) {
  // Bit i of the masks stands for byte s - reach + i; bytes before the piece are never read
  // and match nothing, so no window that reaches them is a hit.
  std::uint32_t adenine = 0;
  std::uint32_t guanine = 0;
  const std::uint32_t available = std::min(s - pieceBegin, reach);
  for (std::uint32_t i = reach - available; i < reach; ++i) {
    const std::uint8_t code = BaseCode(strand[s - reach + i]);
    adenine |= static_cast<std::uint32_t>(code == 0) << i;
    guanine |= static_cast<std::uint32_t>(code == 1) << i;
  }
  // Bit i of hits: the k bytes from s - reach + i are a piece of the motif.
  std::uint32_t hits[longestMotif + 1] = {};
  for (const MotifPieceType& piece : motifPieces) {
    std::uint32_t match = ~0u;
    for (std::uint32_t t = 0; t < piece.length; ++t) {
      match &= ((piece.gBits >> t) & 1 ? guanine : adenine) >> t;
    }
    hits[piece.length] |= match;
  }
  for (std::uint32_t k = longestMotif; k >= 3; --k) {
    // A spacer sp puts the k bytes at bit reach - sp - k.
    const auto hitAt = [&](std::uint32_t spacer) { return (hits[k] >> (reach - spacer - k)) & 1; };
    std::uint32_t bestHit = 0;
    for (std::uint32_t distance = 0; bestHit == 0 && distance <= longestSpacer - bestSpacer;
         ++distance) {
      if (distance <= bestSpacer - shortestSpacer && hitAt(bestSpacer - distance)) {
        bestHit = bestSpacer - distance;
      } else if (hitAt(bestSpacer + distance)) {
        bestHit = bestSpacer + distance;
      }
    }
    if (bestHit == 0) continue;
    const bool nearSpacer = bestHit >= 5 && bestHit <= 10;
    const std::uint32_t firstBin = k == 3 ? 1 : k == 4 ? 3 : 5;
    return static_cast<std::uint8_t>(nearSpacer ? firstBin : firstBin + 1);
  }
  return 0;
}

std::uint8_t NeighbourClass(bool hasUpstream, std::int64_t gap) {
  if (!hasUpstream || gap > 100) return 0;
  if (gap >= 21) return 1;
  if (gap >= 0) return 2;
  if (gap == -1) return 3;
  if (gap == -4) return 4;
  if (gap >= -20) return 5;
  return gap >= -60 ? 6 : 7;
}

void CountStart(StartCountsType& counts, std::string_view strand, std::uint32_t pieceBegin,
                std::uint32_t s, std::uint8_t codonClass, std::uint8_t rbsBin,
                std::uint8_t neighbourClass) {
  ++counts.codon[codonClass];
  ++counts.rbs[rbsBin];
  ++counts.neighbour[neighbourClass];
  for (std::uint32_t o = FirstProfilePosition(pieceBegin, s); o < upstreamLength; ++o) {
    ++counts.profile[o][BaseCode(strand[s - upstreamLength + o])];
  }
  // The second codon: a row holds at least its start and its stop, so these lie in it.
  for (std::uint32_t o = 0; o < downstreamLength; ++o) {
    ++counts.profile[upstreamLength + o][BaseCode(strand[s + 3 + o])];
  }
}

StartModelType StartWeights(const StartCountsType& chosen, const StartCountsType& all) {
  StartModelType model;
  model.codon = LogRatios(chosen.codon, all.codon);
  model.rbs = LogRatios(chosen.rbs, all.rbs);
  model.neighbour = LogRatios(chosen.neighbour, all.neighbour);
  for (std::size_t o = 0; o < profileLength; ++o) {
    model.profile[o] = LogRatios(chosen.profile[o], all.profile[o]);
  }
  return model;
}

double StartScore(const StartModelType& model, std::string_view strand, std::uint32_t pieceBegin,
                  std::uint32_t s, std::uint8_t codonClass, std::uint8_t rbsBin,
                  std::uint8_t neighbourClass) {
  double score = model.codon[codonClass] + rbsFactor * model.rbs[rbsBin];
  for (std::uint32_t o = FirstProfilePosition(pieceBegin, s); o < upstreamLength; ++o) {
    score += model.profile[o][BaseCode(strand[s - upstreamLength + o])];
  }
  for (std::uint32_t o = 0; o < downstreamLength; ++o) {
    score += model.profile[upstreamLength + o][BaseCode(strand[s + 3 + o])];
  }
  return score + model.neighbour[neighbourClass];
}

}  // namespace halvex
