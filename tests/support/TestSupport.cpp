/*
 * Builds the test helpers on Win32 calls and owning handle types. Failures are not reported: a
 * failed search gives an empty list, and a child that did not start keeps a null process handle.
 */
#include "TestSupport.h"
#include "TestFiles.h"

#include <fstream>

namespace testsupport {

std::vector<unsigned char> ReadBytes(const std::wstring& path) {
    std::vector<unsigned char> bytes;
    ReadFileBytes(path, bytes);
    return bytes;
}

void WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes) {
    CKernelHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    // CREATE_ALWAYS has already created or emptied the file, so an empty vector leaves an empty
    // file.
    if (file && !bytes.empty())
        WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::vector<std::wstring> ListDir(const std::wstring& dir) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    CFindHandle search(FindFirstFileW((dir + L"\\*").c_str(), &found));
    if (!search) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search.Get(), &found));
    return names;
}

std::wstring ProgramDir() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir = path;
    return dir.substr(0, dir.find_last_of(L"\\/"));
}

ChildProcess::ChildProcess(const std::wstring& exe, const std::wstring& args) : m_id(0) {
    // CreateProcessW may write into the command line, so it needs a modifiable buffer. The quotes
    // keep a path with spaces one argument.
    std::wstring commandLine = L"\"" + exe + L"\" " + args;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &info)) {
        CloseHandle(info.hThread);
        m_process.Reset(info.hProcess);
        m_id = info.dwProcessId;
    }
}

ChildProcess::~ChildProcess() { Terminate(); }

void ChildProcess::Terminate() {
    if (!m_process) return;
    TerminateProcess(m_process.Get(), 0);
    // TerminateProcess returns before the process is gone, so this waits up to 10 seconds. Closing
    // the handle afterwards makes a second call, such as the destructor's, do nothing.
    WaitForSingleObject(m_process.Get(), 10000);
    m_process.Close();
}

}  // namespace testsupport
