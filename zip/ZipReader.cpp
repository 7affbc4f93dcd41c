// The portable part of the reader: open, item information, finding and reading items.
#include "zip/ZipReader.h"

#include <cstring>
#include <new>

#include "zip/ZipArchive.h"
#include "zip/ZipPlatform.h"

HZIP OpenZipFromMemory(const void* data, uint32_t size, const char* password) {
    zipfmt::Directory dir;
    if (!zipfmt::FindDirectory(static_cast<const uint8_t*>(data), size, dir)) return nullptr;
    ZipArchive* za = new (std::nothrow) ZipArchive;
    if (za == nullptr) return nullptr;
    za->data = static_cast<const uint8_t*>(data);
    za->size = size;
    za->dir = dir;
    // An empty password still counts as one: items are then checked against it, while null makes
    // encrypted items fail at once.
    if (password != nullptr) {
        za->hasPassword = true;
        za->password = password;
    }
    return za;
}

ZRESULT CloseZip(HZIP hz) {
    if (hz == nullptr) return ZR_ARGS;
    delete hz;
    return ZR_OK;
}

ZRESULT GetZipItem(HZIP hz, int index, ZIPENTRY* ze) {
    ZipArchive* za = hz;
    if (za == nullptr || ze == nullptr) return ZR_ARGS;
    if (index < -1 || (index >= 0 && uint32_t(index) >= za->dir.count)) return ZR_ARGS;
    if (index == -1) {
        std::memset(ze, 0, sizeof(*ze));
        ze->index = int32_t(za->dir.count);
        return ZR_OK;
    }
    // A hit returns without moving za.current, so code that needs the central entry must call
    // ZipSeekEntry itself. Damaged entries are remembered along with their result.
    if (index == za->lastIndex) {
        *ze = za->lastEntry;
        return za->lastResult;
    }
    if (!ZipSeekEntry(*za, index)) {
        std::memset(ze, 0, sizeof(*ze));
        ze->index = index;
        return ZR_CORRUPT;
    }
    ZRESULT r = ZipFillEntry(*za, index, *ze);
    za->lastIndex = index;
    za->lastEntry = *ze;
    za->lastResult = r;
    return r;
}

namespace {

// Both strings must end with a NUL, which is also what stops the loop.
bool SameName(const ZipChar* a, const ZipChar* b, bool ignoreCase) {
    for (;; ++a, ++b) {
        ZipChar x = *a, y = *b;
        if (x == '\\') x = '/';
        if (y == '\\') y = '/';
        if (ignoreCase) {
            if (x >= 'A' && x <= 'Z') x = ZipChar(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = ZipChar(y - 'A' + 'a');
        }
        if (x != y) return false;
        if (x == 0) return true;
    }
}

}  // namespace

// Walks the items in index order, so the first of several equal names wins.
ZRESULT FindZipItem(HZIP hz, const ZipChar* name, bool ignoreCase, int* index, ZIPENTRY* ze) {
    ZipArchive* za = hz;
    if (za == nullptr || name == nullptr || index == nullptr) return ZR_ARGS;
    // Looked-up paths are sanitised like stored names, so "/bk/bg.png" finds "bk/bg.png".
    ZipString wanted = SanitiseZipName(ZipString(name));
    ZIPENTRY entry;
    for (uint32_t i = 0; i < za->dir.count; ++i) {
        ZRESULT r = GetZipItem(hz, int(i), &entry);
        if (r != ZR_OK && r != ZR_CORRUPT) return r;
        // ZR_CORRUPT has two causes. If the seek succeeds, only the local header is bad and the
        // name can still be compared; if it fails, no later entry can be reached either, so the
        // search ends.
        if (r == ZR_CORRUPT && !ZipSeekEntry(*za, int(i))) return ZR_NOTFOUND;
        if (SameName(entry.name, wanted.c_str(), ignoreCase)) {
            *index = int(i);
            if (ze != nullptr) *ze = entry;
            return ZR_OK;
        }
    }
    *index = -1;
    return ZR_NOTFOUND;
}

ZRESULT FindZipItemA(HZIP hz, const char* name, bool ignoreCase, int* index, ZIPENTRY* ze) {
    if (name == nullptr) return ZR_ARGS;
    ZipString wide = ZipNameToUtf16(name, std::strlen(name));
    return FindZipItem(hz, wide.c_str(), ignoreCase, index, ze);
}

// Chunks appended before a failure stay in out, so its content counts only with ZR_OK.
ZRESULT ReadZipItem(HZIP hz, int index, std::vector<unsigned char>& out) {
    ZipArchive* za = hz;
    out.clear();
    if (za == nullptr) return ZR_ARGS;
    return ZipForEachChunk(*za, index, [&out](const uint8_t* chunk, uint32_t n) {
        out.insert(out.end(), chunk, chunk + n);
        return ZR_OK;
    });
}

ZRESULT UnzipItemToMemory(HZIP hz, int index, void* buffer, uint32_t size, uint32_t* written) {
    ZipArchive* za = hz;
    if (written != nullptr) *written = 0;
    if (za == nullptr || (buffer == nullptr && size > 0)) return ZR_ARGS;
    if (index < 0 || uint32_t(index) >= za->dir.count) return ZR_ARGS;
    if (!ZipSeekEntry(*za, index)) return ZR_DATA;
    // The copy below has no bound of its own: it relies on this check and on CZipItemStream::Read
    // stopping at uncSize.
    if (za->current.uncSize > size) return ZR_MEMSIZE;
    uint32_t at = 0;
    ZRESULT r = ZipForEachChunk(*za, index, [&](const uint8_t* chunk, uint32_t n) {
        std::memcpy(static_cast<uint8_t*>(buffer) + at, chunk, n);
        at += n;
        return ZR_OK;
    });
    // Set on failure too, giving the bytes copied before the error.
    if (written != nullptr) *written = at;
    return r;
}
