/*
 * Checks the support helpers for folders, paths, registry values and processes against the real
 * system. Most tests walk a table of cases, with a trace that names the failing one. Folder and
 * path tests work in a temporary folder and switch the current folder where relative names matter.
 * The registry tests share a fixture with a key of its own, write through WriteRegValue or the
 * plain Windows calls, and read back through the other side, so an error in one helper isn't
 * hidden by the other. The process test starts renamed copies of the sleeper program and looks
 * them up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "support/SystemHelpers.h"

using testsupport::ChildProcess;

namespace {

// A missing path reports INVALID_FILE_ATTRIBUTES, which has all bits set, the directory bit
// included. Without the first test it would pass for a folder.
bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(CreateDirectoryTree, CreatesEveryMissingParent) {
    CTempFolder dir;
    struct Case {
        std::wstring relative;
        std::vector<std::wstring> created;
    };
    // The order matters: the last case expects the folders that the first one made. Each text
    // starts with a separator because it is appended to the temporary folder. Both kinds of slash
    // split the path, and one at the end adds no further level.
    const Case cases[] = {
        {L"\\a\\b\\c", {L"\\a", L"\\a\\b", L"\\a\\b\\c"}},
        {L"\\t\\u\\", {L"\\t", L"\\t\\u"}},
        {L"/x/y/z", {L"/x", L"/x/y", L"/x/y/z"}},
        {L"\\m/n\\o", {L"\\m", L"\\m/n", L"\\m/n\\o"}},
        {L"\\a\\b\\c", {L"\\a\\b\\c"}},  // already there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.relative.begin(), c.relative.end()));
        EXPECT_EQ(CreateDirectoryTree(dir.Path() + c.relative), 1);
        for (const std::wstring& made : c.created) EXPECT_TRUE(IsDirectory(dir.Path() + made));
    }
}

// A name without any separator is refused with 0 when missing, yet gives 1 when something of that
// name exists.
TEST(CreateDirectoryTree, BareNameIsNeverCreated) {
    CTempFolder dir;
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    // A bare name refers to the current folder, so the test moves to an empty one where a stray
    // folder would be noticed.
    ASSERT_TRUE(SetCurrentDirectoryW(dir.Path().c_str()));
    const int result = CreateDirectoryTree(L"bare_name");
    ASSERT_TRUE(CreateDirectoryW(L"existing", nullptr));
    const int existing = CreateDirectoryTree(L"existing");
    // Restored before the checks, and before dir is removed, which Windows would refuse for a
    // current folder.
    SetCurrentDirectoryW(previous);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(existing, 1);
    EXPECT_FALSE(FileExists(dir / L"bare_name"));
}

TEST(CreateDirectoryTree, ExistingFileCountsAsSuccessAndFailuresGiveZero) {
    CTempFolder dir;
    testsupport::WriteBytes(dir / L"file", {1, 2, 3});
    // The result 1 means that the path exists, not that it is a folder; a caller that needs a
    // folder must check that itself.
    EXPECT_EQ(CreateDirectoryTree(dir / L"file"), 1);
    EXPECT_FALSE(IsDirectory(dir / L"file"));
    // A file standing where a parent must go cannot be passed.
    EXPECT_EQ(CreateDirectoryTree(dir / L"file\\below"), 0);
    // Neither can a drive that does not exist.
    EXPECT_EQ(CreateDirectoryTree(L"Q:\\no\\such\\drive"), 0);
}

TEST(GetFullPath, DriveRelativeAndRelativeTextsBecomeAbsolute) {
    wchar_t saved[MAX_PATH] = {};
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    CTempFolder scratch;
    const std::wstring here = scratch.Path();
    ASSERT_TRUE(::SetCurrentDirectoryW(here.c_str()));
    // "C:kavro" is resolved against the current folder of drive C, so the expected text is right
    // only when the temporary folder lies on that drive.
    ASSERT_EQ(here.compare(0, 2, L"C:"), 0) << "the test folder must lie on drive C";
    // The results follow from the text and the current folder; the test creates none of these
    // targets. Dots are folded, so "C:\\a\\..\\kavro" loses both "a" and "..", and forward slashes
    // become backslashes.
    const struct {
        std::wstring text, full;
    } cases[] = {
        {L"C:kavro", here + L"\\kavro"},  // below drive C's current folder
        {L"kavro", here + L"\\kavro"},
        {L"C:\\kavro", L"C:\\kavro"},  // already absolute: unchanged
        {L"D:\\My Apps\\kavro", L"D:\\My Apps\\kavro"},
        {L"C:\\a\\..\\kavro", L"C:\\kavro"},
        {L"D:/Games/kavro", L"D:\\Games\\kavro"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFullPath(c.text), c.full) << std::string(c.text.begin(), c.text.end());
    ::SetCurrentDirectoryW(saved);
}

TEST(PathExists, FilesFoldersAndDrivesExistNothingElseDoes) {
    CTempFolder dir;
    testsupport::WriteBytes(dir / L"file.txt", {1});
    const std::wstring file = dir / L"file.txt";
    const std::wstring missing = dir / L"missing";
    struct Case {
        const wchar_t* path;
        bool exists;
    };
    // A null pointer and an empty text are valid input and mean "does not exist". A drive counts
    // with or without its backslash.
    const Case cases[] = {
        {nullptr, false},
        {L"", false},
        {L"C:", true},
        {L"C:\\", true},
        {dir.Path().c_str(), true},
        {file.c_str(), true},
        {missing.c_str(), false},
        {L"Q:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << (c.path ? std::string(c.path, c.path + wcslen(c.path)) : "(null)"));
        // The comparison turns any nonzero BOOL into true.
        EXPECT_EQ(PathExists(c.path) != FALSE, c.exists);
    }
}

// A registry test key, deleted with everything below it at the end.
class RegistryTest : public ::testing::Test {
protected:
    // The process id gives each run its own key, so parallel runs don't delete each other's
    // values.
    const std::wstring key = L"Software\\KavroTest\\support_" + std::to_wstring(GetCurrentProcessId());

    // The test framework calls this after each test, even one that stopped at a failed assertion,
    // so no case has to clean up itself.
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        // This call refuses a key that still has subkeys, so the shared parent stays while another
        // run uses it.
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KavroTest");
        // A 32-bit process sees two branches of HKLM\Software: clean both.
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            CRegKey software;
            // A branch that cannot be opened for full access, for example without administrator
            // rights, is skipped.
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | view, software.Put()) !=
                ERROR_SUCCESS)
                continue;
            // The path is now relative to the opened Software key, so its first 9 characters,
            // "Software\\", are skipped.
            RegDeleteTreeW(software.Get(), key.c_str() + wcslen(L"Software\\"));
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\KavroTest", view, 0);
        }
    }

    // Takes any data pointer, so the tests can hand over arrays and integers without a cast at
    // each call.
    static bool Write(HKEY root, const std::wstring& subKey, const std::wstring& name, DWORD type,
                      const void* data, DWORD size) {
        return WriteRegValue(root, subKey, name, type, static_cast<const BYTE*>(data), size);
    }
};

TEST_F(RegistryTest, ValuesReadBackAsText) {
    const wchar_t text[] = L"C:\\Program Files\\Kavro加速器\\uninst.exe";
    // Numbers are read as signed 32-bit values, so all bits set comes back as "-1".
    const DWORD allBits = 0xFFFFFFFF;
    const DWORD seven = 7;
    const DWORD big = 0x7FFFFFFF;
    // The first four bytes, low byte first, are 0x00002710, which is 10000. The two bytes after
    // them must not change the result.
    const unsigned char binary[] = {0x10, 0x27, 0x00, 0x00, 0xAA, 0xBB};  // 10000, then extra bytes
    const unsigned char negative[] = {0xFE, 0xFF, 0xFF, 0xFF};
    // With the zero that the compiler adds, the array has 10 characters. The case stores 9 of them
    // and expects all 9 back, embedded zeros included.
    const wchar_t multi[] = L"one\0two\0\0";
    // The registry stores bytes as given, so a text may lack its final zero. The reader must still
    // return the three characters and nothing beyond them.
    const wchar_t unterminated[] = {L'a', L'b', L'c'};
    struct Case {
        const wchar_t* name;
        DWORD storedType;
        const void* data;
        DWORD size;
        DWORD askedType;
        std::wstring expected;
    };
    // The type that is asked for decides the conversion, not the stored one. "12" read as a number
    // takes its first four bytes, 0x00320031, and gives 3276849. Asking for REG_EXPAND_SZ or
    // REG_NONE succeeds with empty text.
    const Case cases[] = {
        {L"sz", REG_SZ, text, sizeof text, REG_SZ, text},
        {L"sz_unterminated", REG_SZ, unterminated, sizeof unterminated, REG_SZ, L"abc"},
        {L"empty_name_is_default", REG_SZ, L"", sizeof(wchar_t), REG_SZ, L""},
        {L"dword_all_bits", REG_DWORD, &allBits, sizeof allBits, REG_DWORD, L"-1"},
        {L"dword_small", REG_DWORD, &seven, sizeof seven, REG_DWORD, L"7"},
        {L"dword_max", REG_DWORD, &big, sizeof big, REG_DWORD, L"2147483647"},
        {L"binary", REG_BINARY, binary, sizeof binary, REG_BINARY, L"10000"},
        {L"binary_negative", REG_BINARY, negative, sizeof negative, REG_BINARY, L"-2"},
        {L"multi", REG_MULTI_SZ, multi, sizeof multi - sizeof(wchar_t), REG_MULTI_SZ,
         std::wstring(L"one\0two\0\0", 9)},
        {L"sz_asked_as_dword", REG_SZ, L"12", 3 * sizeof(wchar_t), REG_DWORD,
         std::to_wstring(L'1' | (L'2' << 16))},
        {L"sz_asked_as_expand", REG_SZ, text, sizeof text, REG_EXPAND_SZ, L""},
        {L"dword_asked_as_none", REG_DWORD, &seven, sizeof seven, REG_NONE, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        ASSERT_TRUE(Write(HKEY_CURRENT_USER, key, c.name, c.storedType, c.data, c.size));
        // A value set beforehand shows that the reader replaces the text, also when the result is
        // empty.
        std::wstring value = L"stale";
        EXPECT_TRUE(ReadRegValue(HKEY_CURRENT_USER, key, c.name, c.askedType, value));
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(RegistryTest, WriteStoresExactlyTheGivenBytesAndType) {
    // Zeros inside and an odd length show that the bytes are not treated as text.
    const unsigned char bytes[] = {'a', 0, 'b', 0, 'c'};
    for (DWORD size : {DWORD(0), DWORD(1), DWORD(4), DWORD(5)}) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        ASSERT_TRUE(Write(HKEY_CURRENT_USER, key, L"bytes", REG_BINARY, bytes, size));
        // Read with the plain Windows call, since ReadRegValue returns neither the stored type nor
        // the size.
        CRegKey opened;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, opened.Put()),
                  ERROR_SUCCESS);
        unsigned char stored[16] = {};
        DWORD type = 0, storedSize = sizeof stored;
        ASSERT_EQ(RegQueryValueExW(opened.Get(), L"bytes", nullptr, &type, stored, &storedSize),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
        // The buffer holds 16 bytes, more than any case writes, so surplus bytes would appear in
        // the size. It must match before the ranges below are compared.
        ASSERT_EQ(storedSize, size);
        EXPECT_EQ(std::vector<unsigned char>(stored, stored + size),
                  std::vector<unsigned char>(bytes, bytes + size));
    }
}

TEST_F(RegistryTest, WriteCreatesTheKeyWithItsMissingParentsAndOverwrites) {
    const std::wstring deep = key + L"\\one\\two\\Kavro加速器";
    CRegKey probe;
    // Makes sure that the parent is really missing, so the write below has to create every level.
    ASSERT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, (key + L"\\one").c_str(), 0, KEY_READ, probe.Put()),
              ERROR_SUCCESS);

    const wchar_t first[] = L"first";
    const wchar_t second[] = L"second";
    // The local machine root is included because the helper takes any root; writing there needs
    // administrator rights.
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        ASSERT_TRUE(Write(root, deep, L"DisplayName", REG_SZ, first, sizeof first));
        std::wstring value;
        EXPECT_TRUE(ReadRegValue(root, deep, L"DisplayName", REG_SZ, value));
        EXPECT_EQ(value, L"first");
        // The same name again: the new value replaces the old one, although it is longer.
        ASSERT_TRUE(Write(root, deep, L"DisplayName", REG_SZ, second, sizeof second));
        EXPECT_TRUE(ReadRegValue(root, deep, L"DisplayName", REG_SZ, value));
        EXPECT_EQ(value, L"second");
    }
}

TEST_F(RegistryTest, FailedReadsGiveFalseAndEmptyText) {
    const wchar_t text[] = L"x";
    ASSERT_TRUE(Write(HKEY_CURRENT_USER, key, L"present", REG_SZ, text, sizeof text));
    // One byte more than the read offers.
    std::vector<unsigned char> tooLong(10241, 'a');
    ASSERT_TRUE(Write(HKEY_CURRENT_USER, key, L"too_long", REG_BINARY, tooLong.data(),
                      static_cast<DWORD>(tooLong.size())));
    std::vector<unsigned char> longest(10240, 'a');
    ASSERT_TRUE(Write(HKEY_CURRENT_USER, key, L"longest", REG_BINARY, longest.data(),
                      static_cast<DWORD>(longest.size())));

    // One row of the table: where to read, whether it succeeds, and the code it reports.
    struct Case {
        std::wstring subKey;
        const wchar_t* name;
        bool read;
        LONG error;  // the system's code the reader gives
    };
    // The reader takes values of up to 10240 bytes: exactly that many succeed, and one more gives
    // ERROR_MORE_DATA with no partial text.
    const Case cases[] = {
        // The key is there: the 64-bit view is asked too, and lacks it as well.
        {key, L"missing_value", false, ERROR_FILE_NOT_FOUND},
        {key + L"\\missing_key", L"present", false, ERROR_FILE_NOT_FOUND},
        {key, L"too_long", false, ERROR_MORE_DATA},
        {key, L"longest", true, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.name, c.name + wcslen(c.name)));
        std::wstring value = L"stale";
        // Starts at a value that no case expects, so success too has to be reported explicitly.
        LONG error = -1;
        EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, c.subKey, c.name, REG_BINARY, value, &error), c.read);
        EXPECT_EQ(error, c.error);
        // The longest value is filled with 'a', 0x61, so its first four bytes read as the number
        // 0x61616161, which is 1633771873.
        if (c.read)
            EXPECT_EQ(value, std::to_wstring(0x61616161));
        else
            EXPECT_TRUE(value.empty());
        // Asked without a place for the code, the reader does the same.
        std::wstring again = L"stale";
        EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, c.subKey, c.name, REG_BINARY, again), c.read);
        EXPECT_EQ(again, value);
    }
}

// A failed write says which system call refused and why: a key that can be neither opened nor
// created (a stale root handle; a lasting key under a volatile one), or a store of a value.
TEST_F(RegistryTest, FailedWritesGiveTheSystemsCode) {
    // Windows keeps a volatile key in memory only and refuses to create a lasting key below it.
    // That gives a failure at creation which doesn't depend on the user's rights.
    const std::wstring volatileKey = key + L"\\volatile";
    CRegKey created;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, volatileKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, created.Put(), nullptr),
              ERROR_SUCCESS);
    const wchar_t text[] = L"x";
    struct Case {
        const char* what;
        HKEY root;
        std::wstring subKey;
        LONG error;
    };
    // The last case writes to the volatile key itself, which exists, and shows that a success
    // reports its code too.
    const Case cases[] = {
        {"a stale root handle", reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234)), L"Software\\x",
         ERROR_INVALID_HANDLE},
        {"a lasting key under a volatile one", HKEY_CURRENT_USER, volatileKey + L"\\child",
         ERROR_CHILD_MUST_BE_VOLATILE},
        {"a key that exists", HKEY_CURRENT_USER, volatileKey, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LONG error = -1;
        EXPECT_EQ(WriteRegValue(c.root, c.subKey, L"v", REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text,
                                &error),
                  c.error == ERROR_SUCCESS);
        EXPECT_EQ(error, c.error);
    }
}

// The value reader's second open in the 64-bit view. In the shipped 32-bit build the default
// view of HKLM\Software is the 32-bit branch, so a value that lies only in the 64-bit branch is
// found through the fall-back, and only when its key exists in the default view as well; in a
// 64-bit process the first query finds it in either case.
TEST_F(RegistryTest, ValueOnlyInThe64BitViewIsFoundWhenTheKeyExistsInTheDefaultView) {
    // The pointer size tells which build runs, and two expectations below depend on it.
    const bool is32 = sizeof(void*) == 4;
    const wchar_t text[] = L"sixty-four";
    const std::wstring bothViews = key + L"\\both";
    const std::wstring only64 = key + L"\\only64";
    // Both keys get the value through the 64-bit view, whatever the build; what differs is whether
    // the key also exists in the default view.
    for (const std::wstring& subKey : {bothViews, only64}) {
        CRegKey created;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, created.Put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(created.Get(), L"value", 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 sizeof text),
                  ERROR_SUCCESS);
    }
    // The key, without the value, in the default view.
    CRegKey plain;
    // Opens the key if it already exists. In a 64-bit process that is the key made above, value
    // included; in a 32-bit one it is a new, empty key in the other branch.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, bothViews.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              plain.Put(), nullptr),
              ERROR_SUCCESS);
    // Where the views differ, the default one really lacks the value: only the fall-back can read it.
    DWORD size = 0;
    // Without a buffer the call just asks for the size, which is enough to learn whether the value
    // exists.
    EXPECT_EQ(RegQueryValueExW(plain.Get(), L"value", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS,
              !is32);

    struct Case {
        std::wstring subKey;
        bool read;
    };
    const Case cases[] = {
        {bothViews, true},
        {only64, !is32},  // no fall-back when the key is missing from the default view
        {key + L"\\absent", false},
    };
    for (const Case& c : cases) {
        // Prints just the part after the common key.
        SCOPED_TRACE(testing::Message() << std::string(c.subKey.begin() + key.size(), c.subKey.end()));
        std::wstring value = L"stale";
        EXPECT_EQ(ReadRegValue(HKEY_LOCAL_MACHINE, c.subKey, L"value", REG_SZ, value), c.read);
        EXPECT_EQ(value, c.read ? std::wstring(text) : std::wstring());
    }
}

// A copy of the sleeper under names of mixed case, found by name with and without case.
TEST(FindProcessByName, MatchesTheExecutableNameWithCaseFoldedOnlyForAsciiLetters) {
    CTempFolder dir;
    const std::wstring source = testsupport::ProgramDir() + L"\\SupportSleeper.exe";
    // Copies under unusual names make it unlikely that another running process matches. Started
    // without arguments, they sleep for up to a minute.
    const std::wstring mixed = dir / L"MixedCaseSleeper.exe";
    const std::wstring accented = dir / L"SleeperÉtoile.exe";
    ASSERT_TRUE(CopyFileW(source.c_str(), mixed.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(source.c_str(), accented.c_str(), FALSE));
    ChildProcess first(mixed, L"");
    ChildProcess second(accented, L"");
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(second.Started());

    struct Case {
        const wchar_t* name;
        bool caseSensitive;
        DWORD expected;
    };
    // No match is reported as -1 converted to DWORD. The whole name must agree, so a missing
    // extension or a trailing space finds nothing. Ignoring case folds "EXE" but not "é":
    // "sleeperÉtoile.EXE" is found, "sleeperétoile.exe" is not.
    const Case cases[] = {
        {L"MixedCaseSleeper.exe", true, first.Id()},
        {L"MixedCaseSleeper.exe", false, first.Id()},
        {L"mixedcasesleeper.EXE", false, first.Id()},
        {L"mixedcasesleeper.EXE", true, static_cast<DWORD>(-1)},
        {L"MixedCaseSleeper", false, static_cast<DWORD>(-1)},
        {L"MixedCaseSleeper.exe ", false, static_cast<DWORD>(-1)},
        {L"SleeperÉtoile.exe", true, second.Id()},
        {L"sleeperÉtoile.EXE", false, second.Id()},
        {L"sleeperétoile.exe", false, static_cast<DWORD>(-1)},
        {L"", false, static_cast<DWORD>(-1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        EXPECT_EQ(FindProcessByName(c.name, c.caseSensitive), c.expected);
    }

    first.Terminate();
    // An ended process must no longer be found, although the other copy has not been ended here.
    EXPECT_EQ(FindProcessByName(L"MixedCaseSleeper.exe", false), static_cast<DWORD>(-1));
}

}  // namespace
