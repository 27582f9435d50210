#pragma once

#include <span>

namespace halvex {

// One row of a threshold set; its meaning in each rule is given where the rule is.
struct OverlapThresholdType {
  double overlapFraction;
  double lengthRatio;
  double scoreMargin;
};

// The two sets of a GC class, pairwise and three-way, each with its own row count.
struct ThresholdSetsType {
  char gcClass;  // 'A' to 'F'
  std::span<const OverlapThresholdType> pairwise;
  std::span<const OverlapThresholdType> threeWay;
};

// The GC class of the genome's GC fraction (a NaN falls to class F) and its two sets.
ThresholdSetsType SelectThresholdSets(double gcFraction);

}  // namespace halvex
