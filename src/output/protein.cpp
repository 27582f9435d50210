#include "output/protein.h"
