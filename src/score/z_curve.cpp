#include "score/z_curve.h"
