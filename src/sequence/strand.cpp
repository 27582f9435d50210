#include "sequence/strand.h"
