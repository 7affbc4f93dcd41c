// skin-check SKIN.zip PASSWORD_FILE SHOWN_AS
// Checks a packed skin as the installer's windows will use it (ui/SkinCheck.h): the archive is
// made the toolkit's resource archive with the password read from PASSWORD_FILE, and each of
// the three layouts is built and held against what its window needs. Each fault is printed as
// "SHOWN_AS/layout:line: what" (UTF-8, on standard error), SHOWN_AS being the skin folder as
// the build names it. Exit code 0 when the skin is usable, 1 when it is not, 2 on a usage or
// read error. The build runs it on every skin it packs.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "toolkit/Toolkit.h"
#include "ui/SkinCheck.h"
#include "ui/WindowLayouts.h"

namespace {

bool ReadWholeFile(const wchar_t* path, std::vector<unsigned char>& out) {
    HANDLE h = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = ::GetFileSizeEx(h, &size) && size.QuadPart < 0x7fffffff;
    if (ok) {
        out.resize(size_t(size.QuadPart));
        DWORD done = 0;
        ok = out.empty() || (::ReadFile(h, out.data(), DWORD(out.size()), &done, nullptr) && done == out.size());
    }
    ::CloseHandle(h);
    return ok;
}

void PrintLine(const std::wstring& text) {
    const std::wstring line = text + L"\n";
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), int(line.size()), &utf8[0], n, nullptr, nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: skin-check SKIN.zip PASSWORD_FILE SHOWN_AS\n");
        return 2;
    }
    // The archive stays set for the rest of the process, as in the installer.
    static std::vector<unsigned char> skin;
    std::vector<unsigned char> password;
    if (!ReadWholeFile(argv[1], skin) || skin.empty()) {
        PrintLine(std::wstring(L"skin-check: cannot read the skin archive ") + argv[1]);
        return 2;
    }
    if (!ReadWholeFile(argv[2], password)) {
        PrintLine(L"skin-check: cannot read the password file");
        return 2;
    }
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    password.push_back(0);
    // Images that are not plain PNGs go to the system's imaging component, as in the installer.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CPaintManagerUI::SetInstance(::GetModuleHandleW(nullptr));
    if (!CPaintManagerUI::SetResourceZip(skin.data(), unsigned(skin.size()),
                                         reinterpret_cast<const char*>(password.data()))) {
        PrintLine(std::wstring(L"skin-check: the skin archive cannot be opened: ") + argv[1]);
        return 2;
    }
    const std::wstring shownAs = argv[3];
    bool usable = true;
    for (const wchar_t* layout : {kMainLayout, kErrorBoxLayout, kSuccessBoxLayout}) {
        for (const TLayoutProblem& problem : CheckSkinLayout(layout)) {
            usable = false;
            std::wstring where = shownAs + L"/" + layout + L":";
            if (problem.line) where += std::to_wstring(problem.line) + L":";
            PrintLine(where + L" " + problem.what);
        }
    }
    ::CoUninitialize();
    return usable ? 0 : 1;
}
