// The install run: unpacks the payload into the chosen folder, registers the product and
// posts exactly one outcome message to the host window (see InstallOutcome.h).
#pragma once

#include <windows.h>

// Thread routine for the thread manager. param is ignored (the window passes null). Reads
// its inputs through g_pMainWnd; when no window exists it returns without doing anything.
// Every run that starts posts exactly one outcome: one that stops short on an exception (a
// failed allocation) posts WM_INSTALL_FAILED with INSTALL_ERR_WORKER, unless it had posted
// already.
void InstallThreadProc(void* param) noexcept;
