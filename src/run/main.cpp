#include <string_view>

#include "run/driver.h"

#ifndef HALVEX_PROGRAM_MODE
#define HALVEX_PROGRAM_MODE "Local"
#endif

// The flavour is a build constant of the binary: "Local" writes result files, "Web" prints
// them on the console.
constexpr std::string_view PROGRAM_MODE = HALVEX_PROGRAM_MODE;

int main(int argc, char* argv[]) { return halvex::RunMain(argc, argv, PROGRAM_MODE); }
