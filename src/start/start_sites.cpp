#include "start/start_sites.h"
