// What the harness must judge rightly, on request:
//   harness_probe crash              crashes on a thread of its own, as a fault in the
//                                    installer's worker would
//   harness_probe wordless MARKER    ends with exit code 3 and not a word while MARKER does not
//                                    exist (and makes it); then says so and ends with 0
//   harness_probe says               names its failure and ends with exit code 1
//   harness_probe hangs              says a line, then waits for ever
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {
DWORD WINAPI WriteThroughNull(void*) {
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "crash") == 0) {
        HANDLE thread = ::CreateThread(nullptr, 0, &WriteThroughNull, nullptr, 0, nullptr);
        if (!thread) return 2;
        ::WaitForSingleObject(thread, INFINITE);
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "wordless") == 0) {
        HANDLE marker = ::CreateFileA(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        if (marker != INVALID_HANDLE_VALUE) {
            ::CloseHandle(marker);
            return 3;
        }
        std::puts("the second start");
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "hangs") == 0) {
        std::puts("the line before the hang");
        std::fflush(stdout);
        ::Sleep(INFINITE);
    }
    if (argc >= 2 && std::strcmp(argv[1], "says") == 0) {
        std::fputs("harness_probe: a fault named\n", stderr);
        return 1;
    }
    return 2;
}
