#include "app/SkinArchive.h"

#include <cstring>
#include <new>
#include <vector>

#include "toolkit/Toolkit.h"

namespace {
const WORD kSkinResourceId = 102;
const wchar_t kSkinResourceType[] = L"ZIPRES";
}  // namespace

bool LoadSkinArchive(const char* password) {
    const HINSTANCE module = CResourceArchive::GetResourceInstance();
    const HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(kSkinResourceId), kSkinResourceType);
    if (!resource) return false;
    const HGLOBAL loaded = ::LoadResource(module, resource);
    if (!loaded) return false;
    const DWORD size = ::SizeofResource(module, resource);
    const void* bytes = ::LockResource(loaded);
    if (size == 0 || !bytes) return false;

    // The toolkit reads from this buffer until the process ends; it is never freed.
    unsigned char* copy = new (std::nothrow) unsigned char[size];
    if (!copy) return false;
    std::memcpy(copy, bytes, size);
    ::FreeResource(loaded);

    if (!CPaintManagerUI::SetResourceZip(copy, size, password)) return false;
    std::vector<unsigned char> layout;
    return CResourceArchive::ReadFile(L"main.xml", layout) && !layout.empty();
}
