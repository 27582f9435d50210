#pragma once

#include "sequence/file_text.h"

namespace halvex {

// Hands consume the FASTA text of the text that source hands out, in blocks of any size. A byte
// order mark at its very start is dropped. A GenBank text (its first line begins with "LOCUS")
// or an EMBL text ("ID   ") becomes, for each record whose sequence lines hold a letter,
// ">" + its identifier + "\n" and then those lines; any other text is handed on unchanged.
// Lines are carried across blocks, never a whole record.
void ForEachFastaBlock(const TextBlockSource& source, const TextBlockConsumer& consume);

}  // namespace halvex
