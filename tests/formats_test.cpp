// The text of a file as the reader sees it: compressed streams of every format, a byte order
// mark, and GenBank and EMBL records turned into FASTA.
#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.h"
#include "sequence/decompress.h"
#include "sequence/file_text.h"
#include "sequence/flat_file.h"
#include "sequence/genome_reader.h"
#include "sequence/records.h"
#include "sequence/text_format.h"
#include "test_support.h"

namespace halvex {

namespace {

using testing_support::CoutCapture;
using testing_support::FreshDirectory;
using testing_support::Gzip;
using testing_support::MixedBases;
using testing_support::releaseHeader;
using testing_support::WriteFile;

// The capacity is the text plus one percent plus 600 bytes, so even an empty text has 600 bytes
// for its stream. The call reads size as the capacity and overwrites it with the length used,
// which the resize then keeps.
std::string Bzip2(std::string_view text) {
  auto size = static_cast<unsigned int>(text.size() + text.size() / 100 + 600);
  std::string compressed(size, '\0');
  // The library takes a pointer to non-const input although it only reads it, hence the
  // const_cast.
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(compressed.data(), &size, const_cast<char*>(text.data()),
                                     static_cast<unsigned int>(text.size()), 1, 0, 0),
            BZ_OK);
  compressed.resize(size);
  return compressed;
}

// Here size is a position in the output: it starts at 0, the encoder moves it on, and it ends as
// the stream's length. The buffer's capacity is passed apart from it.
std::string Xz(std::string_view text) {
  std::string compressed(lzma_stream_buffer_bound(text.size()), '\0');
  std::size_t size = 0;
  EXPECT_EQ(lzma_easy_buffer_encode(0, LZMA_CHECK_CRC64, nullptr,
                                    reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                    reinterpret_cast<std::uint8_t*>(compressed.data()), &size,
                                    compressed.size()),
            LZMA_OK);
  compressed.resize(size);
  return compressed;
}

// With a checksum, as the command-line tool writes it, so that damage always shows.
std::string Zstd(std::string_view text) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
  std::string compressed(ZSTD_compressBound(text.size()), '\0');
  const std::size_t size =
      ZSTD_compress2(context, compressed.data(), compressed.size(), text.data(), text.size());
  // The returned value is either a length or an error code, so it is tested before it serves as a
  // length.
  EXPECT_FALSE(ZSTD_isError(size));
  ZSTD_freeCCtx(context);
  compressed.resize(size);
  return compressed;
}

// The name must be spelled as the program spells it: tests compare it with CompressionName's text
// and with the message about damaged files.
struct CompressorType {
  const char* name;
  std::string (*compress)(std::string_view);
};
const CompressorType compressors[] = {
    {"gzip", Gzip},
    {"bzip2", Bzip2},
    {"xz", Xz},
    {"zstd", Zstd},
};

// The default name has a FASTA suffix even for compressed or GenBank content, so most tests also
// show that the content decides. The name matters where a record has none and takes the file's.
std::string GenomeFile(std::string_view bytes, std::string_view name = "genome.fna") {
  const std::string path = (FreshDirectory() / std::string(name)).string();
  WriteFile(path, bytes);
  return path;
}

// The text the reader's passes get from the file at path.
std::string TextOf(const std::string& path) {
  std::string text;
  // The blocks arrive after all steps: unpacked, without the byte order mark, and with flat
  // records already turned into FASTA.
  ForEachTextBlock(path, "cannot open", [&text](std::string_view block) { text += block; });
  return text;
}

// The FASTA text of text, handed over in blocks of blockSize bytes.
std::string FastaOf(std::string_view text, std::size_t blockSize) {
  std::string fasta;
  // The source starts again at byte 0 whenever it is called, because ForEachFastaBlock may ask for
  // the text a second time. The block size must not be 0, or the loop would never move on.
  ForEachFastaBlock(
      [&](const TextBlockConsumer& consume) {
        for (std::size_t at = 0; at < text.size(); at += blockSize) {
          consume(text.substr(at, blockSize));
        }
      },
      [&fasta](std::string_view block) { fasta += block; });
  return fasta;
}

// Every split of the text must give the same FASTA: lines and keywords cut across blocks.
void ExpectFasta(std::string_view text, const std::string& fasta) {
  // Size 1 puts a block border between all neighbouring bytes. The last size gives the text as one
  // block, and its + 1 keeps the step above 0 for an empty text.
  for (const std::size_t blockSize : {std::size_t{1}, std::size_t{2}, std::size_t{5},
                                      std::size_t{7}, std::size_t{64}, text.size() + 1}) {
    SCOPED_TRACE(blockSize);
    EXPECT_EQ(FastaOf(text, blockSize), fasta);
  }
}

// The blocks of text, blockSize bytes each, as a source.
TextBlockSource BlocksOf(std::string_view text, std::size_t blockSize) {
  // The source holds only a view, so the text must outlive it. An empty text never calls consume
  // at all, which the code under test has to cope with.
  return [text, blockSize](const TextBlockConsumer& consume) {
    for (std::size_t at = 0; at < text.size(); at += blockSize) consume(text.substr(at, blockSize));
  };
}

