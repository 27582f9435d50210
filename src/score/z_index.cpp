#include "score/z_index.h"
