// Whole runs that try to lose data: results aimed at inputs, links, read-only files and
// folders, full disks, killed and concurrent runs, consoles that stop reading, gaps of N and
// record names that look like comments. After each, every file is checked.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::DirectoryFiles;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::ReadGenomeBases;
using testing_support::RunHalvex;
using testing_support::ShellQuote;
using testing_support::WriteFile;

const fs::path dataDir = TEST_DATA_DIR;
const fs::path genomeDir = dataDir / "genomes";

// The whole console text of a refused run, with the path spelled as on the command line. It is
// compared for equality, so nothing, not even a banner, may be printed before the refusal.
std::string Clash(const std::string& path) {
  return "\nERROR!!! The result file '" + path +
         "' is also an input or another result of this run.\n";
}

// Hidden files a run may have left: the temporary files of its results.
std::vector<std::string> HiddenFiles(const fs::path& dir) {
  std::vector<std::string> hidden;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.')) hidden.push_back(name);
  }
  return hidden;
}

// Runs a command in bash, since one caller needs PIPESTATUS, which a plain sh may lack. The result
// is the exit status, or -1 when a signal ended the shell.
int Shell(const std::string& command) {
  const int status = std::system(("bash -c " + ShellQuote(command)).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The files of a complete run of the genome in a directory of its own.
std::map<std::string, std::string> CompleteRun(const fs::path& genome,
                                               const std::vector<std::string>& options) {
  const fs::path dir = FreshDirectory(".complete." + genome.filename().string());
  std::vector<std::string> args = {genome.string(), "genes.gff3"};
  args.insert(args.end(), options.begin(), options.end());
  EXPECT_EQ(RunHalvex(dir, args).exitStatus, 0);
  std::map<std::string, std::string> files;
  for (auto& [name, text] : DirectoryFiles(dir)) files[name] = text;
  return files;
}

TEST(SafeResults, AResultThatIsAnInputOrAnotherResultIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string clash;
  };
  // The comparison must be of files, not of spellings: ./, hard links and symbolic links all lead
  // to the genome. The last two rows name results that do not exist yet, so only their folders can
  // be resolved; lnk points to sub, so sub/o.gff3 and lnk/o.gff3 would be the same new file.
  const Case cases[] = {
      {"the genome by its path", {"g.fna", "g.fna"}, "g.fna"},
      {"the genome through ./", {"g.fna", "./g.fna"}, "./g.fna"},
      {"the genome by a hard link", {"g.fna", "hard.fna"}, "hard.fna"},
      {"the genome by a symbolic link", {"g.fna", "soft.fna"}, "soft.fna"},
      {"the seed", {"g.fna", "seed.fa", "-t", "seed.fa"}, "seed.fa"},
      {"the gene file as the GFF3", {"g.fna", "gene_na.txt", "-n"}, "gene_na.txt"},
      {"the protein file as the GFF3", {"g.fna", "protein_aa.txt", "-n", "-p"}, "protein_aa.txt"},
      {"a genome named like the gene file", {"gene_na.txt", "out.gff3", "-n"}, "gene_na.txt"},
      {"two new results through a linked folder",
       {"g.fna", "sub/o.gff3", "--faa", "lnk/o.gff3"},
       "lnk/o.gff3"},
      {"a new result beside a link up and back",
       {"g.fna", "sub/x.faa", "--ffn", "lnk/../sub/x.faa"},
       "lnk/../sub/x.faa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDirectory(std::string(".") + c.name);
    fs::copy_file(dataDir / "one_gene.fna", dir / "g.fna");
    // A copy of the genome, as one case reads it as input while -n makes gene_na.txt a result too.
    fs::copy_file(dataDir / "one_gene.fna", dir / "gene_na.txt");
    WriteFile(dir / "protein_aa.txt", "earlier proteins\n");
    WriteFile(dir / "seed.fa", ">seed\natgaaataa\n");
    fs::create_hard_link(dir / "g.fna", dir / "hard.fna");
    fs::create_symlink("g.fna", dir / "soft.fna");
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink("sub", dir / "lnk");
    const auto before = DirectoryFiles(dir);
    const auto result = RunHalvex(dir, c.args);
    EXPECT_EQ(result.exitStatus, 255);
    EXPECT_EQ(result.out, Clash(c.clash));
    // Nothing may have been written or added, and the link has to be a link still, since a copy in
    // its place would read the same.
    EXPECT_EQ(DirectoryFiles(dir), before);
    EXPECT_TRUE(fs::is_symlink(dir / "soft.fna"));
  }
}

TEST(SafeResults, ALinkedResultIsReplacedAndItsTargetKept) {
  const fs::path dir = FreshDirectory();
  fs::copy_file(dataDir / "one_gene.fna", dir / "g.fna");
  WriteFile(dir / "kept.txt", "not a result\n");
  fs::create_symlink("kept.txt", dir / "gene_na.txt");
  const auto result = RunHalvex(dir, {"g.fna", "genes.gff3", "-n"});
  EXPECT_EQ(result.exitStatus, 0);
  // The new file takes the link's place instead of being written through it, which would overwrite
  // kept.txt.
  EXPECT_EQ(ReadFile(dir / "kept.txt"), "not a result\n");
  EXPECT_FALSE(fs::is_symlink(dir / "gene_na.txt"));
  EXPECT_NE(ReadFile(dir / "gene_na.txt").find(">Potential gene 1:"), std::string::npos);
  EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>{});
}

// Root writes any file and folder: the permission cases run as nobody then.
testing_support::RunResultType RunAsUser(const fs::path& dir,
                                         const std::vector<std::string>& args) {
  if (getuid() != 0) return RunHalvex(dir, args);
  // The group and the supplementary groups are given up as well, or root's groups could still
  // grant the access that the case means to deny.
  std::vector<std::string> prefixed = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                       HALVEX_BINARY};
  prefixed.insert(prefixed.end(), args.begin(), args.end());
  return testing_support::RunIn(dir, "setpriv", prefixed);
}