// The enum's value is the index, so this order must follow the order of FlatKindType. A kind added
// there needs its name here at the same place.
const char* KindName(FlatKindType kind) {
  const char* kinds[] = {"FASTA", "GenBank", "EMBL", "undecided"};
  return kinds[static_cast<int>(kind)];
}

// Joins the three fields into one string, such as "plain marked GenBank", so that a failure shows
// the whole format in words.
std::string Describe(const TextFormatType& format) {
  return std::string(CompressionName(format.compression)) +
         (format.byteOrderMark ? " marked " : " ") + KindName(format.kind);
}

TEST(FormatOfHead, SignaturesAndKeywordsAtTheVeryStart) {
  const std::string bom = "\xef\xbb\xbf";
  struct Case {
    std::string head;
    std::string format;
  };
  // A head that does not settle the kind leaves it to more of the text.
  const Case cases[] = {
      {">x\nacgt", "plain FASTA"},
      {"", "plain undecided"},
      {"acgtacgtac", "plain undecided"},
      {"LOCUS", "plain GenBank"},
      {"LOCUS       x", "plain GenBank"},
      {bom + "LOCUS x", "plain marked GenBank"},
      {"ID   x; SV 1", "plain EMBL"},
      {bom + "ID   x", "plain marked EMBL"},
      {"ID  x", "plain undecided"},
      {"\nLOCUS x", "plain GenBank"},
      {"\n \t\n\r\nID   ", "plain EMBL"},
      {"\n\n\n\n\n\nLOCU", "plain undecided"},
      {"x\n>y", "plain FASTA"},
      {bom + bom + "LOCUS", "plain marked undecided"},
      {std::string("\x1f\x8b", 2), "gzip undecided"},
      {std::string("BZh9\x31\x41\x59\x26\x53\x59"), "bzip2 undecided"},
      {std::string("BZh1\x17\x72\x45\x38\x50\x90"), "bzip2 undecided"},
      {std::string("BZh9\x31\x41\x59\x26\x53"), "plain undecided"},
      {std::string("\xfd\x37\x7a\x58\x5a\x00", 6), "xz undecided"},
      {std::string("\x28\xb5\x2f\xfd"), "zstd undecided"},
  };
  for (const Case& c : cases) {
    // The head itself labels the failure, since these cases have no names.
    SCOPED_TRACE(c.head);
    EXPECT_EQ(Describe(FormatOfHead(c.head)), c.format);
  }
}

// However the text comes in blocks, the format is told once, before its first byte, and every
// byte goes on unchanged.
TEST(PeekFormat, OneDecisionBeforeTheTextWhateverItsBlocks) {
  // Packed bytes are among the texts to show that this step only looks: they must come out as they
  // went in, still compressed.
  const std::string texts[] = {
      "",
      "LOC",
      "LOCUS a\nORIGIN\n 1 ac\n",
      "\xef\xbb\xbfID   e;\nSQ\n ac\n",
      Bzip2(">x\nacgt\n"),
      ">x\n" + MixedBases(100),
  };
  for (const std::string& text : texts) {
    const std::string expected = Describe(FormatOfHead(text.substr(0, formatHeadSize)));
    // The sizes run from single bytes to two past the head, so the head is gathered from many
    // blocks, fills one exactly, or ends inside one.
    for (std::size_t blockSize = 1; blockSize <= formatHeadSize + 2; ++blockSize) {
      SCOPED_TRACE(text + " in blocks of " + std::to_string(blockSize));
      std::vector<std::string> told;
      std::string passed;
      PeekFormat(
          BlocksOf(text, blockSize),
          [&](const TextFormatType& format) {
            // Nothing may have been passed on yet when the format is told, since the receiver
            // chooses how to treat the text by it.
            EXPECT_EQ(passed, "");
            told.push_back(Describe(format));
          },
          [&](std::string_view block) { passed += block; });
      // Comparing with a list of one catches a format told twice as well as one never told, which
      // the empty text could cause as it brings no block.
      EXPECT_EQ(told, std::vector<std::string>{expected});
      EXPECT_EQ(passed, text);
    }
  }
}

