// A helper process for the start-up tests. Its first argument picks what it does; the result
// is its exit code.
//   dllsearch       load kvplanted.dll from the program's folder before and after the search
//                   is restricted: bit 0 loaded before, bit 1 loaded after, bit 2 restricted
//   watchdog-lock   arm the watchdog (exit code 42), end a thread that holds a lock, then wait
//                   on that lock: only the watchdog can end the process
//   watchdog-disarm arm, disarm, live on: exit code 7
//   sleep           wait until killed (stands in for a running product program)
//   -install        stands in for the installed product started by the installer: writes its
//                   command line to probe_started.txt beside itself
#include <windows.h>

#include <cwchar>
#include <string>

#include "app/DllSearch.h"
#include "app/TeardownWatchdog.h"

namespace {

CRITICAL_SECTION g_lock;
HANDLE g_locked = nullptr;

DWORD WINAPI HoldLock(void*) {
    ::EnterCriticalSection(&g_lock);
    ::SetEvent(g_locked);
    ::Sleep(INFINITE);
    return 0;
}

int DllSearch() {
    int result = 0;
    if (HMODULE before = ::LoadLibraryW(L"kvplanted.dll")) {
        result |= 1;
        ::FreeLibrary(before);
    }
    if (RestrictDllSearchToSystemFolder()) result |= 4;
    if (HMODULE after = ::LoadLibraryW(L"kvplanted.dll")) {
        result |= 2;
        ::FreeLibrary(after);
    }
    return result;
}

int WatchdogLock() {
    ::InitializeCriticalSection(&g_lock);
    g_locked = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE holder = ::CreateThread(nullptr, 0, &HoldLock, nullptr, 0, nullptr);
    ::WaitForSingleObject(g_locked, INFINITE);
    static CTeardownWatchdog watchdog;
    if (!watchdog.Arm(300, 42)) return 3;
    ::TerminateThread(holder, 0);
    ::EnterCriticalSection(&g_lock);  // never returns: the ended thread owns it
    return 1;
}

int WatchdogDisarm() {
    CTeardownWatchdog watchdog;
    if (!watchdog.Arm(200, 42)) return 3;
    watchdog.Disarm();
    ::Sleep(600);
    return 7;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 100;
    const wchar_t* mode = argv[1];
    if (!wcscmp(mode, L"dllsearch")) return DllSearch();
    if (!wcscmp(mode, L"watchdog-lock")) return WatchdogLock();
    if (!wcscmp(mode, L"watchdog-disarm")) return WatchdogDisarm();
    if (!wcscmp(mode, L"-install")) {
        wchar_t path[MAX_PATH] = {};
        ::GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring marker(path);
        marker = marker.substr(0, marker.find_last_of(L'\\') + 1) + L"probe_started.txt";
        HANDLE file = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 2;
        const wchar_t* line = ::GetCommandLineW();
        DWORD written = 0;
        ::WriteFile(file, line, static_cast<DWORD>(wcslen(line) * sizeof(wchar_t)), &written, nullptr);
        ::CloseHandle(file);
        return 0;
    }
    if (!wcscmp(mode, L"sleep")) {
        ::Sleep(INFINITE);
        return 0;
    }
    return 101;
}
