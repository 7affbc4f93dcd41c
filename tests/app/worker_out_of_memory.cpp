// Linked into setup_oom.exe only: the install worker's first step asks the heap for more than it
// can give, as a run can when the payload leaves too little memory. The program is otherwise
// linked as the shipped one, with its stand-ins for the runtime's throw helpers.
#include <cstddef>
#include <new>

#include "install/InstallTestHooks.h"

namespace {

void* volatile g_sink = nullptr;

void RunOutOfMemory(InstallMoment moment) {
    if (moment == InstallMoment::InputsRead) g_sink = ::operator new(static_cast<std::size_t>(-1) / 2);
}

struct InstallHook {
    InstallHook() { g_installTestHooks.atInstallMoment = &RunOutOfMemory; }
} g_hook;

}  // namespace
