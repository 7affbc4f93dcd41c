// bench-swap-payload IN.exe OUT.exe PAYLOAD.zip
// Makes a variant of the installer for the benchmark: a copy of IN.exe whose payload resource
// ("ZIPINSTALL" 109, language 0x0804) holds PAYLOAD.zip instead, then reads the resource back
// from the copy and checks that it is the archive, byte for byte. Prints the copy's size.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchCommon.h"

namespace {
const WORD kPayloadId = 109;
const WORD kPayloadLanguage = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);  // 0x0804
}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench-swap-payload IN.exe OUT.exe PAYLOAD.zip\n");
        return 2;
    }
    std::vector<unsigned char> zip;
    if (!ReadFileBytes(argv[3], zip) || zip.empty()) {
        std::fprintf(stderr, "bench-swap-payload: cannot read %ls\n", argv[3]);
        return 2;
    }
    if (!::CopyFileW(argv[1], argv[2], FALSE)) {
        std::fprintf(stderr, "bench-swap-payload: cannot copy %ls (%lu)\n", argv[1], ::GetLastError());
        return 2;
    }
    HANDLE update = ::BeginUpdateResourceW(argv[2], FALSE);
    if (!update ||
        !::UpdateResourceW(update, L"ZIPINSTALL", MAKEINTRESOURCEW(kPayloadId), kPayloadLanguage, zip.data(),
                           DWORD(zip.size())) ||
        !::EndUpdateResourceW(update, FALSE)) {
        std::fprintf(stderr, "bench-swap-payload: cannot replace the payload (%lu)\n", ::GetLastError());
        return 1;
    }

    // The payload that the installer will find in the copy must be the new archive.
    HMODULE module =
        ::LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HRSRC res = module ? ::FindResourceW(module, MAKEINTRESOURCEW(kPayloadId), L"ZIPINSTALL") : nullptr;
    HGLOBAL loaded = res ? ::LoadResource(module, res) : nullptr;
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    const bool same = bytes && ::SizeofResource(module, res) == zip.size() &&
                      std::memcmp(bytes, zip.data(), zip.size()) == 0;
    if (module) ::FreeLibrary(module);
    if (!same) {
        std::fprintf(stderr, "bench-swap-payload: the copy does not carry the new payload\n");
        return 1;
    }
    std::vector<unsigned char> out;
    ReadFileBytes(argv[2], out);
    std::printf("exe_bytes: %zu\n", out.size());
    return 0;
}
