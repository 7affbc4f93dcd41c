/*
 * Checks how an install outcome becomes user text, a log record and window messages. The first
 * test runs a table of codes through the text and logging functions, then reads the log back once
 * and compares it as a whole. The second posts both outcomes to a host window and takes them
 * straight off the queue, so no message loop is needed.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "InstallTestSupport.h"
#include "install/InstallOutcome.h"
#include "support/LogFile.h"

namespace {

struct OutcomeCase {
    long code;
    long detail;
    const wchar_t* text;
    const wchar_t* record;
};

// Code 5 is the one whose text shows the detail, as in "err=-7". For code -1 the detail 3 appears
// in the record alone.
const OutcomeCase kOutcomeCases[] = {
    {0, 0, L"未知错误！", L"安装失败wParam=0,lParam=0"},
    {1, 0, L"没有选择安装路径！", L"安装失败wParam=1,lParam=0"},
    {2, 0, L"没有找到资源包！", L"安装失败wParam=2,lParam=0"},
    {3, 0, L"没有找到资源包2！", L"安装失败wParam=3,lParam=0"},
    {4, 0, L"资源包大小错误！", L"安装失败wParam=4,lParam=0"},
    {5, 512, L"安装包解压失败！err=512", L"安装失败wParam=5,lParam=512"},
    {5, 83886080, L"安装包解压失败！err=83886080", L"安装失败wParam=5,lParam=83886080"},
    {5, -7, L"安装包解压失败！err=-7", L"安装失败wParam=5,lParam=-7"},
    {5, 0, L"安装包解压失败！err=0", L"安装失败wParam=5,lParam=0"},
    {6, 0, L"未知错误！", L"安装失败wParam=6,lParam=0"},
    {-1, 3, L"未知错误！", L"安装失败wParam=-1,lParam=3"},
};

TEST(InstallOutcome, FailureTextAndRecordPerCode) {
    CTempFolder folder(L"outcome");
    const std::wstring log = folder.Path() + L"\\log.txt";
    g_LogFile.SetLogFile(log, 1024);

    // Built in call order, so a missing, extra or misplaced record also fails the comparison.
    std::wstring expectedRecords;
    for (const OutcomeCase& c : kOutcomeCases) {
        EXPECT_EQ(std::wstring(c.text), GetInstallFailureText(c.code, c.detail))
            << "code " << c.code << " detail " << c.detail;
        LogInstallFailure(c.code, c.detail);
        expectedRecords += std::wstring(L"[.\\MainWnd 389]") + c.record + L"\r\n";
    }

    // Drop each record's time stamp "[yyyy-mm-dd hh:mm:ss]" before comparing.
    const std::wstring text = ReadLogText(log);
    std::wstring withoutTimes;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find(L"\r\n", pos);
        const std::wstring line =
            text.substr(pos, end == std::wstring::npos ? std::wstring::npos : end + 2 - pos);
        // The stamp takes 19 characters plus two brackets, so the closing one is at index 20. A
        // shorter line would make the accesses below run past its end.
        ASSERT_GE(line.size(), 21u);
        EXPECT_EQ(L'[', line[0]);
        EXPECT_EQ(L']', line[20]);
        withoutTimes += line.substr(21);
        // Without this exit npos + 2 would wrap round to 1 and the loop would start over.
        if (end == std::wstring::npos) break;
        pos = end + 2;
    }
    EXPECT_EQ(expectedRecords, withoutTimes);
}

TEST(InstallOutcome, PostedParametersAreSigned32BitNumbers) {
    CTestHost host;
    PostInstallFailed(host.GetInstallWindow(), INSTALL_ERR_UNZIP, -2);
    PostInstallDone(host.GetInstallWindow());
    MSG msg;
    // PM_REMOVE takes the message off the queue, so the second call finds the next one in posting
    // order.
    ASSERT_TRUE(::PeekMessageW(&msg, host.GetInstallWindow(), WM_INSTALL_DONE, WM_INSTALL_FAILED, PM_REMOVE));
    EXPECT_EQ(WM_INSTALL_FAILED, msg.message);
    EXPECT_EQ(5, static_cast<long>(msg.wParam));
    EXPECT_EQ(-2, static_cast<long>(msg.lParam));
    ASSERT_TRUE(::PeekMessageW(&msg, host.GetInstallWindow(), WM_INSTALL_DONE, WM_INSTALL_FAILED, PM_REMOVE));
    EXPECT_EQ(WM_INSTALL_DONE, msg.message);
    EXPECT_EQ(0u, msg.wParam);
    EXPECT_EQ(0, msg.lParam);
}

}  // namespace
