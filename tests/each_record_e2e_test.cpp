// Whole runs with --each-record: every record gives exactly the genes of its own run, whatever
// the number of threads; records that end their own run with a note have no genes and the
// run goes on; failures of the file itself leave no result behind.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using testing_support::DirectoryFiles;
using testing_support::FeatureLines;
using testing_support::FreshDirectory;
using testing_support::ReadFile;
using testing_support::ReadGenomeBases;
using testing_support::RunHalvex;
using testing_support::ShellQuote;
using testing_support::WriteFile;

// Runs the halvex program as a separate process on FASTA files of several records and compares its
// files, exit status and last message with what is expected. Records and Fasta build the shared
// input; the expected genes come from running the same program on each record alone, not from
// stored results. The failure tests place an earlier result or take a snapshot of the directory
// first, then check that the run left it unchanged. Two of them use strace to stop the program or
// to make a system call fail at a chosen moment.
const fs::path dataDir = TEST_DATA_DIR;
const fs::path genomeDir = dataDir / "genomes";

// The header and the name are kept apart because they can differ: the header may hold a
// description, or no name at all.
struct RecordCaseType {
  std::string header;  // the header line as the file holds it
  std::string name;    // the record's identifier
  std::string bases;
};

// phiX174 and lambda, an unnamed record, an empty one, one without ORFs, one whose seed is too
// short, and one of too many non-standard letters.
std::vector<RecordCaseType> Records() {
  // The order matters to the tests: the accurate mode test picks phiX and lambda by index 0 and 2,
  // and the unnamed record gets the name multi_2 from the file multi.fna and its place as the
  // second.
  const std::string oneGene = ReadGenomeBases(dataDir / "one_gene.fna");
  return {
      {">phiX phage phiX174", "phiX", ReadGenomeBases(genomeDir / "phiX174.fna")},
      {">", "multi_2", oneGene},
      {">lambda", "lambda", ReadGenomeBases(genomeDir / "lambda.fna")},
      {">empty", "empty", ""},
      {">no_orfs", "no_orfs", ReadGenomeBases(dataDir / "no_orfs.fna")},
      {">short_seed", "short_seed", ReadGenomeBases(dataDir / "short_seed.fna")},
      {">letters", "letters", std::string(10001, 'x') + oneGene},
  };
}

std::string Fasta(const std::vector<RecordCaseType>& records) {
  std::string text;
  for (const RecordCaseType& record : records) {
    text += record.header + "\n";
    // Wraps at 70 letters: 360 bases give five full lines and one of 10. An empty record gives its
    // header alone.
    for (std::size_t i = 0; i < record.bases.size(); i += 70) {
      text += record.bases.substr(i, 70) + "\n";
    }
  }
  return text;
}

