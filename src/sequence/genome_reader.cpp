#include "sequence/genome_reader.h"
