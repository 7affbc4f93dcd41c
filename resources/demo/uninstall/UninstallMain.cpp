// unins000.exe of the demo product. "/SILENT" (or "/VERYSILENT") removes without asking and
// without any window. Exit codes: 0 removed, 1 cancelled by the user, 2 the product is
// running, 3 something could not be removed, 4 the uninstall list is missing.
#include "Uninstaller.h"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

namespace {

const wchar_t kTitle[] = L"Kavro加速器卸载";

bool HasSilentSwitch() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) return false;
    bool silent = false;
    // Starts at 1 because argv[0] is the program's own name. The comparison ignores case, so
    // "/silent" works too.
    for (int i = 1; i < argc; ++i) {
        if (lstrcmpiW(argv[i], L"/SILENT") == 0 || lstrcmpiW(argv[i], L"/VERYSILENT") == 0) silent = true;
    }
    LocalFree(argv);
    return silent;
}

// Grows the buffer until the whole path fits. A return value equal to the buffer size means the
// path was cut, so 260 characters become 520, and so on. An empty result gives the uninstaller an
// empty folder, which Run reports as an unread list.
std::wstring OwnPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const bool silent = HasSilentSwitch();
    if (!silent && MessageBoxW(nullptr, L"确定要卸载Kavro加速器及其所有组件吗？", kTitle,
                               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return 1;

    // The shell link object that reads shortcut targets needs COM. A failure here does not stop
    // the removal: a shortcut whose target cannot be read stays where it is.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    CUninstaller uninstaller(OwnPath());
    int code = 0;
    // Checked before Run, so nothing has been touched yet when the product turns out to be
    // running.
    if (uninstaller.IsProductRunning()) {
        if (!silent)
            MessageBoxW(nullptr, L"Kavro加速器正在运行，请先退出后再卸载。", kTitle, MB_OK | MB_ICONWARNING);
        code = 2;
    } else {
        UninstallResult result = uninstaller.Run();
        // listRead has to be tested first: Run also records a failure when the list cannot be
        // read, and that case would otherwise end as 3 instead of 4.
        if (!result.listRead)
            code = 4;
        else if (!result.failures.empty())
            code = 3;
        if (!silent) {
            if (code == 0) {
                MessageBoxW(nullptr, L"Kavro加速器已从您的计算机中卸载。", kTitle,
                            MB_OK | MB_ICONINFORMATION);
            } else if (code == 4) {
                MessageBoxW(nullptr, L"找不到卸载信息文件 unins000.dat，未删除任何文件。", kTitle,
                            MB_OK | MB_ICONERROR);
            } else {
                std::wstring text = L"卸载已完成，但以下项目未能删除，请手动删除：\r\n";
                for (const std::wstring& item : result.failures) text += L"\r\n" + item;
                MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONWARNING);
            }
        }
    }
    // Balances a successful CoInitializeEx only; S_FALSE counts as success and needs the call as
    // well.
    if (SUCCEEDED(com)) CoUninitialize();
    return code;
}