TEST(SafeResults, ReadOnlyResultsAndFolders) {
  const fs::path dir = FreshDirectory();
  // The user that a root run switches to must be able to create files here, so that only
  // locked.gff3 itself stands in the way of the first run.
  fs::permissions(dir, fs::perms::all);
  fs::copy_file(dataDir / "one_gene.fna", dir / "g.fna");
  fs::permissions(dir / "g.fna", fs::perms::all);

  // An existing result the user may not write stays as it was.
  WriteFile(dir / "locked.gff3", "earlier\n");
  fs::permissions(dir / "locked.gff3",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // Replacing a file needs write permission on the folder, not on the file, so a rename would
  // succeed here. The run has to look at the file's own permissions to refuse.
  const auto locked = RunAsUser(dir, {"g.fna", "locked.gff3"});
  EXPECT_EQ(locked.exitStatus, 255);
  EXPECT_TRUE(locked.out.ends_with("\nERROR!!! Can't create the result file 'locked.gff3'.\n"))
      << locked.out;
  EXPECT_EQ(ReadFile(dir / "locked.gff3"), "earlier\n");

  // In a folder that takes no new file, a writable result is written in place.
  WriteFile(dir / "open.gff3", "earlier\n");
  fs::permissions(dir / "open.gff3", fs::perms::all);
  // Mode 755 bars the user nobody from making a temporary file, while open.gff3 itself stays
  // writable.
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  const auto inPlace = RunAsUser(dir, {"g.fna", "open.gff3"});
  fs::permissions(dir, fs::perms::all);
  EXPECT_EQ(inPlace.exitStatus, 0) << inPlace.out;
  EXPECT_EQ(ReadFile(dir / "open.gff3"),
            CompleteRun(dataDir / "one_gene.fna", {}).at("genes.gff3"));
  EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>{});
}

