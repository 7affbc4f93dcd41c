/*
 * Runs one child process at a time, with m_info as the only state: Start fills it, Wait may be
 * repeated on it, and Kill closes both handles and zeroes it, so that a second Kill does nothing.
 */
#include "ProcessRunner.h"

#include <vector>

std::wstring BinDirectory() {
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path, length);
    return dir.substr(0, dir.find_last_of(L'\\') + 1);
}

CChildProcess::~CChildProcess() { Kill(); }

bool CChildProcess::Start(const std::wstring& program, const std::wstring& arguments) {
    Kill();
    // Quoted so that a program path with spaces stays one argument.
    std::wstring command = L"\"" + program + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    // CreateProcessW may write to its command line, so it gets a modifiable copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    const std::wstring dir = program.substr(0, program.find_last_of(L'\\') + 1);
    return ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(),
                            &startup, &m_info) != FALSE;
}

DWORD CChildProcess::Wait(DWORD timeoutMs) {
    if (!m_info.hProcess) return STILL_ACTIVE;
    if (::WaitForSingleObject(m_info.hProcess, timeoutMs) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

void CChildProcess::Kill() {
    if (m_info.hProcess) {
        // Only a child still running is terminated; TerminateProcess returns before the end is
        // complete, hence the second wait.
        if (::WaitForSingleObject(m_info.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(m_info.hProcess, 1);
            ::WaitForSingleObject(m_info.hProcess, 5000);
        }
        ::CloseHandle(m_info.hProcess);
    }
    if (m_info.hThread) ::CloseHandle(m_info.hThread);
    m_info = PROCESS_INFORMATION{};
}
