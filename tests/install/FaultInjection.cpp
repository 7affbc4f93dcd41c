#include "FaultInjection.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <type_traits>

namespace fault {
namespace {

// Every function of the engine's imports that can fail, with the result and the error its
// failure documents. Imports left out cannot fail in a way a caller could see (GetLastError,
// GetLocalTime, the critical sections), fail only for a handle that is not valid (CloseHandle,
// FindClose, RegCloseKey, SetEvent, ResetEvent), release their object whatever they return
// (fclose, free), or fail only for a buffer too small or a bad format (the wide printf family,
// whose callers all pass constant formats and buffers that fit).
// Columns: import library, function, failure result, error, traits.
#define INSTALL_FAULT_HOOKS(X)                                                                         \
    /* Files and folders. */                                                                           \
    X("kernel32.dll", CreateFileW, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED, kPlain)                  \
    X("kernel32.dll", WriteFile, FALSE, ERROR_DISK_FULL, kPlain)                                       \
    X("kernel32.dll", SetFileTime, FALSE, ERROR_ACCESS_DENIED, kPlain)                                 \
    X("kernel32.dll", SetEndOfFile, FALSE, ERROR_DISK_FULL, kPlain)                                    \
    X("kernel32.dll", SetFilePointerEx, FALSE, ERROR_ACCESS_DENIED, kPlain)                            \
    X("kernel32.dll", GetFileSizeEx, FALSE, ERROR_ACCESS_DENIED, kPlain)                               \
    X("kernel32.dll", GetFileInformationByHandle, FALSE, ERROR_ACCESS_DENIED, kPlain)                  \
    X("kernel32.dll", GetFinalPathNameByHandleW, 0, ERROR_NOT_ENOUGH_MEMORY, kPlain)                   \
    X("kernel32.dll", SetFileInformationByHandle, FALSE, ERROR_ACCESS_DENIED, kPlain)                  \
    X("kernel32.dll", GetFileAttributesW, INVALID_FILE_ATTRIBUTES, ERROR_ACCESS_DENIED, kPlain)        \
    X("kernel32.dll", GetFileAttributesExW, FALSE, ERROR_ACCESS_DENIED, kPlain)                        \
    X("kernel32.dll", DeleteFileW, FALSE, ERROR_ACCESS_DENIED, kPlain)                                 \
    X("kernel32.dll", FindFirstFileW, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED, kPlain)               \
    X("kernel32.dll", GetFullPathNameW, 0, ERROR_NOT_ENOUGH_MEMORY, kPlain)                            \
    X("kernel32.dll", CreateDirectoryW, FALSE, ERROR_ACCESS_DENIED, kPlain)                            \
    X("shlwapi.dll", PathIsDirectoryW, FALSE, ERROR_ACCESS_DENIED, kPlain)                             \
    X("kernel32.dll", WritePrivateProfileStringW, FALSE, ERROR_ACCESS_DENIED, kPlain)                  \
    /* The payload resource and its copy. */                                                           \
    X("kernel32.dll", FindResourceW, 0, ERROR_RESOURCE_TYPE_NOT_FOUND, kPlain)                         \
    X("kernel32.dll", LoadResource, 0, ERROR_NOT_ENOUGH_MEMORY, kPlain)                                \
    X("kernel32.dll", SizeofResource, 0, ERROR_RESOURCE_DATA_NOT_FOUND, kPlain)                        \
    X("kernel32.dll", LockResource, 0, ERROR_NOT_ENOUGH_MEMORY, kPlain)                                \
    X("kernel32.dll", VirtualAlloc, 0, ERROR_NOT_ENOUGH_MEMORY, kAllocation)                           \
    /* Registry. */                                                                                    \
    X("advapi32.dll", RegOpenKeyExW, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, kPlain)                 \
    X("advapi32.dll", RegCreateKeyExW, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, kPlain)               \
    X("advapi32.dll", RegSetValueExW, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, kPlain)                \
    X("advapi32.dll", RegQueryValueExW, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, kPlain)              \
    /* COM and the shell. */                                                                           \
    X("ole32.dll", CoInitialize, E_OUTOFMEMORY, ERROR_NOT_ENOUGH_MEMORY, kPlain)                       \
    X("ole32.dll", CoCreateInstance, E_OUTOFMEMORY, ERROR_NOT_ENOUGH_MEMORY, kPlain)                   \
    X("shell32.dll", SHGetMalloc, E_OUTOFMEMORY, ERROR_NOT_ENOUGH_MEMORY, kPlain)                      \
    X("shell32.dll", SHGetSpecialFolderLocation, E_OUTOFMEMORY, ERROR_NOT_ENOUGH_MEMORY, kPlain)       \
    X("shell32.dll", SHGetPathFromIDListW, FALSE, ERROR_NOT_ENOUGH_MEMORY, kPlain)                     \
    X("shell32.dll", SHGetSpecialFolderPathW, FALSE, ERROR_NOT_ENOUGH_MEMORY, kPlain)                  \
    /* Names, times, the module's own path, the outcome message. */                                    \
    X("kernel32.dll", GetModuleFileNameW, 0, ERROR_NOT_ENOUGH_MEMORY, kPlain)                          \
    X("kernel32.dll", MultiByteToWideChar, 0, ERROR_NO_UNICODE_TRANSLATION, kPlain)                    \
    X("kernel32.dll", SystemTimeToFileTime, FALSE, ERROR_INVALID_PARAMETER, kPlain)                    \
    X("kernel32.dll", LocalFileTimeToFileTime, FALSE, ERROR_INVALID_PARAMETER, kPlain)                 \
    X("kernel32.dll", CompareStringOrdinal, 0, ERROR_INVALID_PARAMETER, kPlain)                        \
    X("user32.dll", PostMessageW, FALSE, ERROR_NOT_ENOUGH_QUOTA, kPlain)                               \
    /* The log's lock and processes (not on the install path today). */                                \
    X("kernel32.dll", WaitForSingleObject, WAIT_FAILED, ERROR_INVALID_HANDLE, kPlain)                  \
    X("kernel32.dll", CreateToolhelp32Snapshot, INVALID_HANDLE_VALUE, ERROR_NOT_ENOUGH_MEMORY, kPlain) \
    X("kernel32.dll", Process32FirstW, FALSE, ERROR_NOT_ENOUGH_MEMORY, kPlain)                         \
    /* The C runtime: operator new and zlib allocate through malloc; the log's stream. */              \
    X("msvcrt.dll", malloc, 0, ENOMEM, kAllocation | kCrt)                                             \
    X("msvcrt.dll", calloc, 0, ENOMEM, kAllocation | kCrt)                                             \
    X("msvcrt.dll", realloc, 0, ENOMEM, kAllocation | kCrt)                                            \
    X("msvcrt.dll", _wfsopen, 0, EACCES, kCrt)                                                         \
    X("msvcrt.dll", fwrite, 0, ENOSPC, kCrt)                                                           \
    X("msvcrt.dll", fseek, -1, EINVAL, kCrt)                                                           \
    X("msvcrt.dll", ftell, -1, EINVAL, kCrt)

enum HookId : int {
#define FAULT_HOOK_ID(dll, fn, fail, error, traits) kHook_##fn,
    INSTALL_FAULT_HOOKS(FAULT_HOOK_ID)
#undef FAULT_HOOK_ID
    // Methods of the shell link that the hooked CoCreateInstance hands out (CShellLinkShim).
    kHook_SetPath,
    kHook_QueryInterface,
    kHook_Save,
    kHookTotal
};

extern Hook g_hooks[kHookTotal];

volatile LONG g_countingThread = 0;
volatile LONG g_armedIndex = -1;
volatile LONG g_armedCall = 0;
volatile LONG g_fired = 0;
volatile LONG g_primerIndex = -1;
volatile LONG g_primerCall = 0;
volatile LONG g_primerFired = 0;

bool OnCountingThread() {
    const LONG thread = g_countingThread;
    return thread != 0 && static_cast<DWORD>(thread) == ::GetCurrentThreadId();
}

// Counts the call when it is made on the counting thread; true when it is the armed one or the
// primer's.
bool TakeFault(int id) {
    if (!OnCountingThread()) return false;
    const LONG n = ++g_hooks[id].calls;
    if (id == g_primerIndex && n == g_primerCall) {
        g_primerFired = 1;
        for (Hook& hook : g_hooks) hook.callsAtPrimer = hook.calls;
        return true;
    }
    if (id != g_armedIndex || n != g_armedCall) return false;
    g_fired = 1;
    return true;
}

// A failing call leaves no object behind: out-pointers it would have filled are cleared.
template <typename T>
void ClearOut(T arg) {
    if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_pointer_t<T>;
        if constexpr (std::is_pointer_v<Pointee> && !std::is_const_v<Pointee>) {
            if (arg) *arg = nullptr;
        }
    }
}

template <typename R>
R FailWith(const Hook& hook) {
    if (hook.traits & kCrt)
        errno = static_cast<int>(hook.error);
    else
        ::SetLastError(hook.error);
    if constexpr (std::is_pointer_v<R>)
        return reinterpret_cast<R>(hook.failValue);
    else
        return static_cast<R>(hook.failValue);
}

template <typename T>
INT_PTR Bits(T value) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<INT_PTR>(value);
    else
        return static_cast<INT_PTR>(value);
}

