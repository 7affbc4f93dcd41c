// Fuzz target: open, item information and item data of arbitrary bytes, with and without a
// password. Besides memory errors it checks that no item name can climb out of the folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "zip/ZipName.h"
#include "zip/ZipPlatform.h"
#include "zip/ZipReader.h"

namespace {

bool Separator(ZipChar c) { return c == '\\' || c == '/'; }

// Aborts when a sanitised name is absolute, has a drive or climbs above its folder.
void CheckStaysInside(const ZipChar* name) {
    ZipString s(name);
    if (s.size() >= ZIP_MAX_NAME) std::abort();
    if (!s.empty() && Separator(s[0])) std::abort();
    if (s.size() >= 2 && s[1] == ':') std::abort();
    long depth = 0;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = start;
        while (end < s.size() && !Separator(s[end])) ++end;
        ZipString step = s.substr(start, end - start);
        size_t dots = 0;
        bool onlyDots = true;
        for (ZipChar c : step) {
            if (c == '.')
                ++dots;
            else if (c != ' ')
                onlyDots = false;
        }
        if (onlyDots && dots >= 2) {
            if (--depth < 0) std::abort();
        } else if (!onlyDots) {
            ++depth;
        }
        start = end + 1;
    }
}

void Exercise(const uint8_t* data, size_t size, const char* password) {
    HZIP hz = OpenZipFromMemory(data, uint32_t(size), password);
    if (hz == nullptr) return;
    ZIPENTRY ze;
    if (GetZipItem(hz, -1, &ze) != ZR_OK) std::abort();
    int count = ze.index < 32 ? ze.index : 32;
    std::vector<unsigned char> out;
    for (int i = 0; i < count; ++i) {
        GetZipItem(hz, i, &ze);
        CheckStaysInside(ze.name);
        ReadZipItem(hz, i, out);
        if (ze.unc_size >= 0 && out.size() > size_t(uint32_t(ze.unc_size))) std::abort();
    }
    // Backwards and by name.
    if (count > 1) GetZipItem(hz, 0, &ze);
    int index;
    FindZipItemA(hz, "a/b.png", true, &index, &ze);
    CloseZip(hz);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Exercise(data, size, nullptr);
    Exercise(data, size, "pw");
    // The name sanitiser on its own, on raw bytes.
    ZipString name =
        SanitiseZipName(ZipNameToUtf16(reinterpret_cast<const char*>(data), size < 600 ? size : 600));
    CheckStaysInside(name.c_str());
    return 0;
}