TEST(EachRecord, EveryRecordGivesTheGenesOfItsOwnRun) {
  const std::vector<RecordCaseType> records = Records();
  const fs::path dir = FreshDirectory();
  WriteFile(dir / "multi.fna", Fasta(records));
  // The name multi.fna is part of the expected result, as the record without a name is called
  // after it.
  const auto run = RunHalvex(dir, {"multi.fna", "genes.gff3", "--each-record", "--ffn", "genes.ffn",
                                   "--faa", "proteins.faa", "--summary", "summary.tsv", "-n"});
  ASSERT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_NE(run.out.find("The number of sequence records analysed:                   7\n"
                         "The number of records with genes:                           3\n"),
            std::string::npos)
      << run.out;

  // What the runs of the single records give, joined in the order of the file; the run of all
  // records must give the same text.
  std::vector<std::string> ownFeatures;
  std::string ownFfn;
  std::string ownFaa;
  std::string summary = "record\tlength\tgc\torfs\tgenes\tnote\n";
  for (const RecordCaseType& record : records) {
    SCOPED_TRACE(record.name);
    const fs::path own = FreshDirectory("." + record.name);
    // The header is the record's name instead of its original header, so that the unnamed record
    // is called multi_2 here too and the lines can be compared letter by letter.
    WriteFile(own / "own.fna", ">" + record.name + "\n" + record.bases + "\n");
    const auto alone =
        RunHalvex(own, {"own.fna", "genes.gff3", "--ffn", "genes.ffn", "--faa", "proteins.faa"});
    for (const std::string& line : FeatureLines(ReadFile(own / "genes.gff3"))) {
      ownFeatures.push_back(line);
    }
    ownFfn += ReadFile(own / "genes.ffn");
    ownFaa += ReadFile(own / "proteins.faa");
    // Just these three end well alone, which matches the three records with genes counted above.
    // The other four end their own run with a failure, though the run over all records exits with
    // 0.
    EXPECT_EQ(alone.exitStatus == 0,
              record.name == "phiX" || record.name == "multi_2" || record.name == "lambda");
  }
  EXPECT_EQ(FeatureLines(ReadFile(dir / "genes.gff3")), ownFeatures);
  EXPECT_EQ(ReadFile(dir / "genes.ffn"), ownFfn);
  EXPECT_EQ(ReadFile(dir / "proteins.faa"), ownFaa);

  const std::string table = ReadFile(dir / "summary.tsv");
  EXPECT_TRUE(table.starts_with("record\tlength\tgc\torfs\tgenes\tnote\nphiX\t5386\t44.76\t"))
      << table;
  EXPECT_NE(table.find("\nempty\t0\t\t\t0\tThe record holds no base.\n"), std::string::npos);
  // The note closes the line just before that of short_seed, so it belongs to no_orfs, the record
  // ahead of it in the file.
  EXPECT_NE(table.find("\tNOTE: THERE ARE NO GENES FOUND IN THE SEQUENCE\nshort_seed\t"),
            std::string::npos);
  // The length counts the non-standard letters too: 10001 of them and the 360 bases of the gene
  // make 10361. The spelling of the note must match the program's own.
  EXPECT_NE(table.find("\nletters\t10361\t\t\t0\tNote: there are two many non-standard DNA "
                       "bases in the analyzed genome.\n"),
            std::string::npos)
      << table;
  // The gene file numbers the genes of the whole file and names each one's record.
  const std::string genes = ReadFile(dir / "gene_na.txt");
  EXPECT_NE(genes.find(">Potential gene 1:phiX:"), std::string::npos);
  EXPECT_NE(genes.find(">Potential gene 8:lambda:"), std::string::npos) << genes.substr(0, 400);
}

