#include "sequence/decompress.h"

// next_in as a pointer to const, so the text needs no cast to be read.
#define ZLIB_CONST
#include <zlib.h>
#if HALVEX_HAS_BZIP2
#include <bzlib.h>
#endif
#if HALVEX_HAS_XZ
#include <lzma.h>
#endif
#if HALVEX_HAS_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "base/fatal.h"

namespace halvex {

namespace {

// The compressions in the order the version line names them, with the package that brings each.
struct CompressionBuildType {
  CompressionType compression;
  bool readable;
  const char* package;
};
constexpr CompressionBuildType compressionBuilds[] = {
    {CompressionType::gzip, true, "zlib1g-dev"},
    {CompressionType::bzip2, HALVEX_HAS_BZIP2 != 0, "libbz2-dev"},
    {CompressionType::xz, HALVEX_HAS_XZ != 0, "liblzma-dev"},
    {CompressionType::zstd, HALVEX_HAS_ZSTD != 0, "libzstd-dev"},
};
static_assert(std::size(compressionBuilds) == 4);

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
  std::string block{};  // textBlockSize bytes once a decoder starts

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
      stream_.avail_out = static_cast<uInt>(textBlockSize);
      const int result = inflate(&stream_, Z_NO_FLUSH);
      text_.Emit(textBlockSize - stream_.avail_out);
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

// Stands in for a decoder the build lacks: never started, as such a file ends the run first.
template <CompressionType>
struct LackingDecoder {
  explicit LackingDecoder(DecodedTextType& /*text*/) {}
  void Feed(std::string_view /*compressed*/) {}
  void Finish() const {}
};

#if HALVEX_HAS_BZIP2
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
      stream_.avail_out = static_cast<unsigned int>(textBlockSize);
      const int result = BZ2_bzDecompress(&stream_);
      text_.Emit(textBlockSize - stream_.avail_out);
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

#else
using Bzip2Decoder = LackingDecoder<CompressionType::bzip2>;
#endif

#if HALVEX_HAS_XZ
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
    stream_.avail_out = textBlockSize;
    const lzma_ret result = lzma_code(&stream_, action);
    text_.Emit(textBlockSize - stream_.avail_out);
    return result;
  }
  void Check(lzma_ret result) const {
    if (result == LZMA_MEM_ERROR || result == LZMA_MEMLIMIT_ERROR) throw std::bad_alloc();
    if (result != LZMA_OK && result != LZMA_BUF_ERROR) throw FatalError(text_.invalid);
  }

  DecodedTextType& text_;
  lzma_stream stream_ = LZMA_STREAM_INIT;
};

#else
using XzDecoder = LackingDecoder<CompressionType::xz>;
#endif

#if HALVEX_HAS_ZSTD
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
      out = {text_.Out(), textBlockSize, 0};
      const std::size_t consumed = in.pos;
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
      // 0: the frame is decoded and all of its text handed on. A call that found nothing left
      // to do (the last block filled exactly) tells nothing of the frame.
      if (out.pos > 0 || in.pos > consumed) ended_ = result == 0;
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

#else
using ZstdDecoder = LackingDecoder<CompressionType::zstd>;
#endif

using DecoderType = std::variant<std::monostate, GzipDecoder, Bzip2Decoder, XzDecoder, ZstdDecoder>;

void StartDecoder(CompressionType compression, DecodedTextType& text, DecoderType& decoder) {
  switch (compression) {
    case CompressionType::gzip:
      decoder.emplace<GzipDecoder>(text);
      break;
    case CompressionType::bzip2:
      decoder.emplace<Bzip2Decoder>(text);
      break;
    case CompressionType::xz:
      decoder.emplace<XzDecoder>(text);
      break;
    case CompressionType::zstd:
      decoder.emplace<ZstdDecoder>(text);
      break;
    case CompressionType::plain:
      break;
  }
}

// A file this build can't decompress ends the run before any of its text is read, with the
// package that would let it.
void CheckReadable(std::string_view path, CompressionType compression) {
  for (const CompressionBuildType& build : compressionBuilds) {
    if (build.compression != compression || build.readable) continue;
    throw FatalError("\nERROR!!! The file '" + std::string(path) + "' is " +
                     CompressionName(compression) +
                     " compressed, and this build of halvex can't read it: install " +
                     build.package + " and build halvex again.");
  }
}

}  // namespace

void DecompressBlocks(std::string_view path, const TextBlockSource& source,
                      const FormatDecider& decided, const TextBlockConsumer& consume) {
  // A compressed file's text is peeked once more, after decompression, for its own kind.
  CompressionType compression = CompressionType::plain;
  const FormatDecider decidedText = [&](const TextFormatType& format) {
    decided(
        {.compression = compression, .byteOrderMark = format.byteOrderMark, .kind = format.kind});
  };
  std::optional<FormatPeek> textPeek;
  const TextBlockConsumer toTextPeek = [&textPeek](std::string_view block) {
    textPeek->Feed(block);
  };
  DecodedTextType text{.consume = toTextPeek, .invalid = {}};
  DecoderType decoder;
  PeekFormat(
      source,
      [&](const TextFormatType& format) {
        compression = format.compression;
        if (compression == CompressionType::plain) {
          decided(format);
          return;
        }
        CheckReadable(path, compression);
        textPeek.emplace(decidedText, consume);
        text.block.assign(textBlockSize, '\0');
        text.invalid = "\nERROR!!! The file '" + std::string(path) + "' is not a valid " +
                       CompressionName(compression) + " file.";
        StartDecoder(compression, text, decoder);
      },
      [&](std::string_view block) {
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
  if (textPeek) textPeek->Finish();
}

std::string ReadableFormatsLine() {
  std::string line = "Reads FASTA, GenBank and EMBL, plain";
  for (const CompressionBuildType& build : compressionBuilds) {
    if (build.readable) line += std::string(", ") + CompressionName(build.compression);
  }
  return line;
}

}  // namespace halvex
