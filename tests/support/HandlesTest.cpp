/*
 * Checks that the owners of kernel handles, search handles, GDI objects, memory DCs, registry
 * keys, COM apartments and COM references release what they hold once and at the right moment. A
 * typical test lets an owner take a raw resource in an inner scope, keeps the raw value and asks
 * the system afterwards whether it is still alive. COM apartments are probed on a thread of their
 * own, and reference counting with a stack object whose count the test reads directly.
 */
#include <gtest/gtest.h>

#include "TestThread.h"
#include "support/Handles.h"

namespace {

// The query fails for a closed handle. Windows may give the same value to a handle created later,
// so ask before anything else is opened.
bool HandleIsOpen(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != FALSE;
}

TEST(KernelHandle, ClosesWhatItOwnsOnceAtTheEndOfItsScope) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    {
        CKernelHandle owner(raw);
        EXPECT_TRUE(owner.IsValid());
        EXPECT_TRUE(HandleIsOpen(raw));
    }
    EXPECT_FALSE(HandleIsOpen(raw));
}

TEST(KernelHandle, MoveHandsOwnershipOverAndDetachGivesItUp) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    CKernelHandle first(raw);
    CKernelHandle second(std::move(first));
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(second.Get(), raw);
    // Had the move left the raw value behind in first, this call would close the event under
    // second.
    first.Close();  // the moved-from owner must not close the handle it gave away
    EXPECT_TRUE(HandleIsOpen(raw));

    // After Detach the test owns the event again and has to close it itself, below.
    HANDLE detached = second.Detach();
    EXPECT_FALSE(second.IsValid());
    second.Close();
    EXPECT_TRUE(HandleIsOpen(detached));
    EXPECT_TRUE(CloseHandle(detached));
}

TEST(KernelHandle, ResetReleasesThePreviousHandle) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE b = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CKernelHandle owner(a);
    // Reset closes a before the owner is left with b; without an argument it closes b and leaves
    // the owner empty.
    owner.Reset(b);
    EXPECT_FALSE(HandleIsOpen(a));
    EXPECT_TRUE(HandleIsOpen(b));
    owner.Reset();
    EXPECT_FALSE(HandleIsOpen(b));
}

TEST(KernelHandle, FailureValuesAreNeverUsable) {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, CreateEventW as null; the owner has to
    // treat both as empty.
    CKernelHandle fromFile(INVALID_HANDLE_VALUE);
    CKernelHandle fromCreate(nullptr);
    EXPECT_FALSE(fromFile);
    EXPECT_FALSE(fromCreate);
    WIN32_FIND_DATAW found = {};
    // The folder does not exist, so the search yields INVALID_HANDLE_VALUE, which the find owner
    // must also read as empty.
    CFindHandle search(FindFirstFileW(L"C:\\no-such-folder-here\\*", &found));
    EXPECT_FALSE(search);
}

TEST(KernelHandleOrInvalid, ReadsInvalidOnceClosedAndNeverClosesAFailedCreation) {
    HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr);
    CKernelHandleOrInvalid owner(raw);
    EXPECT_TRUE(owner);
    owner.Close();
    EXPECT_FALSE(HandleIsOpen(raw));
    EXPECT_EQ(owner.Get(), INVALID_HANDLE_VALUE);
    CKernelHandleOrInvalid empty;
    EXPECT_EQ(empty.Get(), INVALID_HANDLE_VALUE);
    // A null from a failed creation is kept as null, although an empty or closed owner reads
    // INVALID_HANDLE_VALUE; both test false.
    CKernelHandleOrInvalid failed(nullptr);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.Get(), nullptr);  // told apart from a closed owner
}

