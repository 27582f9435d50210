/*
 * Fixes the flavour at build time, "Local" unless defined.
 */
#include "run/program_mode.h"

#ifndef HALVEX_PROGRAM_MODE
#define HALVEX_PROGRAM_MODE "Local"
#endif

namespace halvex {

// The included header's extern gives this const external linkage.
const std::string_view PROGRAM_MODE = HALVEX_PROGRAM_MODE;

}  // namespace halvex