// One wrapper per hooked function, of the function's own type and calling convention.
template <int Id, typename Fn>
struct Wrap;

template <int Id, typename R, typename... A>
struct Wrap<Id, R(WINAPI*)(A...)> {
    static R WINAPI Call(A... args) {
        if (TakeFault(Id)) {
            (ClearOut(args), ...);
            return FailWith<R>(g_hooks[Id]);
        }
        return reinterpret_cast<R(WINAPI*)(A...)>(g_hooks[Id].real)(args...);
    }
};

// The shell link of a run, handed out in place of the real one: every method goes on to the real
// object, and SetPath, QueryInterface and the file interface's Save count and can fail like the
// imports. The objects come from a small pool that is reused only between runs (no allocation);
// their reference counts are the real object's.
class CPersistFileShim : public IPersistFile {
public:
    void Attach(IPersistFile* inner) { m_inner = inner; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        const HRESULT hr = m_inner->QueryInterface(iid, out);
        if (SUCCEEDED(hr) && (IsEqualIID(iid, IID_IPersistFile) || IsEqualIID(iid, IID_IPersist)))
            *out = this;
        return hr;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_inner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_inner->Release(); }
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override { return m_inner->GetClassID(clsid); }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return m_inner->IsDirty(); }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD mode) override { return m_inner->Load(name, mode); }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR name, WINBOOL remember) override {
        if (TakeFault(kHook_Save)) return FailWith<HRESULT>(g_hooks[kHook_Save]);
        return m_inner->Save(name, remember);
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR name) override { return m_inner->SaveCompleted(name); }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* name) override { return m_inner->GetCurFile(name); }

