#include "sequence/decompress.h"

// next_in as a pointer to const, so the text needs no cast to be read.
#define ZLIB_CONST
#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "base/fatal.h"

namespace halvex {

namespace {

constexpr std::size_t blockSize = std::size_t{1} << 20;

// zlib and bzip2 count their input in 32 bits; a text kept in memory may be longer.
constexpr std::size_t partSize = std::size_t{1} << 30;

// Dictionaries beyond this are refused as too large rather than allocated: a damaged or hostile
// header may ask for gigabytes, and no genome needs them.
constexpr std::uint64_t xzMemoryLimit = std::uint64_t{1} << 30;

// What every decoder shares: where its text goes, the block it inflates into and the message
// for a stream that doesn't decompress cleanly.
struct DecodedTextType {
  const TextBlockConsumer& consume;
  std::string invalid;
  std::string block{};  // blockSize bytes once a decoder starts

  char* Out() { return block.data(); }
  // Hands on what the decoder left in the first produced bytes of the block.
  void Emit(std::size_t produced) const {
    if (produced > 0) consume(std::string_view(block.data(), produced));
  }
};

// A run of gzip members, as they follow one another in the file.
class GzipDecoder {
 public:
  explicit GzipDecoder(DecodedTextType& text) : text_(text) {
    // 16 + the largest window: gzip wrapping only, so junk after a member fails its header check.
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~GzipDecoder() { inflateEnd(&stream_); }
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  void Feed(std::string_view compressed) {
    for (; !compressed.empty(); compressed.remove_prefix(std::min(compressed.size(), partSize))) {
      FeedPart(compressed.substr(0, partSize));
    }
  }
  // The file ended: a member left unfinished is a truncated stream.
  void Finish() const {
    if (!ended_) throw FatalError(text_.invalid);
  }

 private:
  void FeedPart(std::string_view compressed) {
    stream_.next_in = reinterpret_cast<const Bytef*>(compressed.data());
    stream_.avail_in = static_cast<uInt>(compressed.size());
    do {
      if (ended_) {
        if (stream_.avail_in == 0) return;
        inflateReset(&stream_);
        ended_ = false;
      }
      stream_.next_out = reinterpret_cast<Bytef*>(text_.Out());
      stream_.avail_out = static_cast<uInt>(blockSize);
      const int result = inflate(&stream_, Z_NO_FLUSH);
      text_.Emit(blockSize - stream_.avail_out);
      if (result == Z_STREAM_END) {
        ended_ = true;
      } else if (result == Z_MEM_ERROR) {
        throw std::bad_alloc();
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        throw FatalError(text_.invalid);
      }
    } while (stream_.avail_in > 0 || stream_.avail_out == 0);
  }

  DecodedTextType& text_;
  z_stream stream_{};
  bool ended_ = false;
};

// A run of bzip2 streams; the library knows one stream, so each further one gets a fresh start.
class Bzip2Decoder {
 public:
  explicit Bzip2Decoder(DecodedTextType& text) : text_(text) { Begin(); }
  ~Bzip2Decoder() { BZ2_bzDecompressEnd(&stream_); }
  Bzip2Decoder(const Bzip2Decoder&) = delete;
  Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

  void Feed(std::string_view compressed) {
    for (; !compressed.empty(); compressed.remove_prefix(std::min(compressed.size(), partSize))) {
      FeedPart(compressed.substr(0, partSize));
    }
  }
  void Finish() const {
    if (!ended_) throw FatalError(text_.invalid);
  }

 private:
  void Begin() {
    stream_ = bz_stream{};
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) throw std::bad_alloc();
  }

  void FeedPart(std::string_view compressed) {
    // bzip2 reads through a pointer to non-const, though it never writes there.
    stream_.next_in = const_cast<char*>(compressed.data());
    stream_.avail_in = static_cast<unsigned int>(compressed.size());
    do {
      if (ended_) {
        if (stream_.avail_in == 0) return;
        char* const next = stream_.next_in;
        const unsigned int available = stream_.avail_in;
        BZ2_bzDecompressEnd(&stream_);
        Begin();
        stream_.next_in = next;
        stream_.avail_in = available;
        ended_ = false;
      }
      stream_.next_out = text_.Out();
      stream_.avail_out = static_cast<unsigned int>(blockSize);
      const int result = BZ2_bzDecompress(&stream_);
      text_.Emit(blockSize - stream_.avail_out);
      if (result == BZ_STREAM_END) {
        ended_ = true;
      } else if (result == BZ_MEM_ERROR) {
        throw std::bad_alloc();
      } else if (result != BZ_OK) {
        throw FatalError(text_.invalid);
      }
    } while (stream_.avail_in > 0 || stream_.avail_out == 0);
  }

  DecodedTextType& text_;
  bz_stream stream_{};
  bool ended_ = false;
};

// liblzma follows concatenated streams and their padding itself; only the end is told apart.
class XzDecoder {
 public:
  explicit XzDecoder(DecodedTextType& text) : text_(text) {
    const lzma_ret result = lzma_stream_decoder(&stream_, xzMemoryLimit, LZMA_CONCATENATED);
    if (result != LZMA_OK) throw std::bad_alloc();
  }
  ~XzDecoder() { lzma_end(&stream_); }
  XzDecoder(const XzDecoder&) = delete;
  XzDecoder& operator=(const XzDecoder&) = delete;

