// Linked into setup_churn.exe only: after posting WM_INSTALL_DONE the worker keeps allocating
// and freeing for a minute, so that a close from the finished page ends it while it holds a
// lock of the heap, as a real worker can be ended in its last frees.
#include <windows.h>

#include <cstdlib>

#include "install/InstallTestHooks.h"

namespace {

void* volatile g_sink = nullptr;

void ChurnTheHeap() {
    const ULONGLONG end = ::GetTickCount64() + 60000;
    while (::GetTickCount64() < end) {
        for (int i = 0; i < 64; ++i) {
            void* block = std::malloc(64 + 32 * i);
            g_sink = block;
            std::free(block);
        }
    }
}

struct InstallHook {
    InstallHook() { g_installTestHooks.afterInstallDone = &ChurnTheHeap; }
} g_hook;

}  // namespace
