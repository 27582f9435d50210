#include "output/gene_position.h"
