/*
 * Locks the skin resource, copies it to the heap, registers the copy with the toolkit, then tests
 * the archive by reading one layout.
 */
#include "app/SkinArchive.h"

#include <cstring>
#include <new>
#include <vector>

#include "support/ModuleResource.h"
#include "toolkit/Toolkit.h"

namespace {
const WORD kSkinResourceId = 102;
const wchar_t kSkinResourceType[] = L"ZIPRES";
}  // namespace

bool LoadSkinArchive(const char* password) {
    const ModuleResource skin = LockModuleResource(CResourceArchive::GetResourceInstance(),
                                                   MAKEINTRESOURCEW(kSkinResourceId), kSkinResourceType);
    if (skin.result != ResourceLookup::Found) return false;

    // The toolkit reads from this buffer until the process ends; it is never freed.
    unsigned char* copy = new (std::nothrow) unsigned char[skin.size];
    if (!copy) return false;
    // The copy must precede FreeResource, since skin.data points into the loaded resource.
    std::memcpy(copy, skin.data, skin.size);
    ::FreeResource(skin.loaded);

    if (!CPaintManagerUI::SetResourceZip(copy, skin.size, password)) return false;
    // A trial read: a zero-length main.xml fails like an unreadable one.
    std::vector<unsigned char> layout;
    return CResourceArchive::ReadFile(L"main.xml", layout) && !layout.empty();
}
