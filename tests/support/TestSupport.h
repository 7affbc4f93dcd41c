// Shared pieces of the support tests: file bytes, folder listings, helper processes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "support/Handles.h"

namespace testsupport {

// The whole file; empty when it cannot be read.
std::vector<unsigned char> ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes);
// Names of the entries of a folder, without "." and "..".
std::vector<std::wstring> ListDir(const std::wstring& dir);

// The folder holding the running test program (and the helper programs built beside it).
std::wstring ProgramDir();

// A helper process started from exe with the given arguments; ended and closed at the end.
class ChildProcess {
public:
    ChildProcess(const std::wstring& exe, const std::wstring& args);
    ~ChildProcess();
    bool Started() const { return static_cast<bool>(m_process); }
    DWORD Id() const { return m_id; }
    HANDLE Handle() const { return m_process.Get(); }
    void Terminate();

private:
    CKernelHandle m_process;
    DWORD m_id;
};

}  // namespace testsupport
