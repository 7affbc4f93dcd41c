/*
 * Builds the input of the extraction tests and reads back what came of it. The item helpers
 * describe entries, Pack turns them into archive bytes, Unzip runs the installer's extraction on
 * those bytes, and ListTree, GetTimes and FileBytes look at the result on disk. The data
 * generators depend only on size and seed, so a test can make the same bytes again to compare.
 */
#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "install/UnzipPackage.h"

static void ListInto(const std::wstring& root, const std::wstring& rel, std::set<std::wstring>& out) {
    WIN32_FIND_DATAW fd;
    std::wstring dir = rel.empty() ? root : root + L"\\" + rel;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    // A missing folder adds nothing, so ListTree cannot tell it from an empty one.
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = fd.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring childRel = rel.empty() ? name : rel + L"\\" + name;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Added before the descent, so an empty folder is listed as well.
            out.insert(childRel + L"\\");
            ListInto(root, childRel, out);
        } else {
            out.insert(childRel);
        }
    } while (FindNextFileW(h, &fd));
    FindClose(h);
}

std::set<std::wstring> ListTree(const std::wstring& root) {
    std::set<std::wstring> out;
    ListInto(root, L"", out);
    return out;
}

uint64_t FileTimeValue(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

bool GetTimes(const std::wstring& path, uint64_t& create, uint64_t& access, uint64_t& modify) {
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder, so this works for both.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    FILETIME c, a, m;
    bool ok = GetFileTime(h, &c, &a, &m) != 0;
    CloseHandle(h);
    create = FileTimeValue(c);
    access = FileTimeValue(a);
    modify = FileTimeValue(m);
    return ok;
}

uint64_t UnixToFileTimeValue(int64_t seconds) {
    // A FILETIME counts 100 ns steps from 1601, ten million a second; the constant is the distance
    // to 1970, so 0 seconds gives 116444736000000000.
    return uint64_t(seconds * 10000000LL + 116444736000000000LL);
}

// A xorshift step. State 0 would stay 0 for ever, which is why the callers start from seed | 1;
// seeds 4 and 5 therefore give the same data.
static uint32_t Next(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

std::vector<uint8_t> RandomData(size_t size, uint32_t seed) {
    uint32_t state = seed | 1;
    std::vector<uint8_t> out(size);
    for (auto& b : out) b = uint8_t(Next(state) >> 24);
    return out;
}

// Text-like runs, repeated snippets and a little noise: compresses roughly like a program.
std::vector<uint8_t> ProgramLikeData(size_t size, uint32_t seed) {
    static const char* words[] = {"push ebp",     "mov eax, [ebx+4]", "call 0x401000",    "ret",
                                  "kernel32.dll", "CreateFileW",      "\x00\x00\x00\x00", "jmp short",
                                  "xor eax, eax"};
    uint32_t state = seed | 1;
    std::vector<uint8_t> out;
    out.reserve(size);
    while (out.size() < size) {
        uint32_t r = Next(state);
        // About one round in five adds up to 8 noise bytes, the others a snippet. Both inner loops
        // stop at size, so the last piece may be cut.
        if (r % 5 == 0) {
            for (int i = 0; i < 8 && out.size() < size; ++i) out.push_back(uint8_t(Next(state)));
        } else {
            const char* w = words[r % 9];
            // Entry 6 is four zero bytes, for which strlen would give 0.
            size_t n = (r % 9 == 6) ? 4 : strlen(w);
            for (size_t i = 0; i < n && out.size() < size; ++i) out.push_back(uint8_t(w[i]));
        }
    }
    return out;
}

ZipWriterItem FileItem(const std::string& name, const std::vector<uint8_t>& data) {
    ZipWriterItem item;
    item.name = name;
    item.data = data;
    return item;
}

ZipWriterItem FileItem(const std::string& name, const std::string& text) {
    return FileItem(name, std::vector<uint8_t>(text.begin(), text.end()));
}

ZipWriterItem DirItem(const std::string& name) {
    ZipWriterItem item;
    item.name = name;
    // 0x10 is the DOS directory attribute.
    item.extAttr = 0x10;
    item.method = ZipWriterItem::Stored;
    return item;
}

std::vector<uint8_t> Pack(const std::vector<ZipWriterItem>& items) {
    CZipWriter writer;
    for (const auto& item : items) writer.Add(item);
    return writer.Finish();
}

Outcome Unzip(const std::vector<uint8_t>& archive, const std::wstring& folder, const char* password) {
    CUnzipPackage unzip;
    // Starts at -1 so that a test can see whether the extraction wrote an error number.
    long error = -1;
    bool ok = unzip.UnzipFromMemory(archive.data(), DWORD(archive.size()), folder, error, password);
    return {ok, error};
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> FileBytes(const std::wstring& path) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(ReadFileBytes(path, out)) << "cannot read " << testing::PrintToString(path);
    return out;
}
