#include "overlap/overlap_rules.h"
