#pragma once

#include <string_view>

namespace halvex {

// The whole run: every stage once, in order, in the flavour programMode names ("Local" or
// "Web"). Returns the exit status (0, or exitFailure).
int RunMain(int argc, char* argv[], std::string_view programMode);

}  // namespace halvex
