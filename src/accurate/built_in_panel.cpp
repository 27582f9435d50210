#include <stdexcept>
#include <string_view>

#include "accurate/contig_model.h"

// The model file of the repo, as the build found it, kept in the program's read-only data.
extern "C" const char halvexPanelBegin[];
extern "C" const char halvexPanelEnd[];
__asm__(
    ".section .rodata\n"
    ".global halvexPanelBegin\n"
    ".hidden halvexPanelBegin\n"
    "halvexPanelBegin:\n"
    ".incbin \"" HALVEX_PANEL_FILE
    "\"\n"
    ".global halvexPanelEnd\n"
    ".hidden halvexPanelEnd\n"
    "halvexPanelEnd:\n"
    ".previous\n");

namespace halvex {

const ContigPanelType& BuiltInPanel() {
  static const ContigPanelType panel = [] {
    std::optional<ContigPanelType> read = ReadPanel(std::string_view(
        halvexPanelBegin, static_cast<std::size_t>(halvexPanelEnd - halvexPanelBegin)));
    // The build embeds the repo's own file: not reading it is a fault of the build.
    if (!read) throw std::logic_error("the built-in model panel is damaged");
    return std::move(*read);
  }();
  return panel;
}

}  // namespace halvex
