/*
 * Checks how a file path is cut down to its directory and how the directory of a loaded module is
 * found. The first test feeds fixed paths to DirectoryOfFile; the others ask GetModuleDirectory
 * about the running program, a system library and a handle that names no module, and compare the
 * answers with what Windows reports.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/ModuleDirectory.h"

namespace {

TEST(DirectoryOfFile, KeepsDriveAndDirectoryWithTheTrailingSeparator) {
    const struct {
        const wchar_t* file;
        const wchar_t* dir;
    } cases[] = {
        {L"C:\\x\\setup.exe", L"C:\\x\\"},
        {L"C:\\setup.exe", L"C:\\"},
        {L"C:\\Users\\someone\\Downloads\\setup[12-34].exe", L"C:\\Users\\someone\\Downloads\\"},
        {L"\\\\server\\share\\dist\\setup.exe", L"\\\\server\\share\\dist\\"},
        {L"D:/mixed\\dir/setup.exe", L"D:/mixed\\dir/"},
        {L"C:setup.exe", L"C:"},
        {L"setup.exe", L""},
        {L"", L""},
    };
    // The cut comes after the last separator of either kind, or after the drive colon if there is
    // none, so "C:setup.exe" gives "C:". Directory and file name joined give the input back.
    for (const auto& c : cases) EXPECT_EQ(DirectoryOfFile(c.file), std::wstring(c.dir)) << c.file;
}

// The test program lies in the build tree's bin folder, next to the other programs.
TEST(GetModuleDirectory, OfTheProgramEndsWithASeparatorAndHoldsIt) {
    const std::wstring dir = GetModuleDirectory(nullptr);
    // The shortest full answer is a drive root such as "C:\\"; the index and back() below rely on
    // it.
    ASSERT_GE(dir.size(), 3u);
    EXPECT_EQ(dir.back(), L'\\');
    EXPECT_EQ(dir[1], L':');
    wchar_t own[1024] = {};
    ASSERT_GT(::GetModuleFileNameW(nullptr, own, 1024), 0u);
    const std::wstring ownPath(own);
    EXPECT_EQ(ownPath.compare(0, dir.size(), dir), 0) << "directory is a prefix of the file name";
    EXPECT_EQ(ownPath.find_first_of(L"\\/", dir.size()), std::wstring::npos)
        << "nothing but the file name follows";
    // The log path built from it has a doubled separator, which the file system accepts.
    const std::wstring probe = dir + L"\\app_tests_probe.txt";
    HANDLE file = ::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
    // Looked up with a single separator: both spellings have to reach the same file.
    EXPECT_NE(::GetFileAttributesW((dir + L"app_tests_probe.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    ::DeleteFileW(probe.c_str());
}

TEST(GetModuleDirectory, OfALibraryIsTheSystemFolder) {
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring dir = GetModuleDirectory(::GetModuleHandleW(L"kernel32.dll"));
    // Ignores case, since the two calls may spell the system folder differently.
    EXPECT_EQ(::CompareStringOrdinal(dir.c_str(), -1, (std::wstring(system) + L"\\").c_str(), -1, TRUE),
              CSTR_EQUAL)
        << dir;
}

TEST(GetModuleDirectory, OfAnUnknownModuleIsEmpty) {
    // No module is loaded at address 0x10, so there is no file name to cut and the result is
    // empty.
    EXPECT_EQ(GetModuleDirectory(reinterpret_cast<HMODULE>(static_cast<INT_PTR>(0x10))), std::wstring());
}

}  // namespace