// A text's kind by its lines, however its blocks come: once told, it never changes.
TEST(FlatKindDetector, TheFirstLineOrALocusBeforeEveryHeaderLineWithOriginAfterIt) {
  struct Case {
    const char* name;
    std::string text;
    FlatKindType kind;
  };
  using enum FlatKindType;
  // A LOCUS or ID on the first line that is not blank decides at once. Later in the text it needs
  // its blanks and a following ORIGIN or SQ line, and it must come before any line that begins
  // with '>'. When both keywords occur, the first one met wins. A vertical tab counts as text, so
  // the LOCUS after it is no longer on the first line.
  const Case cases[] = {
      {"FASTA", ">x\nacgt\n", fasta},
      {"empty", "", fasta},
      {"blank lines only", "\n \t\r\n", fasta},
      {"GenBank", "LOCUS       a\nORIGIN\n", genBank},
      {"LOCUS alone", "LOCUS", genBank},
      {"EMBL", "ID   a;\n", embl},
      {"blanks, tabs and CR LF lines before LOCUS", "\n \t\n\r\n\t\t \r\nLOCUS a\n", genBank},
      {"blank lines before ID", "\n\n   \nID   a; SV 1\n", embl},
      {"a vertical tab is no blank", "\v\nLOCUS a\nFEATURES\n", fasta},
      {"an indented first LOCUS", "  LOCUS a\nFEATURES\n", fasta},
      {"a release header", releaseHeader + "LOCUS       a 10 bp\nDEFINITION x.\nORIGIN\n", genBank},
      {"an EMBL release header", "EMBL release\n\nID   a; SV 1\nXX\nSQ   Sequence 4 BP;\n", embl},
      {"any first line before LOCUS and ORIGIN", "\v\nLOCUS a\nORIGIN\n", genBank},
      {"LOCUS without ORIGIN", "header\nLOCUS a\nFEATURES\n//\n", fasta},
      {"ORIGIN before LOCUS only", "header\nORIGIN\nLOCUS a\n", fasta},
      {"a later LOCUS needs its blank", "header\nLOCUS\ta\nORIGIN\n", fasta},
      {"ID without SQ", "header\nID   a\nSQ x\n", fasta},
      {"a FASTA record holding LOCUS and ORIGIN", ">x\nacgt\nLOCUS a\nORIGIN\n", fasta},
      {"a '>' line before LOCUS", "header\n>x\nLOCUS a\nORIGIN\n", fasta},
      {"a '>' line between LOCUS and ORIGIN", "header\nLOCUS a\n>x\nORIGIN\n", genBank},
      {"a '>' line between ID and SQ", "header\nID   a\n>x\nSQ   \n", embl},
      {"LOCUS before a '>' line, ID after it", "h\nLOCUS a\n>x\nID   b\nSQ   \n", fasta},
      {"a '>' after blanks begins no line with '>'", "header\n >x\nLOCUS a\nORIGIN\n", genBank},
      {"EMBL met first", "header\nID   a\nLOCUS b\nSQ   \nORIGIN\n", embl},
      {"GenBank met first", "header\nLOCUS b\nID   a\nORIGIN\nSQ   \n", genBank},
      {"an EMBL first line before GenBank lines", "ID   a\nLOCUS b\nORIGIN\n", embl},
      {"a last ORIGIN without its line end", "header\nLOCUS a\nORIGIN", genBank},
      {"a last line cut short", "header\nLOCUS a\nORIGI", fasta},
      {"bases without a header", "acgtacgt\nacgt\n", fasta},
      {"lower case keywords", "locus a\norigin\n", fasta},
  };
  for (const Case& c : cases) {
    // The max keeps the step above 0 for the empty text, whose size would otherwise make the
    // loop's step 0.
    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{2}, std::size_t{7},
                                        std::max<std::size_t>(c.text.size(), 1)}) {
      SCOPED_TRACE(std::string(c.name) + " in blocks of " + std::to_string(blockSize));
      // Each split gets a new detector, as it remembers the lines fed so far.
      FlatKindDetector detector;
      for (std::size_t at = 0; at < c.text.size(); at += blockSize) {
        // Feed may answer undecided for as long as it likes, but any other answer must already be
        // the final one.
        const FlatKindType told = detector.Feed(std::string_view(c.text).substr(at, blockSize));
        if (told != undecided) {
          EXPECT_STREQ(KindName(told), KindName(c.kind));
        }
      }
      // Finish has to settle what Feed left open: no case expects undecided, and texts without a
      // full keyword pair end as FASTA. It also completes a last line without a line end, as in
      // "ORIGIN" at the very end.
      EXPECT_STREQ(KindName(detector.Finish()), KindName(c.kind));
    }
  }
}

