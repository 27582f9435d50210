#include "output/gene_sequence.h"
