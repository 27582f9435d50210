#pragma once

#include <string_view>

namespace halvex {

enum class FlavourType { local, web, none };

// The writers' reading of the build constant: first five characters "LOCAL", else first
// three "WEB" (case-insensitive), else none.
FlavourType WriterFlavour(std::string_view mode);

}  // namespace halvex
