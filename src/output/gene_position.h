#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "orf/candidate_table.h"
#include "output/flavour.h"
#include "output/gene_rows.h"
#include "sequence/records.h"

namespace halvex {

inline constexpr std::string_view gffNoticeTitle =
    "Chromosome positions of predicted genes are saved in :";

// The run's settings as the header block and the web table's parameter lines report them.
struct HeaderSettingsType {
  std::uint32_t geneMinLen = 90;
  double maximumED = 6.9;
  bool singleStrand = false;
  std::int32_t startType = 1;  // 1 ATG; 2 and GTG; 3 and TTG
  bool mycoplasma = false;
  std::uint32_t geneticCode = 11;  // 15 and 25 are named in a line of their own
  bool relocated = false;
  bool seedProvided = false;
  bool accurate = false;
  std::uint32_t chosenCode = 0;  // 4 or 15 when the accurate mode chose it; 0 none
  // The contig mode: its models choose lengths, starts and scores, and the code unless given.
  bool meta = false;
  bool partial = false;    // genes may run off an edge
  bool codeGiven = false;  // -m or --code
};

// Writes the genes as GFF3 at outputPath (local flavour) or the settings and a table on the
// console (web flavour); FlavourType::none writes nothing. Positions and column 1 are those of
// each gene's record. With ids (the stored bases the start codons are read from), the GFF3 names
// every record with bases in a sequence-region line and every gene in an ID attribute.
void OutGenePosition(std::span<const OrfType> genes, std::string_view outputPath,
                     std::span<const RecordType> records, FlavourType flavour,
                     const HeaderSettingsType& header, const StoredBasesType* ids = nullptr);

// The GFF3 file's header block; with ids, a sequence-region line for every record with bases.
void WriteGffHeader(std::ostream& out, std::span<const RecordType> records,
                    const HeaderSettingsType& header, bool ids);

// The header block's parts: a record's sequence-region line, and the settings lines after them.
std::string SequenceRegionLine(const RecordType& record);
void WriteGffSettings(std::ostream& out, const HeaderSettingsType& header, bool ids);

// The feature lines of the genes; with ids, the ID and start_type attributes.
void WriteGffFeatures(std::ostream& out, std::span<const GeneRowType> rows, bool ids,
                      bool partial = false);

// The web flavour's console report: the settings, then a table of the genes.
void WriteWebTable(std::span<const GeneRowType> rows, const HeaderSettingsType& header);

// Column 1 as written: '%', control characters and a leading '#' or '>' percent-escaped.
std::string EscapeSeqId(std::string_view identifier);

}  // namespace halvex
