#include "zip/ZipName.h"

namespace {

bool IsSeparator(ZipChar c) { return c == '\\' || c == '/'; }

// A step made of dots and spaces with at least two dots. Windows trims trailing dots and
// spaces from names, so "..", ".. " and "..." may all climb; they are all treated as parent steps.
bool IsParentStep(const ZipChar* s, size_t n) {
    size_t dots = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] == '.')
            ++dots;
        else if (s[i] != ' ')
            return false;
    }
    return dots >= 2;
}

bool IsCurrentStep(const ZipChar* s, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (s[i] != '.' && s[i] != ' ') return false;
    return true;  // "", ".", " ": no change of depth
}

// The length of the prefix that ends with the first step climbing above the start (including
// its separator), or 0 when the path never does.
size_t EscapingPrefix(const ZipString& s) {
    long depth = 0;
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = start;
        while (end < s.size() && !IsSeparator(s[end])) ++end;
        const ZipChar* step = s.data() + start;
        size_t n = end - start;
        if (IsParentStep(step, n)) {
            if (--depth < 0) return end < s.size() ? end + 1 : end;
        } else if (!IsCurrentStep(step, n)) {
            ++depth;
        }
        start = end + 1;
    }
    return 0;
}

}  // namespace

ZipString ZipUtf8ToUtf16(const char* bytes, size_t length) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    ZipString out;
    out.reserve(length);
    size_t i = 0;
    while (i < length) {
        unsigned c = p[i];
        // Continuation bytes that follow the lead byte; 4 marks a byte that cannot lead.
        size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        uint32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = extra < 4 && length - i > extra;
        for (size_t k = 1; ok && k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        static const uint32_t lowest[4] = {0, 0x80, 0x800, 0x10000};
        if (ok && (cp < lowest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            out.push_back(ZipChar(0xFFFD));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out.push_back(ZipChar(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(ZipChar(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(ZipChar(cp));
        }
        i += extra + 1;
    }
    return out;
}

ZipString SanitiseZipName(ZipString s) {
    static const ZipChar patterns[4][5] = {{'\\', '.', '.', '\\', 0},
                                           {'\\', '.', '.', '/', 0},
                                           {'/', '.', '.', '/', 0},
                                           {'/', '.', '.', '\\', 0}};
    // Cut first (the name ends at a NUL, and has at most 259 characters): every step below
    // only shortens the text from the front, so what comes out is what was checked.
    size_t nul = s.find(ZipChar(0));
    if (nul != ZipString::npos) s.resize(nul);
    if (s.size() > size_t(ZIP_MAX_NAME - 1)) {
        s.resize(ZIP_MAX_NAME - 1);
        if (s.back() >= 0xD800 && s.back() <= 0xDBFF) s.pop_back();
    }
    for (;;) {
        if (s.size() >= 2 && s[1] == ':') {
            s.erase(0, 2);
            continue;
        }
        if (!s.empty() && IsSeparator(s[0])) {
            s.erase(0, 1);
            continue;
        }
        bool dropped = false;
        for (const ZipChar* pattern : patterns) {
            size_t at = s.find(pattern);
            if (at != ZipString::npos) {
                s.erase(0, at + 4);
                dropped = true;
                break;
            }
        }
        if (dropped) continue;
        // Leading parent steps ("../x", "..\x", ".."), and any later step that would still
        // climb above the folder ("./.."), are dropped with everything in front of them.
        size_t escape = EscapingPrefix(s);
        if (escape > 0) {
            s.erase(0, escape);
            continue;
        }
        break;
    }
    return s;
}
