// The C++ runtime as the shipped program links it (the win32 thread model, whose locks and
// per-thread values are the system's, and the program's stand-ins for the library's error
// reporting), exercised the way the program uses it: function-local statics whose
// initialisation threads contend for, exceptions thrown and caught on many threads at once,
// each thread's exception its own, the library's errors, terminate.
// Prints one line per failed check and exits 1 then; 0 when all hold.
// --one-thread-at-a-time: the threads run one after another (the 32-bit run: the emulator
// there ends a program whose threads run at once), so nothing contends.
#include <windows.h>
#include <process.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++g_failures;
    }
}

HANDLE g_go = nullptr;
bool g_oneAtATime = false;

void RunThreads(unsigned(__stdcall* routine)(void*), int* results, int count) {
    g_go = CreateEventW(nullptr, TRUE, g_oneAtATime, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; ++i) {
        threads.push_back(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, &results[i], 0, nullptr)));
        if (g_oneAtATime) WaitForSingleObject(threads.back(), INFINITE);
    }
    SetEvent(g_go);
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE h : threads) CloseHandle(h);
    CloseHandle(g_go);
}

// ---- function-local statics: one initialisation while eight threads ask at once
volatile LONG g_initialisations = 0;

int SlowValue() {
    InterlockedIncrement(&g_initialisations);
    Sleep(200);  // the others arrive meanwhile and must wait, not initialise again
    return 42;
}

unsigned __stdcall AskForStatic(void* out) {
    WaitForSingleObject(g_go, INFINITE);
    static const int value = SlowValue();
    *static_cast<int*>(out) = value;
    return 0;
}

// ---- exceptions on many threads at once: the runtime's per-thread state and its locks
struct Even : std::exception {
    const char* what() const noexcept override { return "even"; }
};

unsigned __stdcall ThrowAndCatch(void* out) {
    WaitForSingleObject(g_go, INFINITE);
    int caught = 0;
    for (int i = 0; i < 200; ++i) {
        try {
            if (i % 2) throw i;
            throw Even();
        } catch (int n) {
            caught += n == i;
        } catch (const std::exception& e) {
            caught += std::strcmp(e.what(), "even") == 0;
        }
    }
    *static_cast<int*>(out) = caught;
    return 0;
}

// ---- each thread's exception is its own: the first thread waits inside its handler while a
// second one, which has caught nothing yet, throws, catches and throws again, and ends; then
// the first throws its own again. Each must see only its own. No two threads run at once.
HANDLE g_handlerStep[2];  // the first is inside its handler; the second has ended

unsigned __stdcall FirstHoldsItsException(void* out) {
    try {
        throw 100;
    } catch (...) {
        SetEvent(g_handlerStep[0]);
        WaitForSingleObject(g_handlerStep[1], 10000);
        try {
            throw;
        } catch (int n) {
            *static_cast<int*>(out) = n == 100;
        }
    }
    return 0;
}

unsigned __stdcall SecondThrowsMeanwhile(void* out) {
    // The first thread's exception is not this one's.
    const bool noneYet = !std::current_exception();
    try {
        throw 101;
    } catch (...) {
        try {
            throw;
        } catch (int n) {
            *static_cast<int*>(out) = noneYet && n == 101;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "terminate") == 0) std::terminate();
    g_oneAtATime = argc > 1 && std::strcmp(argv[1], "--one-thread-at-a-time") == 0;

    int values[8] = {};
    RunThreads(AskForStatic, values, 8);
    Check(g_initialisations == 1, "a contended function-local static is initialised once");
    bool allSee = true;
    for (int v : values) allSee = allSee && v == 42;
    Check(allSee, "every thread sees the static's value");

    int caught[8] = {};
    RunThreads(ThrowAndCatch, caught, 8);
    bool allCaught = true;
    for (int c : caught) allCaught = allCaught && c == 200;
    Check(allCaught, "exceptions thrown on eight threads at once are all caught with their values");

    for (HANDLE& e : g_handlerStep) e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int own[2] = {};
    HANDLE first =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, FirstHoldsItsException, &own[0], 0, nullptr));
    WaitForSingleObject(g_handlerStep[0], 10000);
    HANDLE second =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, SecondThrowsMeanwhile, &own[1], 0, nullptr));
    WaitForSingleObject(second, INFINITE);
    SetEvent(g_handlerStep[1]);
    WaitForSingleObject(first, INFINITE);
    for (HANDLE h : {first, second, g_handlerStep[0], g_handlerStep[1]}) CloseHandle(h);
    Check(own[0] == 1 && own[1] == 1, "a thread sees only its own caught exception while another holds one");

    // The library's errors still arrive as exceptions with their message.
    std::wstring text(L"abc");
    bool atThrew = false;
    try {
        (void)text.at(7);
    } catch (const std::exception& e) {
        atThrew = std::strstr(e.what(), "basic_string::at") != nullptr;
    }
    Check(atThrew, "an out-of-range string access throws with the library's (unformatted) message");
    bool lengthThrew = false;
    try {
        std::vector<int> v;
        v.reserve(static_cast<size_t>(-1));
    } catch (const std::exception& e) {
        lengthThrew = std::strstr(e.what(), "vector") != nullptr;
    }
    Check(lengthThrew, "an impossible vector size throws, naming the vector");

    // terminate ends the process as abort does (exit code 3), quietly.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" terminate";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    DWORD code = 0;
    if (CreateProcessW(self, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, INFINITE);
        GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    Check(code == 3, "terminate ends the process with abort's exit code");

    if (g_failures == 0) std::printf("all runtime stand-in checks passed\n");
    return g_failures == 0 ? 0 : 1;
}