TEST(SafeResults, AFullFileSystemKeepsTheEarlierResult) {
  if (getuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path dir = FreshDirectory();
  const fs::path disk = dir / "disk";
  fs::create_directory(disk);
  // One small disk serves all cases and is unmounted after the loop. Inside the loop only EXPECT
  // is used, as a failed ASSERT would return and leave it mounted.
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "this machine mounts no tmpfs: " << std::strerror(errno);
  }
  const fs::path genome = genomeDir / "lambda.fna";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* failing;
    std::size_t freeBytes;  // left on the disk before the run
  };
  // The GFF3 of lambda takes one 4 kB page, its gene file twelve, its protein file five.
  const Case cases[] = {
      {"the GFF3", {}, "genes.gff3", 0},
      {"the gene file", {"-n"}, "gene_na.txt", 8192},
      {"the protein file", {"-p"}, "protein_aa.txt", 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the case before left, the filler above all, so the earlier results can be
    // written before the disk is filled again.
    for (const auto& entry : fs::directory_iterator(disk)) fs::remove_all(entry.path());
    for (const char* name : {"genes.gff3", "gene_na.txt", "protein_aa.txt"}) {
      WriteFile(disk / name, std::string("earlier ") + name + "\n");
    }
    // Fill the disk, then free what the case leaves.
    Shell("cd " + ShellQuote(disk.string()) + " && cat /dev/zero > filler 2> /dev/null");
    // Cutting 8192 bytes off the filler frees two 4 kB pages. The GFF3 with its one page then
    // fits, while the gene file's twelve or the protein file's five do not, so the failure hits
    // the second file and not the first.
    if (c.freeBytes > 0)
      fs::resize_file(disk / "filler", fs::file_size(disk / "filler") - c.freeBytes);
    // The console goes beside the disk: on it, it would find no room either.
    std::string command = "cd " + ShellQuote(disk.string()) + " && " + ShellQuote(HALVEX_BINARY) +
                          " " + ShellQuote(genome.string()) + " genes.gff3";
    for (const std::string& option : c.options) command += " " + option;
    EXPECT_EQ(Shell(command + " > ../console.txt"), 255);
    EXPECT_TRUE(ReadFile(dir / "console.txt")
                    .ends_with(std::string("\nERROR!!! Can't write the result file '") + c.failing +
                               "'.\n"))
        << ReadFile(dir / "console.txt");
    EXPECT_EQ(ReadFile(disk / c.failing), std::string("earlier ") + c.failing + "\n");
    EXPECT_EQ(HiddenFiles(disk), std::vector<std::string>{});
  }
  umount(disk.c_str());
}

TEST(SafeResults, AKilledRunLeavesNoPartialResult) {
  ASSERT_EQ(Shell("command -v strace > /dev/null"), 0) << "strace is missing";
  const fs::path genome = genomeDir / "mpox.fna";
  const std::map<std::string, std::string> complete = CompleteRun(genome, {"-n"});
  // The Nth write of the run, console lines included, gets the signal; later ones fall
  // inside the result files.
  for (const char* signal : {"SIGKILL", "SIGTERM"}) {
    // Each number picks another moment of the run for the signal. A number beyond the run's last
    // write sends none, and the finished files pass the check below as well.
    for (const int when : {5, 8, 9, 10, 11, 12, 14, 18, 25}) {
      SCOPED_TRACE(std::string(signal) + " at write " + std::to_string(when));
      const fs::path dir = FreshDirectory(std::string(".") + signal + std::to_string(when));
      WriteFile(dir / "genes.gff3", "earlier\n");
      WriteFile(dir / "gene_na.txt", "earlier\n");
      // strace counts the write calls and delivers the signal at the one given by when; its own
      // log goes to /dev/null. The command's status is not checked, as a killed run is what is
      // wanted.
      Shell("cd " + ShellQuote(dir.string()) +
            " && strace -qq -o /dev/null -e trace=write -e inject=write:signal=" + signal +
            ":when=" + std::to_string(when) + " " + ShellQuote(HALVEX_BINARY) + " " +
            ShellQuote(genome.string()) + " genes.gff3 -n > /dev/null 2>&1");
      for (const char* name : {"genes.gff3", "gene_na.txt"}) {
        const std::string text = ReadFile(dir / name);
        // Each file is judged alone: a signal between the two results may leave one new and the
        // other old, but neither may be partial.
        EXPECT_TRUE(text == "earlier\n" || text == complete.at(name)) << name;
      }
      // A killed process can't tidy up; a terminated one can.
      if (std::string(signal) == "SIGTERM") {
        EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>{});
      }
    }
  }
}

