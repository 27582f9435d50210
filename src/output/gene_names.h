#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orf/candidate_table.h"
#include "sequence/records.h"

namespace halvex {

// A name as the ID attribute holds it: '%', ';', '=', '&' and ',' percent-escaped.
std::string EscapeIdAttribute(std::string_view name);

// The score as GFF3 column 6 writes it: three decimals.
std::string ScoreText(double zIndex);

}  // namespace halvex
