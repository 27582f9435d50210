/*
 * Tells from a text's first bytes how it is compressed and, from its lines, whether it is GenBank,
 * EMBL or FASTA. PeekFormat runs a source's blocks through a FormatPeek, which gathers the head,
 * has FormatOfHead judge it, reports the result and then passes the bytes on. FormatOfHead gives a
 * FlatKindDetector the head alone; settling a kind left undecided takes a detector fed with the
 * whole text and closed with Finish. Both classes keep their state between calls, so a block may
 * end at any byte.
 */
#include "sequence/text_format.h"

#include <algorithm>
#include <utility>

namespace halvex {

namespace {

constexpr std::size_t bzip2SignatureSize = 10;
static_assert(formatHeadSize >= bzip2SignatureSize);

// The lines after the first one that tell a flat file.
constexpr std::string_view genBankLaterStart = "LOCUS ";
constexpr std::string_view genBankSequenceStart = "ORIGIN";
constexpr std::string_view emblSequenceStart = "SQ   ";
// Enough of a line's start for every keyword above.
constexpr std::size_t judgedHeadSize = 6;
// JudgeLine sees at most this many bytes of a line, so a longer keyword could never match.
// "ORIGIN" fills all six.
static_assert(genBankLaterStart.size() <= judgedHeadSize &&
              emblRecordStart.size() <= judgedHeadSize);

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The sv literals carry their length, so the zero byte that ends the xz signature is compared too.
// "BZh" and a digit could also begin a plain text, which is why bzip2 needs the six bytes after
// them as well.
CompressionType CompressionOfHead(std::string_view head) {
  using namespace std::string_view_literals;
  if (head.starts_with("\x1f\x8b"sv)) return CompressionType::gzip;
  // "BZh", the block size digit, then the magic of a block or of an empty stream's end.
  if (head.size() >= bzip2SignatureSize && head.starts_with("BZh"sv) && head[3] >= '1' &&
      head[3] <= '9' &&
      (head.substr(4).starts_with("\x31\x41\x59\x26\x53\x59"sv) ||
       head.substr(4).starts_with("\x17\x72\x45\x38\x50\x90"sv))) {
    return CompressionType::bzip2;
  }
  if (head.starts_with("\xfd\x37\x7a\x58\x5a\x00"sv)) return CompressionType::xz;
  if (head.starts_with("\x28\xb5\x2f\xfd"sv)) return CompressionType::zstd;
  return CompressionType::plain;
}

}  // namespace

FlatKindType FlatKindDetector::Feed(std::string_view text) {
  while (kind_ == FlatKindType::undecided && !text.empty()) {
    // The flag outlives the call when the block ends before the line does, so the next block goes
    // on skipping.
    if (skipLine_) {
      const std::size_t lineFeed = text.find('\n');
      if (lineFeed == std::string_view::npos) break;
      text.remove_prefix(lineFeed + 1);
      skipLine_ = false;
      continue;
    }
    const char c = text.front();
    text.remove_prefix(1);
    // A blank line leaves the search for the first line open. An indented line with text ends it
    // without a keyword, so a later "LOCUS " line then needs an "ORIGIN" line after it.
    if (blankSoFar_) {
      // Only whether it is blank matters: no keyword begins with a blank.
      if (c == '\n') {
        blankSoFar_ = false;
      } else if (!IsBlank(c)) {
        blankSoFar_ = false;
        nonBlankSeen_ = true;
        skipLine_ = true;
      }
      continue;
    }
    if (c == '\n') {
      if (!head_.empty()) JudgeLine();
      skipLine_ = false;
      continue;
    }
    // CR counts as blank, so an empty line ended by CR LF is not taken for the first line.
    if (head_.empty() && IsBlank(c)) {
      if (nonBlankSeen_) {
        skipLine_ = true;
      } else {
        blankSoFar_ = true;
      }
      continue;
    }
    head_ += c;
    // Judged as soon as its start can tell no more: the first line's keyword needs five bytes.
    const bool firstLineKeyword =
        !nonBlankSeen_ && (head_ == genBankRecordStart || head_ == emblRecordStart);
    if (head_.size() == judgedHeadSize || head_ == ">" || firstLineKeyword) {
      JudgeLine();
      skipLine_ = kind_ == FlatKindType::undecided;
    }
  }
  return kind_;
}

FlatKindType FlatKindDetector::Finish() {
  // A last line without a line feed may still wait here: "SQ   " has five bytes, one short of what
  // makes Feed judge it.
  if (kind_ == FlatKindType::undecided && !head_.empty()) JudgeLine();
  if (kind_ == FlatKindType::undecided) Decide(FlatKindType::fasta);
  return kind_;
}

void FlatKindDetector::JudgeLine() {
  const std::string head = std::move(head_);
  // A moved-from string has no certain content, and Feed takes an empty head_ for the start of a
  // line.
  head_.clear();
  if (!nonBlankSeen_) {
    nonBlankSeen_ = true;
    if (head.starts_with(genBankRecordStart)) return Decide(FlatKindType::genBank);
    if (head.starts_with(emblRecordStart)) return Decide(FlatKindType::embl);
  }
  if (head.starts_with('>')) {
    greaterSeen_ = true;
    // Once a start line has been seen, '>' settles nothing, as the matching sequence line may
    // still follow.
    if (!genBankStart_ && !emblStart_) Decide(FlatKindType::fasta);
    return;
  }
  if (genBankStart_ && head.starts_with(genBankSequenceStart)) return Decide(FlatKindType::genBank);
  if (emblStart_ && head.starts_with(emblSequenceStart)) return Decide(FlatKindType::embl);
  // After a '>' line no new start counts, but one seen before it can still be completed by the two
  // tests above.
  if (greaterSeen_) return;
  genBankStart_ = genBankStart_ || head.starts_with(genBankLaterStart);
  emblStart_ = emblStart_ || head.starts_with(emblRecordStart);
}

TextFormatType FormatOfHead(std::string_view head) {
  TextFormatType format{.compression = CompressionOfHead(head)};
  format.byteOrderMark = head.starts_with(byteOrderMark);
  if (format.byteOrderMark) head.remove_prefix(byteOrderMark.size());
  FlatKindDetector detector;
  // Finish is not called, because more text may follow the head: "ACGTACGTAC" has to stay
  // undecided rather than become FASTA.
  format.kind = detector.Feed(head);
  return format;
}

const char* CompressionName(CompressionType compression) {
  switch (compression) {
    case CompressionType::gzip:
      return "gzip";
    case CompressionType::bzip2:
      return "bzip2";
    case CompressionType::xz:
      return "xz";
    case CompressionType::zstd:
      return "zstd";
    case CompressionType::plain:
      break;
  }
  return "plain";
}

void FormatPeek::Feed(std::string_view block) {
  if (done_) {
    consume_(block);
    return;
  }
  // The usual first block holds the whole head: it goes on as it came, with no copy.
  if (head_.empty() && block.size() >= formatHeadSize) {
    Decide(block.substr(0, formatHeadSize));
    consume_(block);
    return;
  }
  // Blocks of 4 and 20 bytes show the path: the 4 are kept, 6 more complete the head, then
  // consume_ gets those 10 and the remaining 14.
  const std::size_t take = std::min(block.size(), formatHeadSize - head_.size());
  head_.append(block.substr(0, take));
  block.remove_prefix(take);
  if (head_.size() < formatHeadSize) return;
  Decide(head_);
  consume_(head_);
  if (!block.empty()) consume_(block);
}

void FormatPeek::Finish() {
  if (done_) return;
  Decide(head_);
  // An empty text is decided but hands consume_ no block.
  if (!head_.empty()) consume_(head_);
}

void FormatPeek::Decide(std::string_view head) {
  // Set before the call, so decided_ is told at most once even if it throws.
  done_ = true;
  decided_(FormatOfHead(head));
}

void PeekFormat(const TextBlockSource& source, const FormatDecider& decided,
                const TextBlockConsumer& consume) {
  FormatPeek peek(decided, consume);
  // The source must have handed over its last block when it returns, since Finish follows at once
  // and peek lives only in this call.
  source([&peek](std::string_view block) { peek.Feed(block); });
  peek.Finish();
}

}  // namespace halvex