// The temporary file is made whatever the result's name, and only a folder this process may
// not write allows the direct write: no free inode, or no room on a disk where a name of 250
// bytes once went straight into its path, keeps the earlier result.
TEST(SafeResults, NoRoomForATemporaryKeepsTheEarlierResult) {
  if (getuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const fs::path dir = FreshDirectory();
  const fs::path disk = dir / "disk";
  // 245 + 5 bytes make a name of 250. File names usually end at 255 bytes, so a temporary name
  // made by adding more than 5 to it would not be valid.
  const std::string longName = std::string(245, 'g') + ".gff3";
  struct Case {
    const char* name;
    const char* options;  // of the tmpfs
    std::string result;
    bool fillInodes;
  };
  const Case cases[] = {
      {"no free inode", "size=1m,nr_inodes=8", "genes.gff3", true},
      {"a long name on a full disk", "size=64k", longName, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(disk);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, c.options) != 0) {
      GTEST_SKIP() << "this machine mounts no tmpfs: " << std::strerror(errno);
    }
    WriteFile(disk / c.result, "earlier\n");
    // Of the eight inodes the root folder and the earlier result already hold two, so twenty empty
    // files are more than enough to use up the rest. Bytes stay free, which leaves the inode as
    // the only shortage.
    if (c.fillInodes) {
      Shell("cd " + ShellQuote(disk.string()) +
            " && for i in $(seq 20); do : > f$i 2> /dev/null; done");
    } else {
      Shell("cd " + ShellQuote(disk.string()) + " && cat /dev/zero > filler 2> /dev/null");
    }
    const std::string command = "cd " + ShellQuote(disk.string()) + " && " +
                                ShellQuote(HALVEX_BINARY) + " " +
                                ShellQuote((genomeDir / "lambda.fna").string()) + " " +
                                ShellQuote(c.result) + " > ../console.txt";
    EXPECT_EQ(Shell(command), 255);
    EXPECT_TRUE(ReadFile(dir / "console.txt")
                    .ends_with("\nERROR!!! Can't write the result file '" + c.result + "'.\n"))
        << ReadFile(dir / "console.txt");
    EXPECT_EQ(ReadFile(disk / c.result), "earlier\n");
    EXPECT_EQ(HiddenFiles(disk), std::vector<std::string>{});
    umount(disk.c_str());
  }
}

// A run started to ignore SIGHUP (as under nohup) goes on when it comes; a SIGTERM at any file
// the run opens, the making of a temporary among them, leaves no temporary behind.
TEST(SafeResults, SignalsTheRunIgnoresAndSignalsAtEveryOpening) {
  ASSERT_EQ(Shell("command -v strace > /dev/null"), 0) << "strace is missing";
  const fs::path genome = dataDir / "one_gene.fna";
  const std::map<std::string, std::string> complete = CompleteRun(genome, {"-n"});
  const fs::path ignored = FreshDirectory(".ignored");
  // A signal ignored by the shell stays ignored in the programs it starts, so trap '' HUP reaches
  // halvex through strace. Leak detection is off because LeakSanitizer does not work under a
  // tracer and, in a build with AddressSanitizer, would spoil the exit status checked here.
  EXPECT_EQ(Shell("cd " + ShellQuote(ignored.string()) + " && trap '' HUP && " +
                  "ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=write " +
                  "-e inject=write:signal=SIGHUP:when=3 " + ShellQuote(HALVEX_BINARY) + " " +
                  ShellQuote(genome.string()) + " genes.gff3 -n > /dev/null 2>&1"),
            0);
  EXPECT_EQ(ReadFile(ignored / "genes.gff3"), complete.at("genes.gff3"));
  // The early openings are typically those of shared libraries, so the range has to reach past
  // them. A number higher than the run's count of openings lets it finish, which the check on the
  // text accepts.
  for (int when = 1; when <= 40; ++when) {
    SCOPED_TRACE("SIGTERM at opening " + std::to_string(when));
    const fs::path dir = FreshDirectory(".opening" + std::to_string(when));
    WriteFile(dir / "genes.gff3", "earlier\n");
    Shell("cd " + ShellQuote(dir.string()) +
          " && ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=openat " +
          "-e inject=openat:signal=SIGTERM:when=" + std::to_string(when) + " " +
          ShellQuote(HALVEX_BINARY) + " " + ShellQuote(genome.string()) +
          " genes.gff3 -n > /dev/null 2>&1");
    EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>{});
    const std::string text = ReadFile(dir / "genes.gff3");
    EXPECT_TRUE(text == "earlier\n" || text == complete.at("genes.gff3"));
  }
}

