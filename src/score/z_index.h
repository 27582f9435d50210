#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orf/candidate_table.h"
#include "score/z_curve.h"

namespace halvex {

// The seed vector: of the seed ORF's bases, or, given a seed file (-t), of that file's bases,
// counted and read again. seedLength is set to the length that belongs to it.
ZCurveType MakeSeedVector(const OrfType& seed, std::uint32_t& seedLength, std::string_view watson,
                          std::string_view crick, std::optional<std::string_view> seedFile);

// Whether the seed is long enough to train on.
bool SeedLengthTest(const ZCurveType& seedVector, std::uint32_t seedLength);

// Writes zIndex into every candidate and returns copies of those with zIndex >= 0, in order.
std::vector<OrfType> ScoreCandidates(std::span<OrfType> table, std::string_view watson,
                                     std::string_view crick, const ZCurveType& seedVector,
                                     double maximumED);

// Drops the records whose zIndex is below the length threshold for the GC fraction; returns
// how many remain at the front of the table, in order.
std::uint32_t FinalLengthTest(std::span<OrfType> table, double gcFraction);

}  // namespace halvex
