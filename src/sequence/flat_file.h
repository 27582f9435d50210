#pragma once

#include <functional>

#include "sequence/file_text.h"
#include "sequence/text_format.h"

namespace halvex {

// Some text whose format is told, once, before its first block (as DecompressBlocks tells it).
using FormattedTextSource =
    std::function<void(const FormatDecider& decided, const TextBlockConsumer& consume)>;

// Hands consume the FASTA text of the text that source hands out, in blocks of any size. A byte
// order mark at its very start is dropped. A GenBank text (its first line begins with "LOCUS")
// or an EMBL text ("ID   ") becomes, for each record whose sequence lines hold a letter,
// ">" + its identifier + "\n" and then those lines; any other text is handed on unchanged.
// Lines are carried across blocks, never a whole record.
void ForEachFastaBlock(const FormattedTextSource& source, const TextBlockConsumer& consume);

// The same for a text whose format its own head tells.
void ForEachFastaBlock(const TextBlockSource& source, const TextBlockConsumer& consume);

}  // namespace halvex