TEST(SafeResults, ConcurrentRunsInOneFolderEachWriteWholeFiles) {
  const fs::path first = genomeDir / "phiX174.fna";
  const fs::path second = genomeDir / "SVTS2.fna";
  const auto firstFiles = CompleteRun(first, {"-n", "-p"});
  const auto secondFiles = CompleteRun(second, {"-n", "-p"});
  const fs::path dir = FreshDirectory();
  const std::string binary = ShellQuote(HALVEX_BINARY);
  // Nothing fixes how the two runs overlap, so the pair is started twenty times to meet different
  // timings.
  for (int pair = 0; pair < 20; ++pair) {
    SCOPED_TRACE(pair);
    // The GFF3 files have names of their own, but both runs write gene_na.txt and protein_aa.txt.
    // The bare wait holds the shell until both have ended, so no file is read while it is still
    // being replaced.
    ASSERT_EQ(Shell("cd " + ShellQuote(dir.string()) + " && (" + binary + " " +
                    ShellQuote(first.string()) + " a.gff3 -n -p > /dev/null & " + binary + " " +
                    ShellQuote(second.string()) + " b.gff3 -n -p > /dev/null & wait)"),
              0);
    for (const char* name : {"gene_na.txt", "protein_aa.txt"}) {
      const std::string text = ReadFile(dir / name);
      // Either run may have come last, and the two files may come from different runs, as each is
      // checked alone.
      EXPECT_TRUE(text == firstFiles.at(name) || text == secondFiles.at(name)) << name;
    }
    EXPECT_EQ(ReadFile(dir / "a.gff3"), firstFiles.at("genes.gff3"));
    EXPECT_EQ(ReadFile(dir / "b.gff3"), secondFiles.at("genes.gff3"));
  }
  EXPECT_EQ(HiddenFiles(dir), std::vector<std::string>{});
}

