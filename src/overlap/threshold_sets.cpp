#include "overlap/threshold_sets.h"
