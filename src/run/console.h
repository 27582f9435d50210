#pragma once

#include <iostream>

namespace halvex {

// Writes one console line: the pieces in order, then newline and flush.
template <typename... Pieces>
void PrintLine(const Pieces&... pieces) {
  (std::cout << ... << pieces) << std::endl;
}

}  // namespace halvex
