#pragma once

namespace halvex {

// Temporary result files that a signal must not leave behind. A slot holds the path of one
// file being written; the handler removes every registered file, then ends the process by the
// same signal, as it would have ended without the handler.
inline constexpr int noTemporarySlot = -1;

// Registers path (which must outlive its registration); returns the slot, or noTemporarySlot
// when every slot is taken, in which case a signal leaves that file behind.
int RegisterTemporary(const char* path);

void UnregisterTemporary(int slot);

// Installs the handler for SIGINT, SIGTERM and SIGHUP, but for those the process ignores.
void RemoveTemporariesOnSignals();

}  // namespace halvex
