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

// Test seams, all null in the installer; a test program sets them before a run starts.
//
// Run by the worker right after it has posted WM_INSTALL_DONE. Lets a test program stretch the
// moment between the outcome and the thread's end.
extern void (*g_pfnAfterInstallDone)();
// Run by the worker at these moments of a run; a test program throws from it, as any step of a
// run can throw.
enum class InstallMoment {
    InputsRead,     // the folder and the options have been read
    PayloadCopied,  // the payload copy has been made (or could not be)
    Unpacked,       // the payload lies in the folder; the registration comes next
};
extern void (*g_pfnAtInstallMoment)(InstallMoment moment);
// Allocates the pages of the payload copy in place of VirtualAlloc (committed, read-write, freed
// with VirtualFree); a test program refuses the allocation with null.
extern void* (*g_pfnAllocatePayloadPages)(SIZE_T bytes);
