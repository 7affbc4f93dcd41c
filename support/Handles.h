// Small owners for the Windows handles the installer opens. Each one closes what it holds
// exactly once, on every path out of the scope that opened it; none can be copied, all can be
// moved. Use them instead of closing handles by hand.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <unknwn.h>

#include <utility>

namespace support_detail {

// Policy-driven unique owner. Traits supply the handle type, the empty value, the test for a
// usable handle and the release call.
template <typename Traits>
class CUniqueHandle {
public:
    typedef typename Traits::HandleType HandleType;

    CUniqueHandle() : m_h(Traits::Empty()) {}
    explicit CUniqueHandle(HandleType h) : m_h(h) {}
    ~CUniqueHandle() { Close(); }

    CUniqueHandle(const CUniqueHandle&) = delete;
    CUniqueHandle& operator=(const CUniqueHandle&) = delete;
    CUniqueHandle(CUniqueHandle&& other) noexcept : m_h(other.Detach()) {}
    CUniqueHandle& operator=(CUniqueHandle&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }

    HandleType Get() const { return m_h; }
    bool IsValid() const { return Traits::IsValid(m_h); }
    explicit operator bool() const { return IsValid(); }

    // Releases the current handle and returns the address to receive a new one, for the
    // functions that hand a handle back through an out-parameter (RegOpenKeyExW and friends).
    HandleType* Put() {
        Close();
        return &m_h;
    }

    // Takes ownership of h, releasing what was held before.
    void Reset(HandleType h = Traits::Empty()) {
        if (h == m_h) return;
        Close();
        m_h = h;
    }

    // Gives up ownership without releasing.
    HandleType Detach() {
        HandleType h = m_h;
        m_h = Traits::Empty();
        return h;
    }

    // Releases the handle now; safe to call on an empty owner.
    void Close() {
        if (Traits::IsValid(m_h)) Traits::Release(m_h);
        m_h = Traits::Empty();
    }

private:
    HandleType m_h;
};

struct RegKeyTraits {
    typedef HKEY HandleType;
    static HKEY Empty() { return nullptr; }
    static bool IsValid(HKEY h) { return h != nullptr; }
    static void Release(HKEY h) { ::RegCloseKey(h); }
};

// Kernel objects come back as null from most creators and as INVALID_HANDLE_VALUE from
// CreateFileW and CreateToolhelp32Snapshot; neither is ever closed.
struct KernelHandleTraits {
    typedef HANDLE HandleType;
    static HANDLE Empty() { return nullptr; }
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Release(HANDLE h) { ::CloseHandle(h); }
};

// The same objects for an owner whose "none" is INVALID_HANDLE_VALUE, so that a closed owner
// can be told from one whose creation failed.
struct KernelHandleOrInvalidTraits : KernelHandleTraits {
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
};

struct FindHandleTraits {
    typedef HANDLE HandleType;
    static HANDLE Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Release(HANDLE h) { ::FindClose(h); }
};

// Bitmaps, fonts, brushes, regions and pens; never deleted while selected into a DC.
template <typename T>
struct GdiObjectTraits {
    typedef T HandleType;
    static T Empty() { return nullptr; }
    static bool IsValid(T h) { return h != nullptr; }
    static void Release(T h) { ::DeleteObject(h); }
};

// A DC made by CreateCompatibleDC (or CreateDC); a DC lent by GetDC goes back through CWindowDC.
struct MemoryDcTraits {
    typedef HDC HandleType;
    static HDC Empty() { return nullptr; }
    static bool IsValid(HDC h) { return h != nullptr; }
    static void Release(HDC h) { ::DeleteDC(h); }
};

struct IconTraits {
    typedef HICON HandleType;
    static HICON Empty() { return nullptr; }
    static bool IsValid(HICON h) { return h != nullptr; }
    static void Release(HICON h) { ::DestroyIcon(h); }
};

}  // namespace support_detail

