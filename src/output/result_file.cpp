#include "output/result_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include "base/console.h"
#include "base/fatal.h"
#include "output/temporary_files.h"

namespace halvex {

namespace {

constexpr std::size_t lineWidth = 70;

FatalError CantCreate(std::string_view path) {
  return FatalError("\nERROR!!! Can't create the result file '" + std::string(path) + "'.");
}

FatalError CantWrite(std::string_view path) {
  return FatalError("\nERROR!!! Can't write the result file '" + std::string(path) + "'.");
}

// The permission bits a new file gets from the process's umask.
mode_t NewFileMode() {
  static const mode_t mask = [] {
    const mode_t current = umask(0);
    umask(current);
    return current;
  }();
  return static_cast<mode_t>(0666 & ~mask);
}

// Makes a fresh hidden file "." + name + a unique suffix beside path, with the given
// permissions, into temporary; the name is cut where the whole would pass the file system's
// limit for a name. The signal handlers know the file before it exists (slot). False when the
// folder takes none, errno telling why.
bool MakeTemporaryBeside(const std::string& path, mode_t mode, std::string& temporary, int& slot) {
  const std::filesystem::path target(path);
  const std::filesystem::path folder = target.parent_path();
  constexpr std::string_view suffix = ".XXXXXX";
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const std::size_t longest = limit > 0 ? static_cast<std::size_t>(limit) : 255;
  std::string hidden = ".";
  hidden += target.filename().string();
  if (hidden.size() + suffix.size() > longest) hidden.resize(longest - suffix.size());
  hidden += suffix;
  temporary = (folder / hidden).string();
  slot = RegisterTemporary(temporary.c_str());
  const int descriptor = mkstemp(temporary.data());
  const bool made = descriptor >= 0;
  const bool ready = made && fchmod(descriptor, mode) == 0;
  const int why = errno;
  if (made) close(descriptor);
  if (!ready) {
    if (made) unlink(temporary.c_str());
    UnregisterTemporary(slot);
    slot = noTemporarySlot;
    temporary.clear();
  }
  errno = why;
  return ready;
}

bool UnderSystemFolder(const std::filesystem::path& path) {
  const std::string normal = path.lexically_normal().string();
  return normal == "/dev" || normal == "/proc" || normal.starts_with("/dev/") ||
         normal.starts_with("/proc/");
}

// True when path, or a link on the way (its folder's or its own, followed link by link), leads
// into /dev or /proc: such a path names the system's own files (/dev/stdout, /proc/self/fd/1),
// which a rename would replace for every later program.
bool LeadsIntoSystemFolders(const std::string& path) {
  std::error_code error;
  std::filesystem::path at = std::filesystem::absolute(path, error);
  if (error) return false;
  // Bounded like the system's own resolution, so that a loop of links ends.
  for (int step = 0; step < 40; ++step) {
    if (UnderSystemFolder(at)) return true;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(at.parent_path(), error);
    if (!error && UnderSystemFolder(folder)) return true;
    if (!std::filesystem::is_symlink(at, error)) return false;
    const std::filesystem::path target = std::filesystem::read_symlink(at, error);
    if (error) return false;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return false;
}

}  // namespace

ResultFileType::ResultFileType(std::string_view path)
    : path_(path), slot_(noTemporarySlot), stream_(&out_) {
  if (path_ == "-") {
    stream_ = &std::cout;
    return;
  }
  struct stat status {};
  mode_t mode = NewFileMode();
  bool replaceable = false;
  if (LeadsIntoSystemFolders(path_)) {
    // Written through as given, never replaced.
  } else if (stat(path_.c_str(), &status) == 0) {
    if (S_ISREG(status.st_mode)) {
      // Renaming over a file needs no right to write it; the user's protection must hold anyway.
      if (access(path_.c_str(), W_OK) != 0) throw CantCreate(path_);
      mode = status.st_mode & 07777;
      replaceable = true;
    }
  } else {
    replaceable = errno == ENOENT;
  }
  // Only a folder this process may not write (or a read-only file system) is written
  // directly, and a folder that is not there fails below as a file that can't be created; any
  // other failure to make the temporary (no space, no free inode) would leave a partial result
  // where an earlier one was.
  if (replaceable && !MakeTemporaryBeside(path_, mode, temporary_, slot_) && errno != EACCES &&
      errno != EPERM && errno != EROFS && errno != ENOENT && errno != ENOTDIR) {
    throw CantWrite(path_);
  }
  out_.open(temporary_.empty() ? path_ : temporary_, std::ios::binary | std::ios::trunc);
  if (!out_.is_open()) {
    RemoveTemporary();
    throw CantCreate(path_);
  }
}

ResultFileType::~ResultFileType() { RemoveTemporary(); }

void ResultFileType::Close() {
  if (stream_ == &std::cout) {
    if (!std::cout.flush()) throw CantWrite(path_);
    return;
  }
  out_.close();
  if (!out_) {
    RemoveTemporary();
    throw CantWrite(path_);
  }
  if (temporary_.empty()) return;
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    RemoveTemporary();
    throw CantWrite(path_);
  }
  UnregisterTemporary(slot_);
  slot_ = noTemporarySlot;
  temporary_.clear();
}

void ResultFileType::RemoveTemporary() {
  if (temporary_.empty()) return;
  if (out_.is_open()) out_.close();
  unlink(temporary_.c_str());
  UnregisterTemporary(slot_);
  slot_ = noTemporarySlot;
  temporary_.clear();
}

std::string ClashingResultPath(std::span<const std::string_view> inputs,
                               std::span<const std::string_view> results) {
  struct SeenType {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::filesystem::path normalised;
  };
  const auto identify = [](std::string_view path, SeenType& seen) {
    struct stat status {};
    if (stat(std::string(path).c_str(), &status) == 0) {
      if (!S_ISREG(status.st_mode)) return false;  // devices, FIFOs and folders clash with nothing
      seen = {.exists = true, .device = status.st_dev, .inode = status.st_ino, .normalised = {}};
      return true;
    }
    // The folder it would be made in, through its links; the rest as written.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error) return false;
    seen = {.normalised = resolved.lexically_normal()};
    return true;
  };
  const auto same = [](const SeenType& a, const SeenType& b) {
    if (a.exists != b.exists) return false;
    if (a.exists) return a.device == b.device && a.inode == b.inode;
    return a.normalised == b.normalised;
  };
  std::vector<SeenType> seen;
  for (const std::string_view input : inputs) {
    SeenType file;
    if (input != "-" && identify(input, file) && file.exists) seen.push_back(file);
  }
  for (const std::string_view result : results) {
    SeenType file;
    if (result == "-" || !identify(result, file)) continue;
    for (const SeenType& earlier : seen) {
      if (same(earlier, file)) return std::string(result);
    }
    seen.push_back(file);
  }
  return "";
}

void PrintSavedNotice(std::string_view title, std::string_view path) {
  PrintLine(title);
  PrintLine(std::setw(68), path);
}

void WriteResultLine(const ResultSinkType& sink, std::string_view line) {
  if (sink.file != nullptr) {
    *sink.file << line << '\n';
  } else {
    PrintLine(line);
  }
}

void WriteTitle(const ResultSinkType& sink, std::string_view title) {
  WriteResultLine(sink, "");
  WriteResultLine(sink, dashLine);
  WriteResultLine(sink, title);
  WriteResultLine(sink, "");
}

std::string GeneLocation(const GeneRowType& row, bool nameRecord) {
  const std::string location = nameRecord ? row.record->identifier + ":" : "";
  return location + std::to_string(row.start) + ".." + std::to_string(row.end);
}

std::string WrappedText(std::string_view text) {
  std::string wrapped;
  wrapped.reserve(text.size() + text.size() / lineWidth + 2);
  for (std::size_t from = 0; from < text.size(); from += lineWidth) {
    wrapped += text.substr(from, lineWidth);
    wrapped += '\n';
  }
  if (text.size() % lineWidth == 0) wrapped += '\n';
  return wrapped;
}

void WriteResultText(const ResultSinkType& sink, std::string_view text) {
  if (sink.file != nullptr) {
    *sink.file << text;
    return;
  }
  while (!text.empty()) {
    const std::size_t lineEnd = text.find('\n');
    PrintLine(text.substr(0, lineEnd));
    text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
  }
}

}  // namespace halvex