// Runs halvex with its standard output on a pipe that nobody reads any more.
int RunIntoAClosedPipe(const fs::path& dir, const std::vector<std::string>& args) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  // Closed before the spawn, so the child can't inherit a read end. With no reader left, a write
  // to the pipe fails with EPIPE and raises SIGPIPE, which by default ends the process.
  close(ends[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> arguments = {"halvex"};
  arguments.insert(arguments.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers go into the strings of arguments, so that vector must not grow from here on.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, HALVEX_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  // A run ended by SIGPIPE gives -1 and so can't be taken for a success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SafeResults, AConsoleThatStopsReadingDoesNotEndTheRun) {
  const fs::path genome = genomeDir / "lambda.fna";
  const auto complete = CompleteRun(genome, {"-n", "-p"});
  const fs::path dir = FreshDirectory();
  EXPECT_EQ(RunIntoAClosedPipe(dir, {genome.string(), "genes.gff3", "-n", "-p"}), 0);
  for (const auto& [name, text] : complete) EXPECT_EQ(ReadFile(dir / name), text) << name;

  const fs::path headDir = FreshDirectory(".head");
  // head leaves after one line, so the pipe may close in the middle of the run. PIPESTATUS[0]
  // picks the status of halvex; the pipeline itself would report that of head.
  EXPECT_EQ(Shell("cd " + ShellQuote(headDir.string()) + " && " + ShellQuote(HALVEX_BINARY) + " " +
                  ShellQuote(genome.string()) +
                  " genes.gff3 -n -p | head -1 > /dev/null; exit ${PIPESTATUS[0]}"),
            0);
  for (const auto& [name, text] : complete) EXPECT_EQ(ReadFile(headDir / name), text) << name;
}

TEST(SafeResults, DevicesAreWrittenDirectly) {
  const fs::path dir = FreshDirectory();
  const auto result = RunHalvex(dir, {(dataDir / "one_gene.fna").string(), "/dev/null"});
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_TRUE(result.out.ends_with(std::string(59, ' ') + "/dev/null\n")) << result.out;
  // A device has to be opened and written as it is: with enough rights, renaming a temporary file
  // onto /dev/null would replace it by a plain file.
  EXPECT_TRUE(fs::exists("/dev/null") && !fs::is_regular_file("/dev/null"));
  EXPECT_EQ(DirectoryFiles(dir).size(), 0u);
}

// A path that leads into /dev or /proc (here our own links to /proc/self/fd/1, never the
// machine's /dev/stdout) is written through: the GFF3 reaches the redirected standard output,
// and the links stay links.
TEST(SafeResults, APathIntoTheSystemsFoldersIsWrittenThroughNotReplaced) {
  const fs::path dir = FreshDirectory();
  const std::string expected = CompleteRun(dataDir / "one_gene.fna", {}).at("genes.gff3");
  fs::create_symlink("/proc/self/fd/1", dir / "out");
  fs::create_symlink("out", dir / "again");
  fs::create_directory_symlink("/proc/self/fd", dir / "fds");
  for (const char* path : {"out", "again", "fds/1"}) {
    SCOPED_TRACE(path);
    // -q keeps the console lines out, so standard output holds the GFF3 alone and can be compared
    // whole. The three paths reach it by one link, by a link to a link and through a linked
    // folder.
    const auto result = RunHalvex(dir, {(dataDir / "one_gene.fna").string(), path, "-q"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_TRUE(fs::is_symlink(dir / "out") && fs::is_symlink(dir / "again"));
    EXPECT_EQ(fs::read_symlink(dir / "out"), "/proc/self/fd/1");
  }
}

struct FeatureType {
  std::string seqid;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Reads the names and positions only. A row that starts with '#' is skipped as a comment, so a
// record name left unescaped would cost a feature here; the record name test counts on that.
std::vector<FeatureType> Features(const std::string& gff) {
  std::vector<FeatureType> features;
  std::istringstream in(gff);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream columns(line);
    FeatureType feature;
    std::string source, type;
    columns >> feature.seqid >> source >> type >> feature.start >> feature.end;
    features.push_back(feature);
  }
  return features;
}

TEST(Gaps, NoGeneRunsThroughARunOfN) {
  const std::string lambda = ReadGenomeBases(genomeDir / "lambda.fna");
  const std::string t7 = ReadGenomeBases(genomeDir / "T7.fna");
  struct Case {
    const char* name;
    std::string before;
    std::size_t gap;
    std::string after;
    // A run that predicts nothing would pass the gap check, so each side must bring a number of
    // genes. The short gap has only 1700 bases before it, hence the minimum of 1.
    std::size_t leastBefore;  // genes at least on each side
    std::size_t leastAfter;
  };
  const Case cases[] = {
      // 300 N in the middle of lambda's gene 711..2636.
      {"a short gap inside a gene", lambda.substr(0, 1700), 300, lambda.substr(1700), 1, 40},
      // A scaffold whose N run, read as bases, would be one huge seed gene.
      {"a scaffold of two genomes", lambda, 432770, t7, 40, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = FreshDirectory(std::string(".") + c.name);
    WriteFile(dir / "scaffold.fna",
              ">scaffold\n" + c.before + std::string(c.gap, 'N') + c.after + "\n");
    const auto result = RunHalvex(dir, {"scaffold.fna", "genes.gff3", "-n"});
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    // GFF3 positions start at 1: with 1700 bases before a gap of 300, the N run covers 1701..2000,
    // and a gene may end at 1700 or start at 2001.
    const std::uint32_t gapFirst = static_cast<std::uint32_t>(c.before.size()) + 1;
    const std::uint32_t gapLast = gapFirst + static_cast<std::uint32_t>(c.gap) - 1;
    std::size_t beforeGenes = 0;
    std::size_t afterGenes = 0;
    for (const FeatureType& gene : Features(ReadFile(dir / "genes.gff3"))) {
      EXPECT_TRUE(gene.end < gapFirst || gene.start > gapLast) << gene.start << ".." << gene.end;
      (gene.end < gapFirst ? beforeGenes : afterGenes) += 1;
    }
    EXPECT_GE(beforeGenes, c.leastBefore);
    EXPECT_GE(afterGenes, c.leastAfter);
    // The sequences are written in lower case, so nnn would show a gene with N in it.
    EXPECT_EQ(ReadFile(dir / "gene_na.txt").find("nnn"), std::string::npos);
  }
}

TEST(Gaps, SequenceFilesShowTheGenomesOwnLetters) {
  // The one gene of the fixture with an R and a short run of N inside it, in codons 11 and 12.
  std::string bases = ReadGenomeBases(dataDir / "one_gene.fna");
  const fs::path dir = FreshDirectory();
  const auto complete = CompleteRun(dataDir / "one_gene.fna", {"-n", "-p"});
  const FeatureType gene = Features(complete.at("genes.gff3")).at(0);
  // start - 1 is the gene's zero-based offset, and 30 bases are ten codons: codon 11 becomes RNN
  // and codon 12 starts with the last N. Four letters replace four, so the bases behind them keep
  // their position and frame.
  bases.replace(gene.start - 1 + 30, 4, "RNNN");
  WriteFile(dir / "g.fna", ">one_gene\n" + bases + "\n");
  const auto result = RunHalvex(dir, {"g.fna", "genes.gff3", "-n", "-p"});
  ASSERT_EQ(result.exitStatus, 0) << result.out;
  EXPECT_NE(ReadFile(dir / "gene_na.txt").find("rnnn"), std::string::npos);
  // Read as normalised bases the two codons would be GCC (A) and a C-led codon.
  EXPECT_NE(ReadFile(dir / "protein_aa.txt").find("XX"), std::string::npos);
}

TEST(RecordNames, ALeadingMarkIsEscapedInTheGff3) {
  const std::string gene = ReadGenomeBases(dataDir / "one_gene.fna");
  const fs::path dir = FreshDirectory();
  // The first '>' of each header belongs to FASTA; the '#' or '>' after it is part of the name. In
  // GFF3 a line starting with '#' is a comment and one starting with '>' begins the FASTA section.
  WriteFile(dir / "g.fna", ">#chr1\n" + gene + "\n>>chr2\n" + gene + "\n");
  const auto result = RunHalvex(dir, {"g.fna", "genes.gff3"});
  ASSERT_EQ(result.exitStatus, 0) << result.out;
  const auto features = Features(ReadFile(dir / "genes.gff3"));
  ASSERT_EQ(features.size(), 2u);
  EXPECT_EQ(features[0].seqid, "%23chr1");
  EXPECT_EQ(features[1].seqid, "%3Echr2");
  // An outside judge of the format: gt exits with 0 for a valid file. Shell gives 127 when gt is
  // not installed, so the test needs the tool.
  EXPECT_EQ(
      Shell("gt gff3validator " + ShellQuote((dir / "genes.gff3").string()) + " > /dev/null 2>&1"),
      0);
}

}  // namespace
}  // namespace halvex