TEST(EachRecord, ThreadsGiveTheSameFiles) {
  const fs::path dir = FreshDirectory();
  WriteFile(dir / "multi.fna", Fasta(Records()));
  std::vector<std::vector<std::pair<std::string, std::string>>> outputs;
  for (const char* threads : {"1", "4"}) {
    // Each run has its own directory and the genome lies one level up, so the two lists hold only
    // output files, under the same names.
    const fs::path run = dir / threads;
    fs::create_directory(run);
    const auto result = RunHalvex(run, {"../multi.fna", "genes.gff3", "--each-record", "-n", "-p",
                                        "--ids", "--summary", "s.tsv", "--threads", threads});
    ASSERT_EQ(result.exitStatus, 0) << result.out;
    outputs.push_back(DirectoryFiles(run));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(EachRecord, AFileOfOneRecordGivesTheFilesOfItsPlainRun) {
  const fs::path dir = FreshDirectory();
  fs::copy_file(genomeDir / "lambda.fna", dir / "lambda.fna");
  fs::create_directories(dir / "plain");
  fs::create_directories(dir / "each");
  const std::vector<std::string> options = {"-n", "-p", "--ffn", "g.ffn", "--faa", "p.faa"};
  std::vector<std::string> plain = {"../lambda.fna", "genes.gff3"};
  plain.insert(plain.end(), options.begin(), options.end());
  // Copied from the plain arguments, so the two runs differ in one option only and any difference
  // between the files comes from it.
  std::vector<std::string> each = plain;
  each.push_back("--each-record");
  ASSERT_EQ(RunHalvex(dir / "plain", plain).exitStatus, 0);
  ASSERT_EQ(RunHalvex(dir / "each", each).exitStatus, 0);
  EXPECT_EQ(DirectoryFiles(dir / "plain"), DirectoryFiles(dir / "each"));
}

TEST(EachRecord, TheAccurateModeTrainsOnEveryRecordAlone) {
  // Two records that have genes and differ in size, so statistics shared between them would show
  // as a difference from the single runs.
  const std::vector<RecordCaseType> records = {Records()[0], Records()[2]};
  const fs::path dir = FreshDirectory();
  WriteFile(dir / "multi.fna", Fasta(records));
  // Two threads for two records, so the training of one may run beside that of the other.
  ASSERT_EQ(
      RunHalvex(dir, {"multi.fna", "genes.gff3", "--each-record", "--accurate", "--threads", "2"})
          .exitStatus,
      0);
  std::vector<std::string> own;
  for (const RecordCaseType& record : records) {
    const fs::path alone = FreshDirectory("." + record.name);
    WriteFile(alone / "own.fna", ">" + record.name + "\n" + record.bases + "\n");
    ASSERT_EQ(RunHalvex(alone, {"own.fna", "genes.gff3", "--accurate"}).exitStatus, 0);
    for (const std::string& line : FeatureLines(ReadFile(alone / "genes.gff3"))) {
      own.push_back(line);
    }
  }
  EXPECT_EQ(FeatureLines(ReadFile(dir / "genes.gff3")), own);
}

TEST(EachRecord, FailuresOfTheFileLeaveNoResult) {
  const std::string duplicate = ">a\nacgtacgt\n>a\nacgt\n";
  struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> extra;
    std::string message;
  };
  const fs::path dir = FreshDirectory();
  WriteFile(dir / "dup.fna", duplicate);
  // Names that differ in one letter, and two names met again: the first met again is named.
  std::string many;
  // The names r1 to r500 are all different. Then r7 comes again before r3, so r7 must be named in
  // the message, although r3 has the earlier first place.
  for (int i = 1; i <= 500; ++i) many += ">r" + std::to_string(i) + "\nacgt\n";
  WriteFile(dir / "late.fna", many + ">r7\nacgt\n>r3\nacgt\n");
  // Twenty bytes keep the gzip header, 10 bytes and the 8 of the stored name "dup.fna" with its
  // zero, but only two bytes of the data. The file is recognised as gzip and then ends too early.
  ASSERT_EQ(std::system(("cd " + ShellQuote(dir.string()) +
                         " && gzip -c dup.fna | head -c 20 > damaged.fna.gz")
                            .c_str()),
            0);
  // The cases with a bad number of threads use the file with duplicate names on purpose: the
  // message about the option shows that options are checked before the records are.
  const Case cases[] = {
      {"duplicate names",
       "dup.fna",
       {},
       "\nERROR!!! The genome file holds two sequence records named 'a'.\n"},
      {"names met again late",
       "late.fna",
       {"--threads", "3"},
       "\nERROR!!! The genome file holds two sequence records named 'r7'.\n"},
      {"damaged gzip",
       "damaged.fna.gz",
       {},
       "\nERROR!!! The file 'damaged.fna.gz' is not a valid gzip file.\n"},
      {"no threads",
       "dup.fna",
       {"--threads", "0"},
       "\nERROR!!! The option --threads needs a whole number from 1 to 1024.\n"},
      {"threads not a number",
       "dup.fna",
       {"--threads=x"},
       "\nERROR!!! The option --threads needs a whole number from 1 to 1024.\n"},
      {"too many threads",
       "dup.fna",
       {"--threads", "2000"},
       "\nERROR!!! The option --threads needs a whole number from 1 to 1024.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {c.file, "genes.gff3", "--each-record",
                                     "-n",   "--summary",  "s.tsv"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // Taken anew for each case. It holds the inputs too, so the comparison below finds a changed
    // input as well as a result or temporary left behind.
    const auto before = DirectoryFiles(dir);
    const auto result = RunHalvex(dir, args);
    EXPECT_EQ(result.exitStatus, 255);
    // The message must be the last thing printed; what comes before it isn't compared.
    EXPECT_TRUE(result.out.ends_with(c.message)) << result.out;
    EXPECT_EQ(DirectoryFiles(dir), before);
  }
}

// The file is read once: a record that vanishes while it is read must not go unnoticed. The
// run is stopped at its second read of the genome (1 MiB blocks, so two records are still
// ahead), the last record is cut off, and the run goes on.
TEST(EachRecord, AFileThatChangesWhileItIsReadLeavesNoResult) {
  ASSERT_EQ(std::system("command -v strace > /dev/null"), 0) << "strace is missing";
  const fs::path dir = FreshDirectory();
  std::string text;
  const std::string lambda = ReadGenomeBases(genomeDir / "lambda.fna");
  for (int i = 0; i < 80; ++i) text += ">r" + std::to_string(i) + "\n" + lambda + "\n";
  // The cut falls just before the last header. What is left is a well-formed file of 79 whole
  // records, so the loss can't be noticed from the format alone.
  const std::size_t keep = text.rfind(">r79");
  // The cut must lie well beyond the two blocks read around the stop; if it fell into them, the
  // program might already hold some of the removed bytes. Smaller genomes or fewer records would
  // trip this.
  ASSERT_GT(keep, std::size_t{3} << 20);
  WriteFile(dir / "many.fna", text);
  // An earlier result under the output's name: the failed run must neither replace nor remove it.
  WriteFile(dir / "genes.gff3", "earlier\n");
  // The script gets the program as $1 and the length to keep as $2. It ends with wait, so its exit
  // status is that of strace, which passes on the status of the program it traced.
  const std::string script = R"(
    # The leak check of a sanitised build can't run under a tracer.
    ASAN_OPTIONS=detect_leaks=0 \
    strace -qq -o /dev/null -P many.fna -e trace=read -e inject=read:signal=SIGSTOP:when=2 \
      "$1" many.fna genes.gff3 --each-record --summary s.tsv > console.txt 2>&1 &
    tracer=$!
    # Stopped, not merely passing a traced call: the same state three times in a row.
    seen=0
    for _ in $(seq 600); do
      run=$(pgrep -P $tracer)
      if [ -n "$run" ] && grep -Eq '^State:\s+[tT]' /proc/$run/status 2> /dev/null; then
        seen=$((seen + 1))
        [ $seen -ge 3 ] && break
      else
        seen=0
      fi
      sleep 0.1
    done
    truncate -s "$2" many.fna
    kill -CONT $run
    wait $tracer
  )";
  // The word after the script becomes $0 of bash, so the program's path and the length arrive as
  // $1 and $2. The script is quoted as one word, which keeps the outer shell from expanding its
  // variables.
  const std::string command = "cd " + ShellQuote(dir.string()) + " && bash -c " +
                              ShellQuote(script) + " changed " + ShellQuote(HALVEX_BINARY) + " " +
                              std::to_string(keep);
  const int status = std::system(command.c_str());
  EXPECT_EQ(WEXITSTATUS(status), 255);
  EXPECT_TRUE(ReadFile(dir / "console.txt")
                  .ends_with("\nERROR!!! The file 'many.fna' changed while it was being read.\n"))
      << ReadFile(dir / "console.txt");
  EXPECT_EQ(ReadFile(dir / "genes.gff3"), "earlier\n");
  // The summary had no earlier version, so here the rule is that no file appears at all.
  EXPECT_FALSE(fs::exists(dir / "s.tsv"));
}

// --threads and --summary do nothing in a run of one genome: refused before the banner. A whole
// number of threads may have leading zeros.
TEST(EachRecord, ThreadsAndSummaryNeedEveryRecordItsOwnGenome) {
  const fs::path dir = FreshDirectory();
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string out;  // its end
  };
  // With both options given, the message names --threads, although --summary stands first on the
  // command line. The last three cases show that the value counts and not its length: 00001 is 1
  // and 01024 is the upper limit, while 001025 is one too many.
  const Case cases[] = {
      {{"--summary", "s.tsv"}, 255, "\nERROR!!! --summary needs --each-record or --meta.\n"},
      {{"--threads", "8"}, 255, "\nERROR!!! --threads needs --each-record or --meta.\n"},
      {{"--summary=s.tsv", "--threads=2"},
       255,
       "\nERROR!!! --threads needs --each-record or --meta.\n"},
      {{"--each-record", "--threads", "00001"}, 0, "genes.gff3\n"},
      {{"--each-record", "--threads", "01024"}, 0, "genes.gff3\n"},
      {{"--each-record", "--threads", "001025"},
       255,
       "\nERROR!!! The option --threads needs a whole number from 1 to 1024.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front() + " " + c.options.back());
    // Emptied for each case, so files of a run that succeeded aren't counted against the next. The
    // genome is read from the data directory and doesn't add to the count.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::string> args = {(dataDir / "one_gene.fna").string(), "genes.gff3"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = RunHalvex(dir, args);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_TRUE(result.out.ends_with(c.out)) << result.out;
    // A refused run prints its error without the banner and creates no file, not even an empty
    // one.
    if (c.status != 0) {
      EXPECT_EQ(result.out.find("WELCOME"), std::string::npos);
      EXPECT_EQ(DirectoryFiles(dir).size(), 0u);
    }
  }
}

// Every header line begins a record: one at the top that another follows is an empty record,
// and it has its line in the summary.
TEST(EachRecord, AnEmptyFirstRecordHasItsLine) {
  const fs::path dir = FreshDirectory();
  // The header of a is followed directly by that of b, so a has 0 bases and b the 360 of the gene.
  WriteFile(dir / "two.fna", ">a\n>b\n" + ReadGenomeBases(dataDir / "one_gene.fna") + "\n");
  const auto result =
      RunHalvex(dir, {"two.fna", "genes.gff3", "--each-record", "--summary", "s.tsv", "--ids"});
  // A record without bases gets a note in the summary but doesn't make the run fail.
  ASSERT_EQ(result.exitStatus, 0) << result.out;
  const std::string summary = ReadFile(dir / "s.tsv");
  EXPECT_TRUE(
      summary.starts_with("record\tlength\tgc\torfs\tgenes\tnote\n"
                          "a\t0\t\t\t0\tThe record holds no base.\nb\t360\t"))
      << summary;
  EXPECT_NE(result.out.find("analysed:                   2\n"), std::string::npos) << result.out;
  const std::string gff = ReadFile(dir / "genes.gff3");
  // Only b has a sequence region: a record of no bases has no range from 1 to its length.
  EXPECT_NE(gff.find("##sequence-region b 1 360\n"), std::string::npos);
  EXPECT_EQ(gff.find("##sequence-region a"), std::string::npos);
}

// A thread that the system can't start (as under a low ulimit) is a lack of memory: the run
// ends with its message and leaves the earlier result and no temporary behind.
TEST(EachRecord, AThreadThatCantStartEndsTheRunCleanly) {
  ASSERT_EQ(std::system("command -v strace > /dev/null"), 0) << "strace is missing";
  const fs::path dir = FreshDirectory();
  WriteFile(dir / "two.fna", ">a\n" + ReadGenomeBases(genomeDir / "phiX174.fna") + "\n>b\n" +
                                 ReadGenomeBases(genomeDir / "lambda.fna") + "\n");
  WriteFile(dir / "genes.gff3", "earlier\n");
  // A sanitiser may start a thread of its own first: the second on.
  for (const int when : {2, 5, 9}) {
    SCOPED_TRACE("thread " + std::to_string(when));
    const std::string command =
        "cd " + ShellQuote(dir.string()) +
        " && ASAN_OPTIONS=detect_leaks=0 strace -qq -o /dev/null -e trace=clone3,clone "
        "-e inject=clone3,clone:error=EAGAIN:when=" +
        std::to_string(when) + " " + ShellQuote(HALVEX_BINARY) +
        " two.fna genes.gff3 --each-record --threads 8 --summary s.tsv > console.txt 2>&1";
    const int status = std::system(command.c_str());
    // An exception that nobody catches, or a thread object destroyed while still joinable, would
    // abort the program, and the status would not be 255.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255);
    EXPECT_TRUE(ReadFile(dir / "console.txt")
                    .ends_with("\nERROR!!! Not enough memory to analyse the genome.\n"))
        << ReadFile(dir / "console.txt");
    EXPECT_EQ(ReadFile(dir / "genes.gff3"), "earlier\n");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    // The whole directory is compared, so a temporary file of any name is found. Besides the input
    // and the earlier result only console.txt may be there, which the shell writes and each round
    // overwrites.
    EXPECT_EQ(left, (std::vector<std::string>{"console.txt", "genes.gff3", "two.fna"}));
  }
}

}  // namespace
}  // namespace halvex
