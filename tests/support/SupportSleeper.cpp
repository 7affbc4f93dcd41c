// Helper process for the support tests.
//   SupportSleeper                     sleeps (at most a minute, so a lost one ends itself)
//   SupportSleeper hold FILE EVENT     opens FILE sharing nothing, sets the named EVENT, sleeps
//   SupportSleeper stop-busy           ends a managed thread in the middle of heavy allocation,
//                                      then ends itself as an owner told so must: exit code 0
//                                      when the manager reported the forced stop, 7 when not
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "support/ThreadManager.h"

namespace {

volatile LONG g_busyStarted = 0;

void BusyAllocating(void*) {
    InterlockedExchange(&g_busyStarted, 1);
    std::vector<std::wstring> items;
    for (unsigned i = 0;; ++i) {
        items.emplace_back(64 + i % 512, L'x');
        if (items.size() > 64) items.clear();
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 4 && std::wcscmp(argv[1], L"hold") == 0) {
        HANDLE file = CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 2;
        HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
        if (!ready) return 3;
        SetEvent(ready);
        CloseHandle(ready);
        Sleep(60000);
        CloseHandle(file);
        return 0;
    }
    if (argc >= 2 && std::wcscmp(argv[1], L"stop-busy") == 0) {
        CWindowMultiThreadManager* manager = new CWindowMultiThreadManager();
        if (manager->StartThread(&BusyAllocating, nullptr) == 0) return 5;
        while (!g_busyStarted) Sleep(1);
        Sleep(30);
        manager->TerminateAllThreads();
        TerminateProcess(GetCurrentProcess(), manager->EndedRunningThreads() ? 0 : 7);
    }
    Sleep(60000);
    return 0;
}