  void Feed(std::string_view compressed) {
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
    stream_.avail_in = compressed.size();
    do {
      Check(Step(LZMA_RUN));
    } while (stream_.avail_in > 0 || stream_.avail_out == 0);
  }
  // Only a finish tells a whole last stream from one cut short.
  void Finish() {
    lzma_ret result = LZMA_OK;
    do {
      result = Step(LZMA_FINISH);
    } while (result == LZMA_OK);
    if (result != LZMA_STREAM_END) Check(result);
    if (result != LZMA_STREAM_END) throw FatalError(text_.invalid);
  }

 private:
  lzma_ret Step(lzma_action action) {
    stream_.next_out = reinterpret_cast<std::uint8_t*>(text_.Out());
    stream_.avail_out = blockSize;
    const lzma_ret result = lzma_code(&stream_, action);
    text_.Emit(blockSize - stream_.avail_out);
    return result;
  }
  void Check(lzma_ret result) const {
    if (result == LZMA_MEM_ERROR || result == LZMA_MEMLIMIT_ERROR) throw std::bad_alloc();
    if (result != LZMA_OK && result != LZMA_BUF_ERROR) throw FatalError(text_.invalid);
  }

  DecodedTextType& text_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

// libzstd starts the next frame by itself and steps over skippable frames.
class ZstdDecoder {
 public:
  explicit ZstdDecoder(DecodedTextType& text) : text_(text), stream_(ZSTD_createDStream()) {
    if (stream_ == nullptr) throw std::bad_alloc();
  }
  ~ZstdDecoder() { ZSTD_freeDStream(stream_); }
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;

  void Feed(std::string_view compressed) {
    ZSTD_inBuffer in{compressed.data(), compressed.size(), 0};
    ZSTD_outBuffer out{};
    do {
      out = {text_.Out(), blockSize, 0};
      const std::size_t result = ZSTD_decompressStream(stream_, &out, &in);
      text_.Emit(out.pos);
      if (ZSTD_isError(result)) {
        const ZSTD_ErrorCode code = ZSTD_getErrorCode(result);
        if (code == ZSTD_error_memory_allocation ||
            code == ZSTD_error_frameParameter_windowTooLarge) {
          throw std::bad_alloc();
        }
        throw FatalError(text_.invalid);
      }
      // 0: the frame is decoded and all of its text handed on.
      ended_ = result == 0;
    } while (in.pos < in.size || out.pos == out.size);
  }
  void Finish() const {
    if (!ended_) throw FatalError(text_.invalid);
  }

 private:
  DecodedTextType& text_;
  ZSTD_DStream* stream_;
  bool ended_ = false;
};

using DecoderType = std::variant<std::monostate, GzipDecoder, Bzip2Decoder, XzDecoder, ZstdDecoder>;

bool BeginsWith(std::string_view bytes, std::string_view signature) {
  return bytes.starts_with(signature);
}

// Starts the decoder that the file's first bytes call for; nothing for a plain text.
// Returns the name of the format for its message.
const char* StartDecoder(std::string_view head, DecodedTextType& text, DecoderType& decoder) {
  using namespace std::string_view_literals;
  if (BeginsWith(head, "\x1f\x8b"sv)) {
    decoder.emplace<GzipDecoder>(text);
    return "gzip";
  }
  if (head.size() >= 10 && BeginsWith(head, "BZh"sv) && head[3] >= '1' && head[3] <= '9' &&
      (BeginsWith(head.substr(4), "\x31\x41\x59\x26\x53\x59"sv) ||
       BeginsWith(head.substr(4), "\x17\x72\x45\x38\x50\x90"sv))) {
    decoder.emplace<Bzip2Decoder>(text);
    return "bzip2";
  }
  if (BeginsWith(head, "\xfd\x37\x7a\x58\x5a\x00"sv)) {
    decoder.emplace<XzDecoder>(text);
    return "xz";
  }
  if (BeginsWith(head, "\x28\xb5\x2f\xfd"sv)) {
    decoder.emplace<ZstdDecoder>(text);
    return "zstd";
  }
  return nullptr;
}

}  // namespace

void DecompressBlocks(std::string_view path, const TextBlockSource& source,
                      const TextBlockConsumer& consume) {
  DecodedTextType text{.consume = consume, .invalid = {}};
  DecoderType decoder;
  bool first = true;
  source([&](std::string_view block) {
    // The raw reader's first block holds the whole file or at least a megabyte, so the longest
    // signature (bzip2's ten bytes) is never cut.
    if (first) {
      first = false;
      if (const char* format = StartDecoder(block, text, decoder)) {
        text.block.assign(blockSize, '\0');
        text.invalid =
            "\nERROR!!! The file '" + std::string(path) + "' is not a valid " + format + " file.";
      }
    }
    std::visit(
        [&](auto& active) {
          if constexpr (std::is_same_v<std::decay_t<decltype(active)>, std::monostate>) {
            consume(block);
          } else {
            active.Feed(block);
          }
        },
        decoder);
  });
  std::visit(
      [](auto& active) {
        if constexpr (!std::is_same_v<std::decay_t<decltype(active)>, std::monostate>) {
          active.Finish();
        }
      },
      decoder);
}

}  // namespace halvex
