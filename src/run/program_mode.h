#pragma once

#include <string_view>

namespace halvex {

// The flavour the binary was built as ("Local" or "Web"); each executable defines it.
extern const std::string_view PROGRAM_MODE;

}  // namespace halvex
