// What tests put in place of the install layer's system calls, and what they run at its
// moments, in one struct. All null in the installer: a null member is the real call, or nothing.
// A test changes them through CScopedHooks (support/ScopedHooks.h), and never while a run is in
// progress.
#pragma once

#include <windows.h>

#include <string>

// The moments of a run at which atInstallMoment is called.
enum class InstallMoment {
    InputsRead,     // the folder and the options have been read
    PayloadCopied,  // the payload copy has been made (or could not be)
    Unpacked,       // the payload lies in the folder; the registration comes next
};

struct InstallTestHooks {
    // Run by the worker right after it has posted WM_INSTALL_DONE: stretches the moment between
    // the outcome and the thread's end.
    void (*afterInstallDone)();
    // Run at each moment of a run; a test throws from it, as any step of a run can throw.
    void (*atInstallMoment)(InstallMoment moment);
    // Allocates the pages of the payload copy in place of VirtualAlloc (committed, read-write,
    // freed with VirtualFree); null refuses the allocation.
    void* (*allocatePayloadPages)(SIZE_T bytes);
    // In place of GetDesktopFolder and GetStartMenuFolder (Registration.h): a shell that gives
    // no folder, or another one.
    std::wstring (*desktopFolder)();
    bool (*startMenuFolder)(std::wstring& folder);
};

extern InstallTestHooks g_installTestHooks;