private:
    IPersistFile* m_inner = nullptr;
};

class CShellLinkShim : public IShellLinkW {
public:
    void Attach(IShellLinkW* inner) { m_inner = inner; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (TakeFault(kHook_QueryInterface)) {
            if (out) *out = nullptr;
            return FailWith<HRESULT>(g_hooks[kHook_QueryInterface]);
        }
        const HRESULT hr = m_inner->QueryInterface(iid, out);
        if (FAILED(hr) || !out || !*out) return hr;
        if (IsEqualIID(iid, IID_IPersistFile)) {
            m_persist.Attach(static_cast<IPersistFile*>(*out));
            *out = static_cast<IPersistFile*>(&m_persist);
        } else if (IsEqualIID(iid, IID_IShellLinkW) || IsEqualIID(iid, IID_IUnknown)) {
            *out = static_cast<IShellLinkW*>(this);
        }
        return hr;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_inner->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_inner->Release(); }
    HRESULT STDMETHODCALLTYPE GetPath(LPWSTR file, int cch, WIN32_FIND_DATAW* data, DWORD flags) override {
        return m_inner->GetPath(file, cch, data, flags);
    }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE* pidl) override { return m_inner->GetIDList(pidl); }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE pidl) override { return m_inner->SetIDList(pidl); }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR name, int cch) override {
        return m_inner->GetDescription(name, cch);
    }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR name) override { return m_inner->SetDescription(name); }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR dir, int cch) override {
        return m_inner->GetWorkingDirectory(dir, cch);
    }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR dir) override {
        return m_inner->SetWorkingDirectory(dir);
    }
    HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR args, int cch) override {
        return m_inner->GetArguments(args, cch);
    }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR args) override { return m_inner->SetArguments(args); }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD* key) override { return m_inner->GetHotkey(key); }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD key) override { return m_inner->SetHotkey(key); }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int* show) override { return m_inner->GetShowCmd(show); }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int show) override { return m_inner->SetShowCmd(show); }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR path, int cch, int* icon) override {
        return m_inner->GetIconLocation(path, cch, icon);
    }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR path, int icon) override {
        return m_inner->SetIconLocation(path, icon);
    }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR path, DWORD reserved) override {
        return m_inner->SetRelativePath(path, reserved);
    }
    HRESULT STDMETHODCALLTYPE Resolve(HWND window, DWORD flags) override {
        return m_inner->Resolve(window, flags);
    }
    HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR file) override {
        if (TakeFault(kHook_SetPath)) return FailWith<HRESULT>(g_hooks[kHook_SetPath]);
        return m_inner->SetPath(file);
    }