// An open registry key (RegOpenKeyExW, RegCreateKeyExW); closed with RegCloseKey.
typedef support_detail::CUniqueHandle<support_detail::RegKeyTraits> CRegKey;
// A kernel object handle (file, event, thread, process, semaphore); closed with CloseHandle.
typedef support_detail::CUniqueHandle<support_detail::KernelHandleTraits> CKernelHandle;
// A process or module snapshot (CreateToolhelp32Snapshot) is a kernel handle as well.
typedef CKernelHandle CSnapshotHandle;
// A kernel object handle that reads INVALID_HANDLE_VALUE once closed; closed with CloseHandle.
typedef support_detail::CUniqueHandle<support_detail::KernelHandleOrInvalidTraits> CKernelHandleOrInvalid;
// A directory search (FindFirstFileW); closed with FindClose.
typedef support_detail::CUniqueHandle<support_detail::FindHandleTraits> CFindHandle;
// A GDI object (HBITMAP, HFONT, HBRUSH, HRGN, HPEN); deleted with DeleteObject.
template <typename T>
using CGdiObject = support_detail::CUniqueHandle<support_detail::GdiObjectTraits<T>>;
// A memory DC (CreateCompatibleDC); deleted with DeleteDC.
typedef support_detail::CUniqueHandle<support_detail::MemoryDcTraits> CMemoryDcHandle;

// An icon loaded or created for the program's own use (not LR_SHARED); freed with DestroyIcon.
typedef support_detail::CUniqueHandle<support_detail::IconTraits> CIconHandle;

// A window's DC lent by GetDC, handed back with ReleaseDC, which needs the window as well.
class CWindowDC {
public:
    explicit CWindowDC(HWND hWnd) : m_hWnd(hWnd), m_hDC(::GetDC(hWnd)) {}
    ~CWindowDC() {
        if (m_hDC) ::ReleaseDC(m_hWnd, m_hDC);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;

    HDC Get() const { return m_hDC; }
    explicit operator bool() const { return m_hDC != nullptr; }

private:
    HWND m_hWnd;
    HDC m_hDC;
};

// COM on the calling thread, from construction until Uninitialize or the end of the scope,
// whichever comes first. S_FALSE (already initialised) counts as success and is balanced too.
class CComInitialization {
public:
    CComInitialization() : m_hr(::CoInitialize(nullptr)) {}
    ~CComInitialization() { Uninitialize(); }
    CComInitialization(const CComInitialization&) = delete;
    CComInitialization& operator=(const CComInitialization&) = delete;

    bool Succeeded() const { return SUCCEEDED(m_hr); }
    // Leaves COM now, where the order of the teardown asks for it; later calls do nothing.
    void Uninitialize() {
        if (SUCCEEDED(m_hr)) ::CoUninitialize();
        m_hr = E_FAIL;
    }

private:
    HRESULT m_hr;
};

// Holds one reference to a COM object and releases it when it goes.
template <typename T>
class CComPtr {
public:
    CComPtr() : m_p(nullptr) {}
    // Adopts a reference the caller already owns (no AddRef).
    explicit CComPtr(T* p) : m_p(p) {}
    ~CComPtr() { Reset(); }

    CComPtr(const CComPtr& other) : m_p(other.m_p) {
        if (m_p) m_p->AddRef();
    }
    CComPtr& operator=(const CComPtr& other) {
        if (this != &other) {
            if (other.m_p) other.m_p->AddRef();
            Reset(other.m_p);
        }
        return *this;
    }
    CComPtr(CComPtr&& other) noexcept : m_p(other.Detach()) {}
    CComPtr& operator=(CComPtr&& other) noexcept {
        if (this != &other) Reset(other.Detach());
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // Releases the current object and returns the address to receive a new reference.
    T** Put() {
        Reset();
        return &m_p;
    }
    // The same address typed for CoCreateInstance and QueryInterface.
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    // Adopts p (a reference the caller owns), releasing the object held before.
    void Reset(T* p = nullptr) {
        T* old = m_p;
        m_p = p;
        if (old) old->Release();
    }

    T* Detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    // Asks the held object for another interface; the result owns its reference.
    template <typename U>
    HRESULT QueryInterface(REFIID iid, CComPtr<U>& out) const {
        if (!m_p) return E_POINTER;
        return m_p->QueryInterface(iid, out.PutVoid());
    }

private:
    T* m_p;
};
