#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sequence/records.h"

namespace halvex {

// How a failed expectation shows a record.
inline void PrintTo(const RecordType& record, std::ostream* out) {
  *out << "{" << record.identifier << ", " << record.firstBase << ", " << record.length << "}";
}

}  // namespace halvex

namespace halvex::testing_support {

// The text as one gzip member.
inline std::string Gzip(std::string_view text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string compressed(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  compressed.resize(stream.total_out);
  deflateEnd(&stream);
  return compressed;
}

// Swaps std::cout's buffer for its scope, so printed lines can be compared.
class CoutCapture {
 public:
  CoutCapture() : old_(std::cout.rdbuf(captured_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(old_); }
  CoutCapture(const CoutCapture&) = delete;
  CoutCapture& operator=(const CoutCapture&) = delete;
  std::string Text() const { return captured_.str(); }

 private:
  std::ostringstream captured_;
  std::streambuf* old_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The bases of a FASTA file in lower case, every record joined.
inline std::string ReadGenomeBases(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line, bases;
  while (std::getline(in, line)) {
    if (line.starts_with('>')) continue;
    for (char c : line) {
      if (std::isalpha(static_cast<unsigned char>(c))) {
        bases += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
    }
  }
  return bases;
}

// The feature lines of a GFF3 text: every line that is neither empty nor a comment.
inline std::vector<std::string> FeatureLines(const std::string& gff3) {
  std::vector<std::string> lines;
  std::istringstream in(gff3);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// For plain a, c, g, t text.
inline std::string ReverseComplement(std::string_view bases) {
  std::string crick(bases.rbegin(), bases.rend());
  for (char& c : crick) {
    c = c == 'a' ? 't' : c == 't' ? 'a' : c == 'g' ? 'c' : c == 'c' ? 'g' : 'n';
  }
  return crick;
}

// Bases without a pattern or long runs, so that a misplaced slice shows and the text does not
// compress to nothing.
inline std::string MixedBases(std::size_t length) {
  std::string bases(length, 'a');
  std::uint32_t state = 12345;
  for (char& base : bases) {
    state = state * 1103515245u + 12345u;
    base = "acgt"[(state >> 16) & 3];
  }
  return bases;
}

// The lines before the first LOCUS of an NCBI release-division file.
inline const std::string releaseHeader =
    "GBPHG1.SEQ           Genetic Sequence Data Bank\n"
    "                            December 15 2023\n"
    "\n"
    "                NCBI-GenBank Flat File Release 259.0\n"
    "\n"
    "                         Phage Sequences\n"
    "\n"
    "    2651 loci,   132585347 bases, from     2651 reported sequences\n"
    "\n"
    "\n";

// A fresh, empty directory under the test temp dir, named after the running test.
inline std::filesystem::path FreshDirectory(std::string_view tag = "") {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name() + std::string(tag);
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  // One folder for each checkout, so that test runs of two clones on one machine never meet.
  static const std::string checkout = [] {
    std::ostringstream hex;
    hex << std::hex << (std::hash<std::string_view>{}(TEST_DATA_DIR)&0xFFFFFF);
    return "halvex-" + hex.str();
  }();
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / checkout / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

struct RunResultType {
  int exitStatus = -1;  // WEXITSTATUS: 255 for a failed run
  std::string out;
  std::string err;
};

inline std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs binary in dir with the arguments, under the program name "halvex" (so that printed
// usage texts hold no machine path); stdinRedirect is shell text such as "< genome.fna".
inline RunResultType RunIn(const std::filesystem::path& dir, const std::string& binary,
                           const std::vector<std::string>& args,
                           const std::string& stdinRedirect = "< /dev/null") {
  std::string command =
      "cd " + ShellQuote(dir.string()) + " && exec -a halvex " + ShellQuote(binary);
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  command += " " + stdinRedirect + " > .stdout 2> .stderr";
  const int status = std::system(("bash -c " + ShellQuote(command)).c_str());
  RunResultType result;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(dir / ".stdout");
  result.err = ReadFile(dir / ".stderr");
  std::filesystem::remove(dir / ".stdout");
  std::filesystem::remove(dir / ".stderr");
  return result;
}

inline RunResultType RunHalvex(const std::filesystem::path& dir,
                               const std::vector<std::string>& args,
                               const std::string& stdinRedirect = "< /dev/null") {
  return RunIn(dir, HALVEX_BINARY, args, stdinRedirect);
}

// Every file of dir (relative name -> content), for comparing what a run left behind.
inline std::vector<std::pair<std::string, std::string>> DirectoryFiles(
    const std::filesystem::path& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) {
      files.emplace_back(std::filesystem::relative(entry.path(), dir).string(),
                         ReadFile(entry.path()));
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace halvex::testing_support