TEST(GdiObject, DeletesEachKindAtTheEndOfItsScopeUnlessDetached) {
    // Raw copies outlive the inner scope so that the handles can be examined after their owners
    // are gone.
    HGDIOBJ brush = nullptr, font = nullptr, region = nullptr, kept = nullptr;
    {
        CGdiObject<HBRUSH> b(CreateSolidBrush(RGB(1, 2, 3)));
        CGdiObject<HFONT> f(
            CreateFontW(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial"));
        CGdiObject<HRGN> r(CreateRectRgn(0, 0, 4, 4));
        CGdiObject<HBITMAP> bitmap(CreateBitmap(2, 2, 1, 32, nullptr));
        brush = b.Get();
        font = f.Get();
        region = r.Get();
        EXPECT_EQ(GetObjectType(brush), DWORD(OBJ_BRUSH));
        EXPECT_EQ(GetObjectType(font), DWORD(OBJ_FONT));
        EXPECT_EQ(GetObjectType(region), DWORD(OBJ_REGION));
        CGdiObject<HBITMAP> moved(std::move(bitmap));
        EXPECT_FALSE(bitmap);
        // The bitmap passes from bitmap to moved and then to the test, so neither owner deletes it
        // and the DeleteObject at the end is required.
        kept = moved.Detach();
        EXPECT_FALSE(moved);
    }
    // GetObjectType answers 0 for a handle that no longer names an object.
    EXPECT_EQ(GetObjectType(brush), 0u);
    EXPECT_EQ(GetObjectType(font), 0u);
    EXPECT_EQ(GetObjectType(region), 0u);
    EXPECT_EQ(GetObjectType(kept), DWORD(OBJ_BITMAP));
    EXPECT_TRUE(DeleteObject(kept));
}

TEST(MemoryDcHandle, DeletesTheDcWithItsOwner) {
    HDC raw = nullptr;
    {
        CMemoryDcHandle dc(CreateCompatibleDC(nullptr));
        ASSERT_TRUE(dc);
        raw = dc.Get();
        EXPECT_EQ(GetObjectType(raw), DWORD(OBJ_MEMDC));
    }
    EXPECT_EQ(GetObjectType(raw), 0u);
}

// On threads of their own, so that the test runner's apartment is not touched. CoInitialize
// answers S_FALSE while the thread is in an apartment and S_OK once it has left it.
HRESULT OnFreshThread(HRESULT (*probe)()) {
    // Stays E_UNEXPECTED if the probe never runs. The worker writes it and this thread reads it
    // only after Join, so no lock is needed.
    HRESULT result = E_UNEXPECTED;
    CTestThread worker([&] { result = probe(); });
    worker.Join();
    return result;
}

TEST(ComInitialization, LeavesAtTheEndOfItsScope) {
    EXPECT_EQ(OnFreshThread([] {
                  {
                      CComInitialization com;
                      if (!com.Succeeded()) return E_FAIL;
                      // A second CoInitialize answers S_FALSE while the owner holds the apartment.
                      // It still counts as an entry, so it is balanced at once.
                      HRESULT held = CoInitialize(nullptr);
                      CoUninitialize();
                      if (held != S_FALSE) return E_FAIL;
                  }
                  // S_OK here means the thread's count had dropped to zero, so the owner's
                  // destructor did leave.
                  HRESULT after = CoInitialize(nullptr);
                  CoUninitialize();
                  return after;
              }),
              S_OK);
}

TEST(ComInitialization, AnEarlyLeaveIsTheOnlyOne) {
    EXPECT_EQ(OnFreshThread([] {
                  if (FAILED(CoInitialize(nullptr))) return E_FAIL;  // held around the owner
                  HRESULT after = E_FAIL;
                  {
                      CComInitialization com;  // S_FALSE: balanced all the same
                      if (!com.Succeeded()) return E_FAIL;
                      com.Uninitialize();
                      // The second call and the destructor must both do nothing. One leave too
                      // many would use up the outer entry, and the CoInitialize below would answer
                      // S_OK instead of S_FALSE.
                      com.Uninitialize();
                  }
                  after = CoInitialize(nullptr);  // S_FALSE: the outer apartment is still there
                  // Two leaves: one for the probe just above, one for the entry at the top.
                  CoUninitialize();
                  CoUninitialize();
                  return after;
              }),
              S_FALSE);
}

TEST(RegKey, PutReceivesAKeyThatIsClosedWithTheOwner) {
    HKEY raw = nullptr;
    {
        CRegKey key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.Put()), ERROR_SUCCESS);
        raw = key.Get();
        EXPECT_EQ(RegQueryInfoKeyW(raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
    }
    // The same query worked inside the scope; its failure now shows that the owner closed the key.
    EXPECT_NE(RegQueryInfoKeyW(raw, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
}

// A COM object that counts its references and answers for IUnknown only.
class CountedObject : public IUnknown {
public:
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown) {
            *out = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    // Does not delete at zero: the objects live on the test's stack, so the count can still be
    // read after the last release.
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
};

TEST(ComPtr, BalancesReferencesAcrossCopyMoveResetAndScope) {
    CountedObject object;
    {
        CComPtr<IUnknown> owner(&object);  // adopts the creator's reference
        EXPECT_EQ(object.refs, 1);
        {
            CComPtr<IUnknown> copy(owner);
            EXPECT_EQ(object.refs, 2);
            // A move hands over the reference without touching the count; only the copy before it
            // raised the count from 1 to 2.
            CComPtr<IUnknown> moved(std::move(copy));
            EXPECT_EQ(object.refs, 2);
            EXPECT_FALSE(copy);
        }
        EXPECT_EQ(object.refs, 1);

        CComPtr<IUnknown> asked;
        // The object's QueryInterface adds the reference and asked adopts it, so the count rises
        // by one, not two. The refused query below leaves both its target and the count as they
        // were.
        EXPECT_EQ(owner.QueryInterface(IID_IUnknown, asked), S_OK);
        EXPECT_EQ(object.refs, 2);
        CComPtr<IUnknown> refused;
        EXPECT_EQ(owner.QueryInterface(IID_IClassFactory, refused), E_NOINTERFACE);
        EXPECT_FALSE(refused);
        EXPECT_EQ(object.refs, 2);
        asked.Reset();
        EXPECT_EQ(object.refs, 1);

        CComPtr<IUnknown> self;
        self = owner;
        CComPtr<IUnknown>& alias = self;
        // Assigning an owner to itself must leave the count at 2: one reference for owner, one for
        // self.
        self = alias;
        EXPECT_EQ(object.refs, 2);
    }
    EXPECT_EQ(object.refs, 0);
}

TEST(ComPtr, PutReleasesTheHeldObjectBeforeReceivingAnother) {
    CountedObject first;
    CountedObject second;
    CComPtr<IUnknown> owner(&first);
    *owner.Put() = &second;
    // Put dropped the only reference to first, 1 to 0, before second went into the slot. The
    // object stored there is adopted without an AddRef, so second still counts 1 after Detach.
    EXPECT_EQ(first.refs, 0);
    EXPECT_EQ(owner.Get(), &second);
    IUnknown* detached = owner.Detach();
    EXPECT_EQ(detached, &second);
    EXPECT_EQ(second.refs, 1);
}

}  // namespace
