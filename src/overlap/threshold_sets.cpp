#include "overlap/threshold_sets.h"

namespace halvex {

ThresholdSetsType SelectThresholdSets(double gcFraction) {
  // Each bound belongs to the class above it; a NaN fails every test and lands in F.
  if (gcFraction < 0.50) return {'A', thresOneA, thresTwoA};
  if (gcFraction < 0.55) return {'B', thresOneB, thresTwoB};
  if (gcFraction < 0.60) return {'C', thresOneC, thresTwoC};
  if (gcFraction < 0.65) return {'D', thresOneD, thresTwoD};
  if (gcFraction < 0.70) return {'E', thresOneE, thresTwoE};
  return {'F', thresOneF, thresTwoF};
}

}  // namespace halvex
