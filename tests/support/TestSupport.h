// Shared pieces of the support tests: scratch folders, file bytes, helper processes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "support/Handles.h"

namespace testsupport {

// A fresh, empty folder under the temporary directory, removed with its contents at the end.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + L"\\" + name; }

private:
    std::wstring m_path;
};

std::vector<unsigned char> ReadBytes(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes);
bool FileExists(const std::wstring& path);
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
