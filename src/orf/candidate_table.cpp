#include "orf/candidate_table.h"