private:
    IShellLinkW* m_inner = nullptr;
    CPersistFileShim m_persist;
};

// A run makes three links; past the pool the real object is handed out.
CShellLinkShim g_linkShims[8];
LONG g_linkShimsUsed = 0;

template <>
struct Wrap<kHook_CoCreateInstance, decltype(&::CoCreateInstance)> {
    static HRESULT WINAPI Call(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out) {
        if (TakeFault(kHook_CoCreateInstance)) {
            if (out) *out = nullptr;
            return FailWith<HRESULT>(g_hooks[kHook_CoCreateInstance]);
        }
        using Fn = decltype(&::CoCreateInstance);
        const HRESULT hr =
            reinterpret_cast<Fn>(g_hooks[kHook_CoCreateInstance].real)(clsid, outer, context, iid, out);
        const LONG pool = static_cast<LONG>(sizeof g_linkShims / sizeof g_linkShims[0]);
        if (SUCCEEDED(hr) && out && *out && OnCountingThread() && IsEqualCLSID(clsid, CLSID_ShellLink) &&
            IsEqualIID(iid, IID_IShellLinkW) && g_linkShimsUsed < pool) {
            CShellLinkShim& shim = g_linkShims[g_linkShimsUsed++];
            shim.Attach(static_cast<IShellLinkW*>(*out));
            *out = static_cast<IShellLinkW*>(&shim);
        }
        return hr;
    }
};

#if defined(__i386__)
// Where the conventions differ, the C runtime's functions are __cdecl.
template <int Id, typename R, typename... A>
struct Wrap<Id, R(__cdecl*)(A...)> {
    static R __cdecl Call(A... args) {
        if (TakeFault(Id)) {
            (ClearOut(args), ...);
            return FailWith<R>(g_hooks[Id]);
        }
        return reinterpret_cast<R(__cdecl*)(A...)>(g_hooks[Id].real)(args...);
    }
};
#endif

