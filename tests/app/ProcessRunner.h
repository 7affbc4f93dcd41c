// Starting programs of the build tree and waiting for them, for the start-up tests.
#pragma once

#include <windows.h>

#include <string>

// The folder of the test program (the build tree's bin folder), with a trailing separator.
std::wstring BinDirectory();

class CChildProcess {
public:
    CChildProcess() = default;
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Start(const std::wstring& program, const std::wstring& arguments = std::wstring());
    // The exit code, or STILL_ACTIVE when it did not end within timeoutMs.
    DWORD Wait(DWORD timeoutMs);
    void Kill();
    HANDLE Handle() const { return m_info.hProcess; }
    DWORD Id() const { return m_info.dwProcessId; }

private:
    PROCESS_INFORMATION m_info = {};
};
