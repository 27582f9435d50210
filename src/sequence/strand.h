#pragma once

#include <span>
#include <string>
#include <string_view>

namespace halvex {

// Any base letter to a, c, g or t; a, c, g, t keep their case, everything else is lower case.
char Filter(char base);

// The IUPAC complement, always lower case; 'n' for anything without one.
char Complement(char base);

// The reverse complement of sequence, as a new buffer of the same length.
std::string CrickStrand(std::string_view sequence);

// Replaces every byte by its Filter value, in place.
void NormaliseStrand(std::span<char> strand);

}  // namespace halvex
