#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace halvex {

// Receives the text of a file block after block, in file order; blocks may have any size.
using TextBlockConsumer = std::function<void(std::string_view block)>;

// Hands every block of some text to its consumer, in order.
using TextBlockSource = std::function<void(const TextBlockConsumer& consume)>;

// Hands the text of the file at path to consume: streamed in large blocks from a regular file,
// decompressed when the file is gzip, bzip2, xz or zstd, without a leading byte order mark, and
// GenBank or EMBL turned into FASTA. A file that can be read only once (a pipe, a FIFO, or "-"
// for standard input) is read whole on first use and served from memory for the rest of the run.
// A file that can't be opened or read throws FatalError(openFailure); a compressed file that
// doesn't decompress cleanly throws FatalError with the not-valid message of its format, and one
// of a compression this build lacks, with the message that names the package to install.
void ForEachTextBlock(std::string_view path, const std::string& openFailure,
                      const TextBlockConsumer& consume);

}  // namespace halvex
