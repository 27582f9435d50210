#pragma once

#include <cstddef>
#include <functional>

#include "sequence/file_text.h"
#include "sequence/text_format.h"

namespace halvex {

// Some text whose format is told, once, before its first block (as DecompressBlocks tells it).
using FormattedTextSource =
    std::function<void(const FormatDecider& decided, const TextBlockConsumer& consume)>;

// The most text held back while its kind is undecided: a text of bases without a header line,
// of any length a genome here may have, is held whole. A longer one is looked at twice instead:
// once for its kind, once to hand it on.
inline constexpr std::size_t longestHeldText = std::size_t{16} << 20;

// Hands consume the FASTA text of the text that source hands out, in blocks of any size. A byte
// order mark at its very start is dropped. A GenBank or an EMBL text (as FlatKindDetector tells
// it) becomes, for each record whose sequence lines hold a letter, ">" + its identifier + "\n"
// and then those lines; any other text is handed on unchanged. Lines are carried across blocks,
// never a whole record. While the kind is undecided the text is held back, up to
// longestHeldText; past that, source is called a second time, so it must give the same text
// again.
void ForEachFastaBlock(const FormattedTextSource& source, const TextBlockConsumer& consume);

// The same for a text whose format its own head tells.
void ForEachFastaBlock(const TextBlockSource& source, const TextBlockConsumer& consume);

}  // namespace halvex
