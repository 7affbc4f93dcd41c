/*
 * Keeps one module handle and one open ZIP archive in a function-local static and serves member
 * data out of that archive. SetResourceZip must succeed before ReadFile can deliver anything. It
 * drops the old archive before it checks its arguments, so after a refused or failed call no
 * archive is open and reads return false.
 */
#include "ResourceArchive.h"
#include "zip/ZipReader.h"
#include <cstring>

namespace {

const size_t kMaxPassword = 64;

struct ArchiveState {
    HINSTANCE instance = nullptr;
    CZipHandle zip;
    char password[kMaxPassword + 1] = {};
};

ArchiveState& State() {
    static ArchiveState state;
    return state;
}

}  // namespace

void CResourceArchive::SetInstance(HINSTANCE hInstance) { State().instance = hInstance; }

HINSTANCE CResourceArchive::GetInstance() { return State().instance; }

HINSTANCE CResourceArchive::GetResourceInstance() { return State().instance; }

bool CResourceArchive::SetResourceZip(const void* data, unsigned int size, const char* password) {
    ArchiveState& s = State();
    s.zip.Reset();
    SecureZeroMemory(s.password, sizeof s.password);
    if (!data || size == 0) return false;
    if (password) {
        // The scan stops after 65 characters: a password of 64 passes, while a longer one yields
        // 65 and is refused. The terminator comes from the zeroing above.
        size_t len = strnlen(password, kMaxPassword + 1);
        if (len > kMaxPassword) return false;
        std::memcpy(s.password, password, len);
    }
    s.zip.Reset(OpenZipFromMemory(data, size, password ? s.password : nullptr));
    return static_cast<bool>(s.zip);
}

bool CResourceArchive::HasResourceZip() { return static_cast<bool>(State().zip); }

bool CResourceArchive::ReadFile(const std::wstring& memberPath, std::vector<unsigned char>& data) {
    data.clear();
    ArchiveState& s = State();
    if (!s.zip || memberPath.empty()) return false;
    int index = -1;
    ZIPENTRY ze;
    if (FindZipItem(s.zip.Get(), memberPath.c_str(), false, &index, &ze) != ZR_OK) return false;
    if (ze.attr & ZIP_ATTR_DIRECTORY) return false;
    // A failed read may leave partial output, so the buffer is emptied.
    if (ReadZipItem(s.zip.Get(), index, data) != ZR_OK) {
        data.clear();
        return false;
    }
    return true;
}
