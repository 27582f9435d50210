#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "sequence/file_text.h"

namespace halvex {

// The blocks a file is read in, and those that decoders and the FASTA converter hand on: large
// enough that a genome costs few calls, small enough that none holds much memory.
inline constexpr std::size_t textBlockSize = std::size_t{1} << 20;

// The bytes of a text's start that decide its format: bzip2's signature, the longest, takes ten;
// a byte order mark and "LOCUS" take eight.
inline constexpr std::size_t formatHeadSize = 10;

inline constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";
// The lines that begin a record, and the text when it is of that kind.
inline constexpr std::string_view genBankRecordStart = "LOCUS";
inline constexpr std::string_view emblRecordStart = "ID   ";
static_assert(formatHeadSize >= byteOrderMark.size() + genBankRecordStart.size());
static_assert(formatHeadSize >= byteOrderMark.size() + emblRecordStart.size());

enum class CompressionType { plain, gzip, bzip2, xz, zstd };
enum class FlatKindType { fasta, genBank, embl };

struct TextFormatType {
  CompressionType compression = CompressionType::plain;
  bool byteOrderMark = false;               // the text begins with EF BB BF
  FlatKindType kind = FlatKindType::fasta;  // as the text after the mark begins
};

// What a text's start tells: head is its first formatHeadSize bytes, or all of a shorter text.
// The signatures of gzip, bzip2, xz and zstd give the compression; GenBank is a text whose
// first line (after a byte order mark) begins with "LOCUS", EMBL one that begins with "ID   ".
// A compressed head tells only its compression: its text's kind is that of the decompressed head.
TextFormatType FormatOfHead(std::string_view head);

// "gzip", "bzip2", "xz" or "zstd"; "plain" for no compression.
const char* CompressionName(CompressionType compression);

// Told a text's format once, before any of its bytes are handed on.
using FormatDecider = std::function<void(const TextFormatType& format)>;

// Holds a text's first blocks back until its head is whole (or the text ended shorter), tells
// decided the head's format, then hands every byte to consume, in order and unchanged; an empty
// text is decided on an empty head.
class FormatPeek {
 public:
  FormatPeek(const FormatDecider& decided, const TextBlockConsumer& consume)
      : decided_(decided), consume_(consume) {}

  void Feed(std::string_view block);
  // The text ended.
  void Finish();

 private:
  void Decide(std::string_view head);

  const FormatDecider& decided_;
  const TextBlockConsumer& consume_;
  std::string head_;  // the first bytes, while they are too few to decide
  bool done_ = false;
};

// The blocks of source through a FormatPeek: the one look at the head of a text.
void PeekFormat(const TextBlockSource& source, const FormatDecider& decided,
                const TextBlockConsumer& consume);

}  // namespace halvex
