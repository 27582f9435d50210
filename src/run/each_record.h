#pragma once

#include <cstdint>
#include <string_view>

#include "output/result_set.h"
#include "run/prediction.h"

namespace halvex {

// Analyses every record of the genome file as a genome of its own, with the run's settings,
// and writes the results of all records in file order: threads records at once, at most twice
// as many in memory, the output the same for every number of threads. Failures of the file
// itself end the run before any result is in place.
void RunEachRecord(std::string_view genomePath, const PredictionSettingsType& prediction,
                   std::uint32_t threads, ResultSetType& results);

}  // namespace halvex
