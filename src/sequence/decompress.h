#pragma once

#include <string>
#include <string_view>

#include "sequence/file_text.h"
#include "sequence/text_format.h"

namespace halvex {

// Hands consume the text of the bytes that source hands out, in order: decompressed when they
// begin with the signature of gzip, bzip2, xz or zstd (every stream in turn), unchanged
// otherwise. Before the first byte of text, decided is told the format once: the compression
// and the kind of the file's own head, or of the decompressed head for a compressed file. A
// format this build can't read throws FatalError with the message naming path, the format and
// the package that brings it, before anything is handed on. A stream that doesn't decompress
// cleanly, or bytes after one that begin no further stream of its format, throw FatalError with
// the not-valid message naming path and the format; a stream that needs more memory than can be
// had throws std::bad_alloc.
void DecompressBlocks(std::string_view path, const TextBlockSource& source,
                      const FormatDecider& decided, const TextBlockConsumer& consume);

// "Reads FASTA, GenBank and EMBL, plain, gzip" and then ", bzip2", ", xz", ", zstd" for each
// compression this build reads.
std::string ReadableFormatsLine();

}  // namespace halvex
