#pragma once

#include <string_view>

#include "sequence/file_text.h"

namespace halvex {

// Hands consume the text of the bytes that source hands out, in order: decompressed when they
// begin with the signature of gzip, bzip2, xz or zstd (every stream in turn), unchanged
// otherwise. A stream that doesn't decompress cleanly, or bytes after one that begin no further
// stream of its format, throw FatalError with the not-valid message naming path and the format;
// a stream that needs more memory than can be had throws std::bad_alloc.
void DecompressBlocks(std::string_view path, const TextBlockSource& source,
                      const TextBlockConsumer& consume);

}  // namespace halvex
