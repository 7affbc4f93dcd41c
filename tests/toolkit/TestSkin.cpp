/*
 * Copies the skin archive from the program's own resources into a static string on first use and
 * hands it to CResourceArchive, so the pointer passed on stays valid until the static is destroyed
 * at program exit.
 */
#include "TestSkin.h"
#include "toolkit/base/ResourceArchive.h"
#include <windows.h>

const std::string& TestSkinBytes() {
    static const std::string bytes = [] {
        HMODULE self = ::GetModuleHandleW(nullptr);
        HRSRC res = ::FindResourceW(self, L"TOOLKIT_TEST_SKIN", MAKEINTRESOURCEW(10) /* RT_RCDATA */);
        if (!res) return std::string();
        HGLOBAL h = ::LoadResource(self, res);
        const DWORD size = ::SizeofResource(self, res);
        const void* p = h ? ::LockResource(h) : nullptr;
        return p ? std::string(static_cast<const char*>(p), size) : std::string();
    }();
    return bytes;
}

bool UseTestSkin() {
    CResourceArchive::SetInstance(::GetModuleHandleW(nullptr));
    // An archive that is already there is kept, so calling this again is cheap and succeeds.
    if (CResourceArchive::HasResourceZip()) return true;
    const std::string& bytes = TestSkinBytes();
    if (bytes.empty()) return false;
    return CResourceArchive::SetResourceZip(bytes.data(), static_cast<unsigned>(bytes.size()),
                                            TK_TEST_SKIN_PASSWORD);
}