// The C runtime's declarations carry attributes (malloc, nothrow) that a function type used as a
// template argument drops; the wrapper needs only the type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wignored-attributes"
Hook g_hooks[kHookTotal] = {
#define FAULT_HOOK_ROW(dll, fn, fail, error, traits)                    \
    {dll,                                                               \
     #fn,                                                               \
     reinterpret_cast<void*>(&Wrap<kHook_##fn, decltype(&::fn)>::Call), \
     Bits(fail),                                                        \
     DWORD(error),                                                      \
     static_cast<unsigned>(traits),                                     \
     nullptr,                                                           \
     0,                                                                 \
     0,                                                                 \
     0},
    INSTALL_FAULT_HOOKS(FAULT_HOOK_ROW)
#undef FAULT_HOOK_ROW
    // Methods: no import slot of their own; there while CoCreateInstance is hooked.
    {"", "IShellLinkW::SetPath", nullptr, Bits(E_OUTOFMEMORY), ERROR_NOT_ENOUGH_MEMORY, kPlain, nullptr, 0, 0,
     0},
    {"", "IShellLinkW::QueryInterface", nullptr, Bits(E_NOINTERFACE), ERROR_NOT_ENOUGH_MEMORY, kPlain,
     nullptr, 0, 0, 0},
    {"", "IPersistFile::Save", nullptr, Bits(E_ACCESSDENIED), ERROR_ACCESS_DENIED, kPlain, nullptr, 0, 0, 0},
};
#pragma GCC diagnostic pop

void WriteSlot(IMAGE_THUNK_DATA* slot, void* value) {
    DWORD old = 0;
    ::VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &old);
    slot->u1.Function = reinterpret_cast<ULONG_PTR>(value);
    ::VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), old, &old);
}

// Calls visit(hook, slot) for each import slot of the program that belongs to a hooked function,
// matched by library and function name.
template <typename Visit>
void ForEachHookedSlot(Visit visit) {
    auto* base = reinterpret_cast<BYTE*>(::GetModuleHandleW(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return;
    for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name;
         ++desc) {
        const char* library = reinterpret_cast<const char*>(base + desc->Name);
        // The name table lists what each slot was bound to; without it there are no names.
        if (!desc->OriginalFirstThunk) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char* function = reinterpret_cast<const char*>(byName->Name);
            for (Hook& hook : g_hooks) {
                if (::lstrcmpiA(library, hook.dll) == 0 && ::lstrcmpA(function, hook.name) == 0)
                    visit(hook, slots);
            }
        }
    }
}

}  // namespace

Hook* Hooks() { return g_hooks; }

int HookCount() { return kHookTotal; }

int Install() {
    ForEachHookedSlot([](Hook& hook, IMAGE_THUNK_DATA* slot) {
        void* current = reinterpret_cast<void*>(slot->u1.Function);
        if (current == hook.wrapper) return;
        if (!hook.real) hook.real = current;
        WriteSlot(slot, hook.wrapper);
        ++hook.slots;
    });
    for (int id : {kHook_SetPath, kHook_QueryInterface, kHook_Save})
        g_hooks[id].real = g_hooks[kHook_CoCreateInstance].real;
    int hooked = 0;
    for (const Hook& hook : g_hooks)
        if (hook.real) ++hooked;
    return hooked;
}

void Restore() {
    ForEachHookedSlot([](Hook& hook, IMAGE_THUNK_DATA* slot) {
        if (reinterpret_cast<void*>(slot->u1.Function) == hook.wrapper && hook.real)
            WriteSlot(slot, hook.real);
    });
}

void SetCountingThread(DWORD threadId) {
    ::InterlockedExchange(&g_countingThread, static_cast<LONG>(threadId));
}

void ResetCounts() {
    Arm(-1, 0);
    g_primerFired = 0;
    g_linkShimsUsed = 0;
    for (Hook& hook : g_hooks) hook.calls = hook.callsAtPrimer = 0;
}

void Prime(int index, LONG nth) {
    g_primerFired = 0;
    g_primerCall = nth;
    ::InterlockedExchange(&g_primerIndex, index);
}

bool PrimerFired() { return g_primerFired != 0; }

void Arm(int index, LONG nth) {
    g_fired = 0;
    g_armedCall = nth;
    ::InterlockedExchange(&g_armedIndex, index);
}

bool Fired() { return g_fired != 0; }

const char* ArmedName() {
    const LONG index = g_armedIndex;
    return index >= 0 && index < kHookTotal ? g_hooks[index].name : nullptr;
}

LONG ArmedCall() { return g_armedCall; }

const char* PrimerName() {
    const LONG index = g_primerIndex;
    return index >= 0 && index < kHookTotal ? g_hooks[index].name : nullptr;
}

LONG PrimerCall() { return g_primerCall; }

}  // namespace fault
