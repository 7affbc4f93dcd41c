// Makes sure that one copy of the installer is in charge: the first copy creates a named
// semaphore, later copies open it and learn that it already existed. Nobody waits on it or
// releases it; only its existence counts.
#pragma once

#include <windows.h>

#include "support/Handles.h"

class CSingleInstanceGuard {
public:
    // Creates or opens the semaphore (initial and maximum count 1, default security).
    explicit CSingleInstanceGuard(const char* name);
    ~CSingleInstanceGuard();

    CSingleInstanceGuard(const CSingleInstanceGuard&) = delete;
    CSingleInstanceGuard& operator=(const CSingleInstanceGuard&) = delete;

    // True when another process had already created the object.
    bool AlreadyExists() const;
    // Closes the handle; harmless when already closed.
    void Close();

private:
    DWORD m_dwLastError;
    CKernelHandle m_semaphore;
};
