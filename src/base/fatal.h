#pragma once

#include <stdexcept>

namespace halvex {

// Ends the run: RunMain prints what() as one console line and exits with exitFailure.
// Stages throw it instead of exiting, so that they stay testable and files get closed.
struct FatalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr int exitFailure = -1;  // a shell shows 255

}  // namespace halvex
