// The shipped program's stand-ins for the C++ runtime's thread calls and error reporting,
// linked as the program links them and exercised the way the runtime uses them: function-local
// statics whose initialisation threads contend for, exceptions thrown and caught on many
// threads at once, per-thread values freed at thread exit, the library's errors, terminate.
// Prints one line per failed check and exits 1 then; 0 when all hold.
#include <windows.h>
#include <pthread.h>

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

// ---- function-local statics: one initialisation while eight threads ask at once
volatile LONG g_initialisations = 0;
HANDLE g_go = nullptr;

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

void RunThreads(unsigned (__stdcall* routine)(void*), int* results, int count) {
    g_go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; ++i) {
        threads.push_back(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, &results[i], 0, nullptr)));
    }
    SetEvent(g_go);
    WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
    for (HANDLE h : threads) CloseHandle(h);
    CloseHandle(g_go);
}

// ---- per-thread values: the destructor runs at thread exit, for values that were set
volatile LONG g_destroyed = 0;
void* g_destroyedValue = nullptr;
pthread_key_t g_key;

void Destroy(void* value) {
    g_destroyedValue = value;
    InterlockedIncrement(&g_destroyed);
}

unsigned __stdcall SetValueAndExit(void* value) {
    if (value) pthread_setspecific(g_key, value);
    return pthread_getspecific(g_key) == value ? 0 : 1;
}

DWORD RunOne(unsigned (__stdcall* routine)(void*), void* arg) {
    HANDLE h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, routine, arg, 0, nullptr));
    WaitForSingleObject(h, INFINITE);
    DWORD code = 1;
    GetExitCodeThread(h, &code);
    CloseHandle(h);
    return code;
}

volatile LONG g_onceRuns = 0;
void CountOnce() { InterlockedIncrement(&g_onceRuns); }

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "terminate") == 0) std::terminate();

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

    Check(pthread_key_create(&g_key, Destroy) == 0, "a key is made");
    int marker = 0;
    Check(RunOne(SetValueAndExit, &marker) == 0, "a thread reads back its own value");
    Check(g_destroyed == 1 && g_destroyedValue == &marker, "the value is destroyed at thread exit");
    Check(RunOne(SetValueAndExit, nullptr) == 0 && g_destroyed == 1,
          "a thread that set no value has nothing destroyed");
    Check(pthread_getspecific(g_key) == nullptr, "another thread's value is not this one's");

    pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, CountOnce);
    pthread_once(&once, CountOnce);
    Check(g_onceRuns == 1, "a once-routine runs once");

    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    Check(pthread_mutex_lock(&lock) == 0 && pthread_mutex_unlock(&lock) == 0,
          "a statically initialised mutex locks and unlocks");
    Check(pthread_mutex_destroy(&lock) == 0, "and is destroyed");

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
