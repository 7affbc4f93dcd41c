// The demo uninstaller refuses while the product of its own folder runs, and only then: a
// product of the same name started from another folder does not stop it. kavro.exe is a
// window program, so these run under the test display.
#include "InstallStateFixture.h"
#include "Uninstaller.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Starts a program and waits until its window is up; ends it when the object goes.
class CRunningProgram {
public:
    explicit CRunningProgram(const std::wstring& exe) {
        std::wstring command = L"\"" + exe + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        if (CreateProcessW(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                           &m_pi)) {
            WaitForInputIdle(m_pi.hProcess, 30000);
        }
    }
    ~CRunningProgram() {
        if (m_pi.hProcess == nullptr) return;
        TerminateProcess(m_pi.hProcess, 0);
        WaitForSingleObject(m_pi.hProcess, 10000);
        CloseHandle(m_pi.hThread);
        CloseHandle(m_pi.hProcess);
    }
    bool Running() const {
        return m_pi.hProcess != nullptr && WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT;
    }

private:
    PROCESS_INFORMATION m_pi = {};
};

TEST_F(DemoUninstall, RefusesWhileItsProductRuns) {
    Register();
    {
        CRunningProgram product(Path(kProductExeName));
        ASSERT_TRUE(product.Running()) << "the demo product did not start (is there a display?)";
        EXPECT_EQ(2u, RunUninstaller());
        for (const std::wstring& entry : m_payload) EXPECT_TRUE(FileExists(Path(entry))) << Narrow(entry);
        EXPECT_TRUE(EntryValueExists(L"UninstallString"));
    }
    EXPECT_EQ(0u, RunUninstaller());
    EXPECT_FALSE(FileExists(Path(kProductExeName)));
}

TEST_F(DemoUninstall, AProductOfAnotherFolderDoesNotStopIt) {
    Register();
    const std::wstring otherFolder = m_root + L"\\other";
    ASSERT_TRUE(CreateDirectoryW(otherFolder.c_str(), nullptr));
    const std::wstring otherExe = otherFolder + L"\\" + kProductExeName;
    ASSERT_TRUE(CopyFileW(Path(kProductExeName).c_str(), otherExe.c_str(), FALSE));
    CRunningProgram other(otherExe);
    ASSERT_TRUE(other.Running()) << "the demo product did not start (is there a display?)";

    EXPECT_EQ(0u, RunUninstaller());
    EXPECT_FALSE(FileExists(Path(kProductExeName)));
    EXPECT_TRUE(FileExists(otherExe));
}

}  // namespace
