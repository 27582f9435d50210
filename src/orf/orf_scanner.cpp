#include "orf/orf_scanner.h"
