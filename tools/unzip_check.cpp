// unzip-check ARCHIVE FOLDER [PASSWORD]
// unzip-check --list FILE
// unzip-check --setup SETUP.EXE FOLDER
// unzip-check --codepage
// Runs the installer's extraction on an archive file, or on the payload resource of a built
// installer ("ZIPINSTALL" 109, looked up as the installer looks it up, the skin "ZIPRES" 102
// required beside it), and prints its error number (0 when every item was unpacked). Exit code
// 0 on success, 1 on failure, 2 on a usage or read error. --codepage prints the ANSI code page
// that names without a UTF-8 mark are decoded with.
// With --list, FILE holds one "ARCHIVE<tab>FOLDER[<tab>PASSWORD]" line (UTF-8) per archive and
// one error number is printed per line: a process start is far dearer than an extraction.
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
        ok =
            out.empty() || (ReadFile(h, out.data(), DWORD(out.size()), &done, nullptr) && done == out.size());
    }
    CloseHandle(h);
    return ok;
}

std::wstring Widen(const std::string& utf8) {
    std::wstring out(utf8.size(), L'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &out[0], int(out.size()));
    out.resize(size_t(n > 0 ? n : 0));
    return out;
}

// The password as the installer holds its own: bytes of the ANSI code page.
std::string Narrow(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    out.resize(size_t(n - 1));
    return out;
}

// Prints the error number of one extraction; 2 when the archive cannot be read.
int Check(const std::wstring& archivePath, const std::wstring& folder, const wchar_t* password) {
    std::vector<char> archive;
    if (!ReadWholeFile(archivePath.c_str(), archive)) {
        std::fprintf(stderr, "unzip-check: cannot read the archive\n");
        return 2;
    }
    const std::string narrow = password ? Narrow(password) : std::string();
    CUnzipPackage unzip;
    long error = 0;
    bool ok = unzip.UnzipFromMemory(archive.empty() ? nullptr : archive.data(), DWORD(archive.size()), folder,
                                    error, password ? narrow.c_str() : nullptr);
    std::printf("%ld\n", ok ? 0L : error);
    return ok ? 0 : 1;
}

int CheckList(const wchar_t* listPath) {
    std::vector<char> bytes;
    if (!ReadWholeFile(listPath, bytes)) {
        std::fprintf(stderr, "unzip-check: cannot read the list\n");
        return 2;
    }
    int worst = 0;
    std::string text(bytes.begin(), bytes.end());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::wstring line = Widen(text.substr(at, end - at));
        at = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        if (line.empty()) continue;
        std::vector<std::wstring> fields;
        for (size_t from = 0;;) {
            size_t tab = line.find(L'\t', from);
            fields.push_back(line.substr(from, tab == std::wstring::npos ? std::wstring::npos : tab - from));
            if (tab == std::wstring::npos) break;
            from = tab + 1;
        }
        if (fields.size() < 2 || fields.size() > 3) {
            std::fprintf(stderr, "unzip-check: a list line needs ARCHIVE, FOLDER and an optional PASSWORD\n");
            return 2;
        }
        int rc = Check(fields[0], fields[1], fields.size() == 3 ? fields[2].c_str() : nullptr);
        if (rc > worst) worst = rc;
    }
    std::fflush(stdout);
    return worst;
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
    HMODULE module =
        LoadLibraryExW(setup, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        std::fprintf(stderr, "unzip-check: cannot load the installer\n");
        return 2;
    }
    std::vector<char> skin, payload;
    const bool found =
        ReadResource(module, L"ZIPRES", 102, skin) && ReadResource(module, L"ZIPINSTALL", 109, payload);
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
    if (argc == 2 && std::wstring(argv[1]) == L"--codepage") {
        std::printf("%u\n", GetACP());
        return 0;
    }
    if (argc == 3 && std::wstring(argv[1]) == L"--list") return CheckList(argv[2]);
    if (argc == 4 && std::wstring(argv[1]) == L"--setup") return UnzipSetupPayload(argv[2], argv[3]);
    if (argc < 3 || argc > 4) {
        std::fprintf(
            stderr,
            "usage: unzip-check ARCHIVE FOLDER [PASSWORD] | --list FILE | --setup SETUP.EXE FOLDER | "
            "--codepage\n");
        return 2;
    }
    return Check(argv[1], argv[2], argc == 4 ? argv[3] : nullptr);
}
