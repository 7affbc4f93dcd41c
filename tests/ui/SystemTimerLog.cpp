/*
 * Swaps the program's import slots for SetTimer and KillTimer to two static recorders and puts the
 * real functions back on destruction. The constructor looks up the real functions and publishes
 * the instance in g_timerLog before it patches, because a recorder can run as soon as its slot is
 * written and needs both. A recorder adds a Call under m_lock, then forwards and returns the real
 * result. Readers get copies made under the same lock, so a window thread can go on adding while a
 * test looks.
 */
#include "SystemTimerLog.h"

namespace {

using SetTimerFn = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
using KillTimerFn = BOOL(WINAPI*)(HWND, UINT_PTR);

CSystemTimerLog* g_timerLog = nullptr;
SetTimerFn g_realSetTimer = nullptr;
KillTimerFn g_realKillTimer = nullptr;

// Replaces every slot of the program's import address table that holds `from` by `to`; returns
// how many it replaced.
int PatchImports(void* from, void* to) {
    // A module handle is the address the image is mapped at, and the offsets in its headers count
    // from there. The null name means the executable itself, so calls made by DLLs through their
    // own tables are not recorded.
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return 0;
    int patched = 0;
    // The descriptor list ends with a zeroed entry and each address table with a zero slot, hence
    // the two loop conditions.
    for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name;
         ++desc) {
        for (auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk); slot->u1.Function;
             ++slot) {
            if (reinterpret_cast<void*>(slot->u1.Function) != from) continue;
            DWORD old = 0;
            ::VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &old);
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(to);
            ::VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), old, &old);
            ++patched;
        }
    }
    return patched;
}

}  // namespace

CSystemTimerLog::CSystemTimerLog() {
    HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    g_realSetTimer =
        reinterpret_cast<SetTimerFn>(reinterpret_cast<void*>(::GetProcAddress(user32, "SetTimer")));
    g_realKillTimer =
        reinterpret_cast<KillTimerFn>(reinterpret_cast<void*>(::GetProcAddress(user32, "KillTimer")));
    g_timerLog = this;
    // If no SetTimer slot is found, && skips the KillTimer patch.
    m_installed =
        PatchImports(reinterpret_cast<void*>(g_realSetTimer), reinterpret_cast<void*>(&RecordSetTimer)) > 0 &&
        PatchImports(reinterpret_cast<void*>(g_realKillTimer), reinterpret_cast<void*>(&RecordKillTimer)) > 0;
}

CSystemTimerLog::~CSystemTimerLog() {
    // The same patch with its arguments swapped: slots are found by the recorder's address.
    PatchImports(reinterpret_cast<void*>(&RecordSetTimer), reinterpret_cast<void*>(g_realSetTimer));
    PatchImports(reinterpret_cast<void*>(&RecordKillTimer), reinterpret_cast<void*>(g_realKillTimer));
    g_timerLog = nullptr;
}

UINT_PTR WINAPI CSystemTimerLog::RecordSetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    // Logged before the call, so a SetTimer that fails is in the log too, with the id that was
    // passed in.
    if (g_timerLog) g_timerLog->Add({true, hWnd, id, elapse});
    return g_realSetTimer(hWnd, id, elapse, proc);
}

BOOL WINAPI CSystemTimerLog::RecordKillTimer(HWND hWnd, UINT_PTR id) {
    if (g_timerLog) g_timerLog->Add({false, hWnd, id, 0});
    return g_realKillTimer(hWnd, id);
}

void CSystemTimerLog::Add(const Call& call) {
    CSectionGuard lock(&m_lock);
    m_calls.push_back(call);
}

std::vector<CSystemTimerLog::Call> CSystemTimerLog::Calls() const {
    CSectionGuard lock(&m_lock);
    return m_calls;
}

std::vector<CSystemTimerLog::Call> CSystemTimerLog::CallsOn(HWND hWnd) const {
    std::vector<Call> out;
    for (const Call& c : Calls())
        if (c.hWnd == hWnd) out.push_back(c);
    return out;
}
