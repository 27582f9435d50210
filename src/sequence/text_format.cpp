#include "sequence/text_format.h"

#include <algorithm>

namespace halvex {

namespace {

constexpr std::size_t bzip2SignatureSize = 10;
static_assert(formatHeadSize >= bzip2SignatureSize);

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

TextFormatType FormatOfHead(std::string_view head) {
  TextFormatType format{.compression = CompressionOfHead(head)};
  format.byteOrderMark = head.starts_with(byteOrderMark);
  if (format.byteOrderMark) head.remove_prefix(byteOrderMark.size());
  if (head.starts_with(genBankRecordStart)) {
    format.kind = FlatKindType::genBank;
  } else if (head.starts_with(emblRecordStart)) {
    format.kind = FlatKindType::embl;
  }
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
  if (!head_.empty()) consume_(head_);
}

void FormatPeek::Decide(std::string_view head) {
  done_ = true;
  decided_(FormatOfHead(head));
}

void PeekFormat(const TextBlockSource& source, const FormatDecider& decided,
                const TextBlockConsumer& consume) {
  FormatPeek peek(decided, consume);
  source([&peek](std::string_view block) { peek.Feed(block); });
  peek.Finish();
}

}  // namespace halvex
