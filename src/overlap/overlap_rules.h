#pragma once

#include <cstdint>
#include <span>

#include "orf/candidate_table.h"
#include "overlap/threshold_sets.h"

namespace halvex {

// Lengths in both rules are end - start: they never add 1. The table's size() is its count and
// its records are in ascending order of start; only overlapSign is ever written.

// One pairwise marking pass; returns table.size() minus the records it marked.
std::uint32_t MarkOverlapSignOne(std::span<OrfType> table, OverlapThresholdType row);
// Pairwise passes with one row, compacting between them, until one marks nothing; every record
// is 'f' on entry. Returns the count left at the front.
std::uint32_t OverlapOne(std::span<OrfType> table, OverlapThresholdType row);
// OverlapOne for every row of the set in stored order; returns the count left at the front.
std::uint32_t OverlapDiscardOne(std::span<OrfType> table,
                                std::span<const OverlapThresholdType> set);

// One three-way marking pass; returns the records still 'f' (table.size() when below 3).
// Only the middle record of a triple is marked, and the last triple of the table is not looked at.
std::uint32_t MarkOverlapSignTwo(std::span<OrfType> table, OverlapThresholdType row);
// Three-way passes with one row, compacting between them, until one marks nothing; every record
// is 'f' on entry. Returns the count left at the front.
std::uint32_t OverlapTwo(std::span<OrfType> table, OverlapThresholdType row);
// OverlapTwo for every row of the set in stored order; returns the count left at the front.
std::uint32_t OverlapDiscardTwo(std::span<OrfType> table,
                                std::span<const OverlapThresholdType> set);

}  // namespace halvex
