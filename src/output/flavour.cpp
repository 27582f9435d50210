#include "output/flavour.h"
