// A stand-alone install run against this program's own module and file name, as the real
// installer does it. Usage: install_probe FOLDER DESKTOP(0|1) STARTMENU(0|1)
// Exit code: 0 after exactly one WM_INSTALL_DONE; the failure code after exactly one
// WM_INSTALL_FAILED; 90 + the number of messages when it was not exactly one; 80 on bad use.
#include <windows.h>

#include <string>

#include "InstallTestSupport.h"
#include "install/InstallOutcome.h"

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 80;
    CTestHost host;
    host.m_path = argv[1];
    host.m_bDesktop = std::wstring(argv[2]) == L"1";
    host.m_bStartMenu = std::wstring(argv[3]) == L"1";
    host.m_hInstance = ::GetModuleHandleW(nullptr);
    const std::vector<PostedMessage> posted = host.RunInstall();
    if (posted.size() != 1) return 90 + static_cast<int>(posted.size());
    return posted[0].message == WM_INSTALL_DONE ? 0 : static_cast<int>(posted[0].wParam);
}
