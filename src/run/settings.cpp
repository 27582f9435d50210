#include "run/settings.h"

namespace halvex {

RunSettingsType settings;

}  // namespace halvex
