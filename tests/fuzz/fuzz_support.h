#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace halvex::fuzz_support {

// A broken invariant is a finding: the abort makes libFuzzer keep the input that caused it.
inline void Require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "halvex fuzz: invariant broken: %s\n", invariant);
  std::abort();
}

// Takes every byte and keeps none.
class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

// The console report costs more than a small run and nobody reads it; libFuzzer's own report
// goes to standard error and is kept.
inline void SilenceConsole() {
  static DiscardBuffer discard;
  std::cout.rdbuf(&discard);
}

// A fresh directory of this process's own, removed when the process ends normally: the workers
// of a parallel run must not share their files.
inline const std::filesystem::path& ScratchDirectory() {
  struct Owned {
    std::filesystem::path path;
    Owned() {
      std::string pattern =
          (std::filesystem::temp_directory_path() / "halvex-fuzz-XXXXXX").string();
      Require(mkdtemp(pattern.data()) != nullptr, "a scratch directory can be made");
      path = pattern;
    }
    ~Owned() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Owned owned;
  return owned.path;
}

// Regular files only: a pipe's text would be kept by path for the rest of the process.
inline void WriteBytes(const std::filesystem::path& path, const unsigned char* data,
                       std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  Require(static_cast<bool>(out), "the input file can be written");
}

}  // namespace halvex::fuzz_support
