#pragma once

#include <array>
#include <span>
#include <string_view>

namespace halvex {

inline constexpr std::size_t zCurveSize = 33;
using ZCurveType = std::array<double, zCurveSize>;

// The 33 Z-curve parameters of sequence (at least one base): x, y, z of the three codon
// positions, then the phase-0 and phase-1 dinucleotide blocks with first bases a, g, c, t.
void XyzValue(std::string_view sequence, std::span<double, zCurveSize> values);

}  // namespace halvex