// A kind still undecided past longestHeldText is found by a look of its own, then the text is
// handed on by a second; a shorter one is held and handed on by its only look.
TEST(ForEachFastaBlock, TextTooLongToHoldIsLookedAtTwice) {
  // Past the bound by more than a block: the block that decides is handed on, never held.
  std::string lines;
  while (lines.size() <= longestHeldText + 2 * textBlockSize) lines += MixedBases(59) + "\n";
  // Keeps whole lines only. The last line end sought lies at longestHeldText - 100 or before, so
  // at most longestHeldText - 99 bytes stay. With the 26 bytes of the record the text is still 73
  // bytes or more below the bound.
  const std::string heldLines = lines.substr(0, lines.rfind('\n', longestHeldText - 100) + 1);
  const std::string record = "LOCUS a\nORIGIN\n 1 acgt\n//\n";
  struct Case {
    const char* name;
    std::string text;
    std::string fasta;
    int looks;
  };
  // In the third case LOCUS comes early, but the kind stays open until ORIGIN, so the text
  // outgrows the bound all the same. The last case finds its '>' line just as late, and its text
  // must come out unchanged.
  const Case cases[] = {
      {"bases without a header", lines, lines, 2},
      {"a long header before LOCUS", lines + record, ">a\n 1 acgt\n", 2},
      {"LOCUS before the long lines, ORIGIN after them", "h\nLOCUS a\n" + lines + "ORIGIN\n 1 gg\n",
       ">a\n 1 gg\n", 2},
      {"held whole", heldLines + record, ">a\n 1 acgt\n", 1},
      {"FASTA at a '>' line after them", lines + ">x\nac\n", lines + ">x\nac\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int looks = 0;
    std::string fasta;
    std::size_t largestBlock = 0;
    ForEachFastaBlock(
        [&](const TextBlockConsumer& consume) {
          // Each call of the source is one look at the text, so counting the calls tells whether
          // it was held or read again.
          ++looks;
          for (std::size_t at = 0; at < c.text.size(); at += textBlockSize) {
            consume(std::string_view(c.text).substr(at, textBlockSize));
          }
        },
        [&](std::string_view block) {
          fasta += block;
          largestBlock = std::max(largestBlock, block.size());
        });
    EXPECT_EQ(looks, c.looks);
    // EXPECT_TRUE with == keeps a failure from printing texts longer than the bound. Only the size
    // is shown.
    EXPECT_TRUE(fasta == c.fasta) << fasta.size() << " bytes";
    // Even text that was held back and then handed on must not arrive as a block above the bound.
    EXPECT_LE(largestBlock, longestHeldText);
  }
  // A file gives its text again for the second look.
  EXPECT_TRUE(TextOf(GenomeFile(Gzip(lines + record), "long.gb.gz")) == ">a\n 1 acgt\n");
}

// A compressed file's text is told by its decompressed head, whatever blocks the bytes come in.
TEST(DecompressBlocks, TellsTheCompressionAndTheKindOfTheText) {
  const std::string genBank = "\xef\xbb\xbfLOCUS a\nORIGIN\n 1 ac\n//\n";
  for (const CompressorType& format : compressors) {
    SCOPED_TRACE(format.name);
    const std::string packed = format.compress(genBank);
    // With one or three bytes at a time even the compression's signature is spread over several
    // blocks. The last size gives the file as a single block.
    for (const std::size_t blockSize : {std::size_t{1}, std::size_t{3}, packed.size()}) {
      SCOPED_TRACE(blockSize);
      std::vector<std::string> told;
      std::string text;
      DecompressBlocks(
          "genome.gb", BlocksOf(packed, blockSize),
          [&](const TextFormatType& toldFormat) {
            // The format must be known before the first unpacked byte arrives, just as PeekFormat
            // promises for plain text.
            EXPECT_EQ(text, "");
            told.push_back(Describe(toldFormat));
          },
          [&](std::string_view block) { text += block; });
      EXPECT_EQ(told, std::vector<std::string>{std::string(format.name) + " marked GenBank"});
      // The mark is told but left in the text. Dropping it is the work of ForEachFastaBlock, so
      // this text still begins with its three bytes.
      EXPECT_EQ(text, genBank);
    }
  }
}

// The tests build with every library; a build without one is checked by lacking_formats.sh.
TEST(ReadableFormatsLine, NamesEveryCompressionInItsOrder) {
  EXPECT_EQ(ReadableFormatsLine(), "Reads FASTA, GenBank and EMBL, plain, gzip, bzip2, xz, zstd");
}

TEST(ForEachTextBlock, CompressedFilesGiveTheirText) {
  const std::string text = ">chr1 packed\nACGTX\n>two\nggcc\n";
  const std::string big = ">big\n" + MixedBases(3'000'000) + "\n";
  for (const CompressorType& format : compressors) {
    SCOPED_TRACE(format.name);
    const auto pack = format.compress;
    struct Case {
      const char* name;
      std::string file;
      std::string text;
    };
    // The cut after nine bytes falls inside the header line, giving ">chr1 pac" and "ked". The
    // empty stream between them must add nothing and must not be taken for the end of the file.
    // The large cases need several rounds of reading and unpacking.
    const Case cases[] = {
        {"one stream", pack(text), text},
        {"streams cut within a line, an empty one among them",
         pack(text.substr(0, 9)) + pack("") + pack(text.substr(9)), text},
        {"larger than a block either way", pack(big), big},
        {"several large streams", pack(big) + pack(big), big + big},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(TextOf(GenomeFile(c.file)), c.text);
    }
  }
}

// Decoders hand their text on in blocks of 1 MiB: a text that fills its last block exactly
// (1 MiB, 2 MiB), or stops a byte short of it or past it, is whole in every format, also as
// the first of two streams.
TEST(ForEachTextBlock, TextsOfWholeBlocksAreWhole) {
  constexpr std::size_t block = std::size_t{1} << 20;
  for (const CompressorType& format : compressors) {
    SCOPED_TRACE(format.name);
    for (const std::size_t size : {block - 1, block, block + 1, 2 * block, 3 * block}) {
      SCOPED_TRACE(size);
      // The text is cut to size after the header is put in front, so its three bytes count and the
      // total is exact. With size bases after the header the last block would be three bytes over.
      const std::string text = (">x\n" + MixedBases(size)).substr(0, size);
      EXPECT_EQ(TextOf(GenomeFile(format.compress(text))), text);
      // The first text has no line end, so ">y" must follow its last base directly. This shows
      // that the join adds and loses nothing where a full block meets a new stream.
      EXPECT_EQ(TextOf(GenomeFile(format.compress(text) + format.compress(">y\nacgt\n"))),
                text + ">y\nacgt\n");
    }
  }
}

TEST(ForEachTextBlock, XzPaddingAndZstdSkippableFramesAreNoText) {
  const std::string text = ">x\nacgt\n";
  // Four bytes of magic, a little-endian length of 3 in four bytes, and the three bytes "abc" make
  // 11. The length is given because the string would otherwise stop at the first zero byte.
  const std::string skippable = std::string("\x50\x2a\x4d\x18\x03\0\0\0abc", 11);
  struct Case {
    const char* name;
    std::string file;
    std::string text;
  };
  // The padding is 8 and 4 zero bytes, both multiples of four as xz requires. In the second and
  // fourth case reading must go on behind the part that is no text.
  const Case cases[] = {
      {"xz padding after the last stream", Xz(text) + std::string(8, '\0'), text},
      {"xz padding between streams", Xz(text) + std::string(4, '\0') + Xz(text), text + text},
      {"zstd skippable frame after a frame", Zstd(text) + skippable, text},
      {"zstd skippable frame between frames", Zstd(text) + skippable + Zstd(text), text + text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextOf(GenomeFile(c.file)), c.text);
  }
}

TEST(CheckSeqLen, DamagedCompressedFilesEndTheRun) {
  for (const CompressorType& format : compressors) {
    SCOPED_TRACE(format.name);
    const std::string stream = format.compress(">chr1\n" + MixedBases(2000) + "\n");
    std::string flipped = stream;
    // The exclusive or with 0x55 changes four bits of the middle byte, so that byte is sure to
    // differ from the original.
    flipped[stream.size() / 2] = static_cast<char>(flipped[stream.size() / 2] ^ 0x55);
    struct Case {
      const char* name;
      std::string file;
    };
    // A complete stream at the start does not excuse what follows it: junk, a cut stream and a
    // stream of another format all end the run. The single zero is an error for xz too, as its
    // padding comes in fours. The last case picks gzip after zstd and zstd after the others, so
    // that the two formats always differ.
    const Case cases[] = {
        {"truncated", stream.substr(0, stream.size() - 3)},
        {"cut after the signature", stream.substr(0, 12)},
        {"damaged", flipped},
        {"junk after a stream", stream + "acgt"},
        {"a zero after a stream", stream + std::string(1, '\0')},
        {"a truncated second stream", stream + stream.substr(0, 20)},
        {"a stream of the other format after it",
         stream + (std::string_view(format.name) == "zstd" ? Gzip("acgt") : Zstd("acgt"))},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string path = GenomeFile(c.file);
      CoutCapture capture;
      try {
        CheckSeqLen(path, genomeFileMode);
        // Reached only when nothing was thrown. Without it a damaged file that is accepted would
        // pass the test.
        ADD_FAILURE() << "no error";
      } catch (const FatalError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "\nERROR!!! The file '" + path + "' is not a valid " + format.name + " file.");
      }
      // The message travels in the exception, so nothing may have been printed by the time it is
      // caught.
      EXPECT_EQ(capture.Text(), "");
    }
  }
  // Padding that is not whole 4-byte words, and a skippable frame cut short.
  for (const std::string& file :
       {Xz("acgt") + std::string(3, '\0'), Zstd("acgt") + std::string("\x50\x2a\x4d\x18\x09", 5)}) {
    EXPECT_THROW(CheckSeqLen(GenomeFile(file), genomeFileMode), FatalError);
  }
}

