#pragma once

namespace halvex {

// The whole run: every stage once, in order. Returns the exit status (0, or exitFailure).
int RunMain(int argc, char* argv[]);

}  // namespace halvex
