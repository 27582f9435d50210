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
// undecided: what has been seen of the text does not tell its kind yet.
enum class FlatKindType { fasta, genBank, embl, undecided };

struct TextFormatType {
  CompressionType compression = CompressionType::plain;
  bool byteOrderMark = false;                   // the text begins with EF BB BF
  FlatKindType kind = FlatKindType::undecided;  // as far as the head after the mark tells it
};

// Tells a text's kind by its lines as they come (the text after its byte order mark). GenBank:
// its first line that is not blank begins with "LOCUS", or a line beginning with "LOCUS " comes
// before every line beginning with '>' and a line beginning with "ORIGIN" follows it (the
// header of a release-division file before its first LOCUS). EMBL by the same two rules with
// "ID   " and "SQ   ". FASTA otherwise. A blank line holds only blanks, tabs and line-end bytes
// (CR, LF). A text that meets a rule of both kinds is of the kind whose rule is met on the
// earlier line, so that the kind is known as soon as one rule is met. Only a line's first bytes
// and a few flags are kept, however long the text.
class FlatKindDetector {
 public:
  // More of the text; the kind, or undecided while the text seen does not tell it.
  FlatKindType Feed(std::string_view text);
  // The text ended: a kind not decided by then is FASTA.
  FlatKindType Finish();

 private:
  void JudgeLine();
  void Decide(FlatKindType kind) { kind_ = kind; }

  FlatKindType kind_ = FlatKindType::undecided;
  std::string head_;           // the first bytes of the current line, while it is not judged
  bool skipLine_ = false;      // the current line is judged: on to its end
  bool blankSoFar_ = false;    // a line that began with a blank, before any line that is not
  bool nonBlankSeen_ = false;  // the first line that is not blank has been judged
  bool greaterSeen_ = false;   // a line beginning with '>'
  bool genBankStart_ = false;  // a line beginning with "LOCUS " before any '>' line
  bool emblStart_ = false;     // a line beginning with "ID   " before any '>' line
};

// What a text's start tells: head is its first formatHeadSize bytes, or all of a shorter text.
// The signatures of gzip, bzip2, xz and zstd give the compression; the kind is what a
// FlatKindDetector tells from the head after a byte order mark, often undecided. A compressed
// head tells only its compression: its text's kind is that of the decompressed head.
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
