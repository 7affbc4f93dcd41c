// unzip-check ARCHIVE FOLDER [PASSWORD]
// unzip-check --setup SETUP.EXE FOLDER
// Runs the installer's extraction on an archive file, or on the payload resource of a built
// installer ("ZIPINSTALL" 109, looked up as the installer looks it up, the skin "ZIPRES" 102
// required beside it), and prints its error number (0 when every item was unpacked). Exit code
// 0 on success, 1 on failure, 2 on a usage or read error.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "install/UnzipPackage.h"

namespace {

bool ReadWholeFile(const wchar_t* path, std::vector<char>& out) {
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart < 0x7fffffff;
    if (ok) {
        out.resize(size_t(size.QuadPart));
        DWORD done = 0;
        ok = out.empty() || (ReadFile(h, out.data(), DWORD(out.size()), &done, nullptr) && done == out.size());
    }
    CloseHandle(h);
    return ok;
}

// The bytes of a resource of the program at path, loaded as data only.
bool ReadResource(HMODULE module, const wchar_t* type, WORD id, std::vector<char>& out) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), type);
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (!bytes) return false;
    out.assign(bytes, bytes + SizeofResource(module, resource));
    return !out.empty();
}

int UnzipSetupPayload(const wchar_t* setup, const wchar_t* folder) {
    HMODULE module = LoadLibraryExW(setup, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        std::fprintf(stderr, "unzip-check: cannot load the installer\n");
        return 2;
    }
    std::vector<char> skin, payload;
    const bool found = ReadResource(module, L"ZIPRES", 102, skin) && ReadResource(module, L"ZIPINSTALL", 109, payload);
    FreeLibrary(module);
    if (!found) {
        std::fprintf(stderr, "unzip-check: the installer lacks its skin or payload resource\n");
        return 2;
    }
    CUnzipPackage unzip;
    long error = 0;
    bool ok = unzip.UnzipFromMemory(payload.data(), DWORD(payload.size()), folder, error);
    std::printf("%ld\n", ok ? 0L : error);
    return ok ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && std::wstring(argv[1]) == L"--setup") return UnzipSetupPayload(argv[2], argv[3]);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: unzip-check ARCHIVE FOLDER [PASSWORD] | --setup SETUP.EXE FOLDER\n");
        return 2;
    }
    std::vector<char> archive;
    if (!ReadWholeFile(argv[1], archive)) {
        std::fprintf(stderr, "unzip-check: cannot read the archive\n");
        return 2;
    }
    std::string password;
    if (argc == 4) {
        int n = WideCharToMultiByte(CP_ACP, 0, argv[3], -1, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            password.resize(size_t(n));
            WideCharToMultiByte(CP_ACP, 0, argv[3], -1, &password[0], n, nullptr, nullptr);
            password.resize(size_t(n - 1));
        }
    }
    CUnzipPackage unzip;
    long error = 0;
    bool ok = unzip.UnzipFromMemory(archive.empty() ? nullptr : archive.data(), DWORD(archive.size()), argv[2],
                                    error, argc == 4 ? password.c_str() : nullptr);
    std::printf("%ld\n", ok ? 0L : error);
    return ok ? 0 : 1;
}