TEST(ForEachTextBlock, TextsThatOnlyLookCompressedArePlain) {
  // The blank before "acgt" also ends the hex escape: without it the 'a' and 'c' would be read as
  // further hex digits of the last byte.
  const std::string cases[] = {
      "BZh0\x31\x41\x59\x26\x53\x59 acgt",  // no block size digit
      "BZh9 acgt",                          // no block magic
      std::string("\xfd\x37\x7a\x58\x5a acgt"),
      std::string("\x28\xb5\x2f acgt"),
      std::string("\x50\x2a\x4d\x18 acgt"),  // a skippable frame's magic begins no zstd text
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    // The text must come back unchanged and without an error, since an incomplete signature is no
    // damaged compressed file.
    EXPECT_EQ(TextOf(GenomeFile(text)), text);
  }
}

TEST(ForEachFastaBlock, ByteOrderMarkAtTheVeryStartIsDropped) {
  const std::string bom = "\xef\xbb\xbf";
  struct Case {
    const char* name;
    std::string text;
    std::string fasta;
  };
  // Only a complete mark at byte 0 is dropped, and only once. The halved mark is joined to a
  // std::string because "acgt" in the same literal would be read as more hex digits.
  const Case cases[] = {
      {"before a header", bom + ">x\nacgt\n", ">x\nacgt\n"},
      {"before bases", bom + "acgt", "acgt"},
      {"alone", bom, ""},
      {"before GenBank", bom + "LOCUS x\nORIGIN\n 1 ac\n//\n", ">x\n 1 ac\n"},
      {"twice: only the first", bom + bom + "acgt", bom + "acgt"},
      {"not at the start", "ac" + bom + "gt", "ac" + bom + "gt"},
      {"part of one", "\xef\xbb" + std::string("acgt"), "\xef\xbb" + std::string("acgt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFasta(c.text, c.fasta);
  }
  // Compressed, the mark belongs to the decompressed text.
  for (const CompressorType& format : compressors) {
    SCOPED_TRACE(format.name);
    // The packed file begins with the compression's signature, so the mark can be seen only after
    // unpacking.
    EXPECT_EQ(TextOf(GenomeFile(format.compress(bom + ">x\nacgt\n"))), ">x\nacgt\n");
  }
}

TEST(ForEachFastaBlock, GenBankRecordIdentifiers) {
  struct Case {
    const char* name;
    std::string header;
    std::string identifier;
  };
  // The name is the first word after VERSION, else after ACCESSION, else after LOCUS, whatever the
  // order of the lines. A keyword without a word is passed over, so the empty VERSION line leaves
  // "acc". Keywords count only at the start of a line, and if none gives a name the FASTA header
  // is a bare '>'.
  const Case cases[] = {
      {"VERSION first",
       "LOCUS       NC_001416  48502 bp  DNA  linear  PHG 02-MAY-2023\n"
       "ACCESSION   NC_001416 J02459\nVERSION     NC_001416.1  GI:9626243\n",
       "NC_001416.1"},
      {"VERSION before ACCESSION", "LOCUS a\nVERSION v.2\nACCESSION acc\n", "v.2"},
      {"ACCESSION without VERSION", "LOCUS a\nACCESSION   acc1 acc2\n", "acc1"},
      {"an empty VERSION line", "LOCUS a\nACCESSION acc\nVERSION\n", "acc"},
      {"LOCUS name alone", "LOCUS       short 10 bp\n", "short"},
      {"the first VERSION line", "LOCUS a\nVERSION one\nVERSION two\n", "one"},
      {"a tab separates words", "LOCUS\tname\tx\n", "name"},
      {"nothing names it", "LOCUS\n", ""},
      {"CR LF", "LOCUS a\r\nVERSION v.1\r\n", "v.1"},
      {"indented words are no keywords", "LOCUS a\n  VERSION v\nDEFINITION VERSION w\n", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sequence line passes through with its number and blanks. Dropping them is left to the
    // code that reads the FASTA text.
    ExpectFasta(c.header + "ORIGIN\n        1 acgtacgtac gt\n//\n",
                ">" + c.identifier + "\n        1 acgtacgtac gt\n");
  }
}

TEST(ForEachFastaBlock, EmblRecordIdentifiers) {
  struct Case {
    const char* name;
    std::string idLine;
    std::string identifier;
  };
  // The name ends at a blank or ';'. A version is added after a dot only if SV is a word of its
  // own with a number behind it: "SV   12 ;" gives "X1.12", while "SV ;" and "SV2;" leave "X1".
  const Case cases[] = {
      {"with SV", "ID   X56734; SV 1; linear; mRNA; STD; PLN; 1859 BP.", "X56734.1"},
      {"without SV", "ID   AB000263 standard; RNA; PRI; 368 BP.", "AB000263"},
      {"SV with more blanks", "ID   X1;  SV   12 ; linear", "X1.12"},
      {"SV without a number", "ID   X1; SV ; linear", "X1"},
      {"SV without a blank", "ID   X1; SV2; linear", "X1"},
      {"no ';' at all", "ID   plain", "plain"},
      {"CR LF", "ID   X2; SV 3\r", "X2.3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count at the end of the sequence line stays in the FASTA text, just like the number at
    // the start of a GenBank line.
    ExpectFasta(
        c.idLine + "\nXX\nDE   test\nSQ   Sequence 10 BP;\n     acgtacgtac         10\n//\n",
        ">" + c.identifier + "\n     acgtacgtac         10\n");
  }
}

TEST(ForEachFastaBlock, RecordsAndTheirSequenceLines) {
  // No "//" is included, so each case can end the record properly, cut it by the next one, or let
  // the text run out.
  const std::string origin = "ORIGIN\n        1 acgt\n";
  struct Case {
    const char* name;
    std::string text;
    std::string fasta;
  };
  // A record's header is written only once its sequence shows a letter, so a record without one
  // leaves no trace. Text from "//" to the next record start is dropped. Record starts are those
  // of the text's own kind, which is why LOCUS inside an EMBL sequence is an ordinary line. Text
  // judged to be FASTA passes unchanged, even with ORIGIN lines in it.
  const Case cases[] = {
      {"several records", "LOCUS a\n" + origin + "//\nLOCUS b\nORIGIN\n 1 gg\n 3 cc\n//\n",
       ">a\n        1 acgt\n>b\n 1 gg\n 3 cc\n"},
      {"text outside records", "LOCUS a\n" + origin + "//\njunk acgt\n\nLOCUS b\n" + origin,
       ">a\n        1 acgt\n>b\n        1 acgt\n"},
      {"no sequence section", "LOCUS a\nFEATURES\n     CDS 1..3\n//\nLOCUS b\n" + origin,
       ">b\n        1 acgt\n"},
      {"sequence lines without a letter", "LOCUS a\nORIGIN\n        1\n \n//\nLOCUS b\n" + origin,
       ">b\n        1 acgt\n"},
      {"letterless lines before the first letter", "LOCUS a\nORIGIN\n  1\n\n  2 ac\n",
       ">a\n  1\n  2 ac\n"},
      {"cut by the next LOCUS", "LOCUS a\n" + origin + "LOCUS b\n" + origin,
       ">a\n        1 acgt\n>b\n        1 acgt\n"},
      {"cut by the end, no last line end", "LOCUS a\nORIGIN\n 1 acgt", ">a\n 1 acgt"},
      {"CR LF", "LOCUS a\r\nORIGIN\r\n 1 acgt\r\n//\r\n", ">a\n 1 acgt\r\n"},
      {"the ORIGIN line's own text is no sequence", "LOCUS a\nORIGIN   acgt\n 1 tt\n//\n",
       ">a\n 1 tt\n"},
      {"header text after // is outside", "LOCUS a\n" + origin + "//\nORIGIN\n 1 gg\n",
       ">a\n        1 acgt\n"},
      {"an EMBL text", "ID   a;\nSQ\n  ac\n//\nID   b; SV 2\nFT   x\nSQ\n  gt\nID   c\nSQ\n  tt",
       ">a\n  ac\n>b.2\n  gt\n>c\n  tt"},
      {"EMBL ID lines need three blanks", "ID   a;\nSQ\n  ac\nID b\n  gt\n//\n",
       ">a\n  ac\nID b\n  gt\n"},
      {"LOCUS starts no EMBL record", "ID   a;\nSQ\n  ac\nLOCUS b\n  gt\n",
       ">a\n  ac\nLOCUS b\n  gt\n"},
      {"blank lines before LOCUS", "\n\t \r\n\nLOCUS a\nORIGIN\n 1 ac\n", ">a\n 1 ac\n"},
      {"blank lines before ID", "\n  \nID   a;\nSQ\n  ac\n//\n", ">a\n  ac\n"},
      {"a release header", releaseHeader + "LOCUS a\nORIGIN\n 1 ac\n//\nLOCUS b\n" + origin,
       ">a\n 1 ac\n>b\n        1 acgt\n"},
      {"an EMBL release header", "EMBL\n\nID   a; SV 4\nSQ   x\n ac\n//\n", ">a.4\n ac\n"},
      {"an indented first LOCUS: FASTA", " LOCUS a\nORIGIN\n 1 ac\n", " LOCUS a\nORIGIN\n 1 ac\n"},
      {"a FASTA record holding LOCUS", ">x\nac\nLOCUS a\nORIGIN\n 1 ac\n",
       ">x\nac\nLOCUS a\nORIGIN\n 1 ac\n"},
      {"a '>' line before LOCUS: FASTA", "ac\n>x\nLOCUS a\nORIGIN\n 1 gg\n",
       "ac\n>x\nLOCUS a\nORIGIN\n 1 gg\n"},
      {"bases without a header", "acgt\nLOCUS a\n", "acgt\nLOCUS a\n"},
      {"lower case locus: FASTA", "locus a\n", "locus a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectFasta(c.text, c.fasta);
  }
}

// Everything a caller can observe from one reading. An empty fatal means that no FatalError came.
struct ReadResultType {
  std::uint32_t count = 0;
  std::string sequence;
  std::vector<RecordType> records;
  std::string printed;
  std::string fatal;
};

// Runs both passes as they depend on each other: CheckSeqLen gives the count, the sequence is
// sized by it, and ReadSeq fills it. An error is kept as text and not rethrown, so that failing
// inputs can be compared too.
ReadResultType ReadBoth(const std::string& path) {
  ReadResultType result;
  CoutCapture capture;
  try {
    result.count = CheckSeqLen(path, genomeFileMode);
    result.sequence.assign(result.count, '\0');
    ReadSeq(path, result.sequence, &result.records, genomeFileMode);
  } catch (const FatalError& e) {
    result.fatal = e.what();
  }
  result.printed = capture.Text();
  return result;
}

TEST(ReadSeq, GenBankAndEmblReadAsTheirFasta) {
  struct Case {
    const char* name;
    std::string flat;
    std::string fasta;
  };
  // Each pair gives a flat file and the FASTA file it must read like. The case with no letter at
  // all is paired with an empty file, so the two must agree in their outcome, error included.
  const Case cases[] = {
      {"GenBank records with digits, blanks and other letters",
       "LOCUS       one 12 bp\nVERSION     one.1\nORIGIN\n        1 acgtxacgta cg\n//\n"
       "LOCUS       two\nORIGIN\n        1 GGGCCCAAAT\n       11 N\n//\n",
       ">one.1\nacgtxacgtacg\n>two\nGGGCCCAAATN\n"},
      {"EMBL, CR LF", "ID   e1; SV 1\r\nSQ\r\n     acgtac    6\r\n//\r\nID   e2;\r\nSQ\r\n tt\r\n",
       ">e1.1\nacgtac\n>e2\ntt\n"},
      {"a record without a name is named after the file",
       "LOCUS\nORIGIN\n 1 ac\nLOCUS b\nORIGIN\n gg\n", ">\nac\n>b\ngg\n"},
      {"two records of one name", "LOCUS a\nORIGIN\n ac\nLOCUS a\nORIGIN\n gg\n",
       ">a\nac\n>a\ngg\n"},
      // Letterless lines are held back in short: a '>' line among them still begins a record.
      {"letterless lines before the first letter",
       "LOCUS a\nORIGIN\n  1" + std::string(1000, '-') + "\n >9\n 2\n 3\n\n acgt\n//\n",
       ">a\n  1" + std::string(1000, '-') + "\n >9\n 2\n 3\n\n acgt\n"},
      {"a '>' line right after the header", "LOCUS a\nORIGIN\n>7\n  1\n>8\n gg\n",
       ">a\n>7\n  1\n>8\n gg\n"},
      {"nothing but records without a letter", "LOCUS a\nORIGIN\n 1\n//\n", ""},
      {"GenBank after a release header", releaseHeader + "LOCUS a\nORIGIN\n 1 acgu\n//\n",
       ">a\nacgu\n"},
      {"EMBL after blank lines", "\n\t\r\n\nID   e1;\nSQ   x\n ac\n//\n", ">e1\nac\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The FASTA text gets the same file name as the flat one, since the name can appear in record
    // names and messages. The .gb suffix does not make it GenBank.
    const ReadResultType expected = ReadBoth(GenomeFile(c.fasta, "genome.gb"));
    for (const CompressorType& format : compressors) {
      SCOPED_TRACE(format.name);
      // Reads the flat text both plain and compressed, so the compression must leave no mark on
      // sequence, records or output.
      for (const std::string& file : {c.flat, format.compress(c.flat)}) {
        const ReadResultType result = ReadBoth(GenomeFile(file, "genome.gb"));
        EXPECT_EQ(result.fatal, expected.fatal);
        EXPECT_EQ(result.count, expected.count);
        EXPECT_EQ(result.sequence, expected.sequence);
        EXPECT_EQ(result.records, expected.records);
        EXPECT_EQ(result.printed, expected.printed);
      }
    }
  }
  // Equal results could share a wrong name, so this case is checked against fixed values. The
  // index picks the record without a name, which becomes "genome_1" after genome.gb. "ac" takes
  // two bases from 0, and "gg" two from 2.
  const ReadResultType named = ReadBoth(GenomeFile(cases[2].flat, "genome.gb"));
  EXPECT_EQ(named.records, (std::vector<RecordType>{{"genome_1", 0, 2}, {"b", 2, 2}}));
}

TEST(ReadSeq, LargeCompressedGenBankReadsAsItsFasta) {
  const std::string bases = MixedBases(2'500'000);
  std::string flat = "LOCUS       big\nORIGIN\n";
  std::string fasta = ">big\n";
  for (std::size_t at = 0; at < bases.size(); at += 60) {
    std::string line = std::to_string(at + 1);
    // The positions go up to seven digits for 2,500,000 bases, so the subtraction from 9 cannot
    // wrap below zero.
    line = std::string(9 - line.size(), ' ') + line;
    for (std::size_t group = at; group < std::min(at + 60, bases.size()); group += 10) {
      line += " " + bases.substr(group, 10);
    }
    flat += line + "\n";
    // The FASTA text gets the very same numbered lines, so the two files differ only in the
    // record's frame.
    fasta += line + "\n";
  }
  flat += "//\n";
  const ReadResultType expected = ReadBoth(GenomeFile(fasta));
  // Ties the expected reading to the bases themselves: digits and blanks must be gone before it
  // can serve as the measure for the GenBank file.
  EXPECT_EQ(expected.sequence, bases);
  const ReadResultType result = ReadBoth(GenomeFile(Zstd(flat), "big.gb.zst"));
  // An error would leave the sequence incomplete, and this check shows its message first.
  EXPECT_EQ(result.fatal, "");
  EXPECT_EQ(result.sequence, bases);
  EXPECT_EQ(result.records, expected.records);
}

}  // namespace
}  // namespace halvex
