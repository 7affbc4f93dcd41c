// The install run: unpacks the payload into the chosen folder, registers the product and
// posts exactly one outcome message to the host window (see InstallOutcome.h).
#pragma once

// Thread routine for the thread manager. param is ignored (the window passes null). Reads
// its inputs through g_pMainWnd; when no window exists it returns without doing anything.
void InstallThreadProc(void* param);

// Run by the worker right after it has posted WM_INSTALL_DONE, when set; null in the
// installer. Lets a test program stretch the moment between the outcome and the thread's end.
extern void (*g_pfnAfterInstallDone)();
