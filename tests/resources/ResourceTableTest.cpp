// The resource table of a program linked with setup_resources: the exact set of types, names
// and languages, the icon group and its images, the version block and the manifest.
#include "PngCheck.h"
#include "ResourceAccess.h"
#include "ResourceSettings.h"
#include "install/VersionBlock.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>

#include <cstring>
#include <set>
#include <string>
#include <tuple>

namespace {

typedef std::tuple<std::wstring, std::wstring, WORD> ResourceKey;  // type, name, language

// A resource type or name is either a string or a small number stored in the pointer itself. Such
// a number must not be read as text, so it is tested first and written as "#102" for id 102.
std::wstring IdText(LPCWSTR id) {
    if (IS_INTRESOURCE(id)) return L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(id));
    return id;
}

// The state that the three nested callbacks share through their LONG_PTR parameter. The type and
// name fields hold the current position of the outer levels; keys collects one entry for each
// language found beneath them.
struct Enumeration {
    std::set<ResourceKey> keys;
    std::wstring type, name;
};

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
    Enumeration* e = reinterpret_cast<Enumeration*>(param);
    // The type and name come from the shared state, where the outer callbacks have already turned
    // them into text.
    e->keys.insert(ResourceKey(e->type, e->name, language));
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param) {
    Enumeration* e = reinterpret_cast<Enumeration*>(param);
    // Must be set before the languages are enumerated, because OnLanguage reads it during that
    // call. OnType does the same with the type.
    e->name = IdText(name);
    EnumResourceLanguagesW(module, type, name, OnLanguage, param);
    return TRUE;
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR param) {
    Enumeration* e = reinterpret_cast<Enumeration*>(param);
    e->type = IdText(type);
    EnumResourceNamesW(module, type, OnName, param);
    return TRUE;
}

std::wstring Describe(const std::set<ResourceKey>& keys) {
    std::wstring text;
    for (const ResourceKey& k : keys) {
        // Room for the four hex digits of a WORD and the terminator, as in "0804".
        wchar_t lang[8];
        _snwprintf(lang, 8, L"%04x", std::get<2>(k));
        text += std::get<0>(k) + L"/" + std::get<1>(k) + L"/" + lang + L" ";
    }
    return text;
}

std::string Narrow(const std::wstring& w) {
    // A length of -1 makes the count include the terminator, so "abc" gives 4 and the string gets
    // 3 characters. An empty text gives 1 and needs no second call; a failed conversion gives 0
    // and also ends as an empty string.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

TEST(ResourceTable, HoldsExactlyTheInstallersResources) {
    Enumeration e;
    // The callbacks run before this call returns, so they can work on a local object.
    ASSERT_TRUE(EnumResourceTypesW(nullptr, OnType, reinterpret_cast<LONG_PTR>(&e)));
    const std::wstring icon = IdText(RT_ICON), group = IdText(RT_GROUP_ICON);
    // Equality of the sets makes an additional resource fail as well as a missing one. A resource
    // that is present under another language counts as both. The order of the enumeration does not
    // matter.
    const std::set<ResourceKey> expected = {
        ResourceKey(L"ZIPRES", L"#102", 0x0804),
        ResourceKey(L"ZIPINSTALL", L"#109", 0x0804),
        ResourceKey(group, L"#101", 0x0804),
        ResourceKey(icon, L"#1", 0x0804),
        ResourceKey(icon, L"#2", 0x0804),
        ResourceKey(icon, L"#3", 0x0804),
        ResourceKey(IdText(RT_VERSION), L"#1", 0x0804),
        ResourceKey(IdText(RT_MANIFEST), L"#1", 0x0409),
    };
    EXPECT_EQ(expected, e.keys) << "found: " << Narrow(Describe(e.keys));
}

TEST(ResourceTable, ArchivesAreFoundByTypeAndIdWithoutLanguage) {
    // The installer names no language; each lookup must still find a non-empty archive that
    // starts with a ZIP local header.
    for (const wchar_t* type : {L"ZIPRES", L"ZIPINSTALL"}) {
        SCOPED_TRACE(Narrow(type));
        std::vector<unsigned char> data =
            ResourceBytesAnyLanguage(type, MAKEINTRESOURCEW(type[3] == L'R' ? 102 : 109));
        // Fatal, because the comparison below reads four bytes.
        ASSERT_GT(data.size(), 22u);
        EXPECT_EQ(0, std::memcmp(data.data(), "PK\x03\x04", 4));
    }
    // The ids are not interchangeable.
    EXPECT_TRUE(ResourceBytesAnyLanguage(L"ZIPRES", MAKEINTRESOURCEW(109)).empty());
    EXPECT_TRUE(ResourceBytesAnyLanguage(L"ZIPINSTALL", MAKEINTRESOURCEW(102)).empty());
}

#pragma pack(push, 2)
// The layout stored in the icon group resource. The fields add up to 14 bytes; with default
// packing the structure would be padded to 16, and the second and third entries would be read from
// wrong offsets.
struct GroupIconEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

TEST(ResourceTable, IconGroupHasThreeThirtyTwoBitImages) {
    std::vector<unsigned char> group = ResourceBytes(RT_GROUP_ICON, MAKEINTRESOURCEW(101), kLangChinesePrc);
    // Three WORDs are read from the header, so at least six bytes must be there.
    ASSERT_GE(group.size(), 6u);
    const WORD* header = reinterpret_cast<const WORD*>(group.data());
    EXPECT_EQ(0, header[0]);
    EXPECT_EQ(1, header[1]);
    ASSERT_EQ(3, header[2]);
    // The exact size, 6 + 3 * 14 = 48 bytes, makes it valid to index three entries below.
    ASSERT_EQ(6u + 3 * sizeof(GroupIconEntry), group.size());
    const GroupIconEntry* entries = reinterpret_cast<const GroupIconEntry*>(group.data() + 6);

    struct Want {
        int size;
        WORD id;
        bool png;
    };
    // In the order of the entries in the group, since both are walked with the same index.
    const Want wants[] = {{256, 1, true}, {48, 2, false}, {24, 3, false}};
    for (int i = 0; i < 3; ++i) {
        const GroupIconEntry& entry = entries[i];
        const Want& want = wants[i];
        SCOPED_TRACE("icon image " + std::to_string(want.size));
        // The field is one byte wide, so a size of 256 is stored as 0.
        EXPECT_EQ(want.size == 256 ? 0 : want.size, entry.width);
        EXPECT_EQ(want.size == 256 ? 0 : want.size, entry.height);
        EXPECT_EQ(32, entry.bitCount);
        EXPECT_EQ(1, entry.planes);
        EXPECT_EQ(want.id, entry.id);

        std::vector<unsigned char> image =
            ResourceBytes(RT_ICON, MAKEINTRESOURCEW(entry.id), kLangChinesePrc);
        // The group entry repeats the size of the image, and the two have to agree.
        ASSERT_EQ(entry.bytesInRes, image.size());
        std::vector<unsigned char> alpha;
        if (want.png) {
            PngInfo info;
            // Fatal, because PngAlphaValues reads the rows that only a successful check has filled
            // completely.
            ASSERT_EQ("", CheckPng(image, info));
            EXPECT_EQ(256u, info.width);
            EXPECT_EQ(256u, info.height);
            EXPECT_EQ(6, info.colourType);
            EXPECT_EQ(8, info.bitDepth);
            alpha = PngAlphaValues(info);
        } else {
            ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
            BITMAPINFOHEADER bih;
            // Copied out instead of being read through a cast pointer, so the alignment of the
            // bytes does not matter.
            std::memcpy(&bih, image.data(), sizeof(bih));
            EXPECT_EQ(sizeof(BITMAPINFOHEADER), bih.biSize);
            EXPECT_EQ(want.size, bih.biWidth);
            EXPECT_EQ(want.size * 2, bih.biHeight);  // colour rows and mask rows
            EXPECT_EQ(32, bih.biBitCount);
            EXPECT_EQ(static_cast<DWORD>(BI_RGB), bih.biCompression);
            const size_t pixels = size_t(want.size) * want.size;
            // The mask has one bit per pixel, with rows padded to 32 bits: 48 pixels take 8 bytes,
            // 24 pixels take 4. The 48-pixel image is therefore 40 + 9216 + 384 = 9640 bytes long.
            const size_t maskRow = (want.size + 31) / 32 * 4;
            ASSERT_EQ(sizeof(bih) + pixels * 4 + maskRow * want.size, image.size());
            // The pixels follow the header directly, four bytes each with alpha last. The size
            // check above keeps these reads inside the image.
            for (size_t p = 0; p < pixels; ++p) alpha.push_back(image[sizeof(bih) + p * 4 + 3]);
        }
        // Alpha is really used: clear corners, an opaque body.
        ASSERT_EQ(size_t(want.size) * want.size, alpha.size());
        EXPECT_EQ(0, alpha.front());
        // This index is the middle pixel: for 48 it is 1152 + 24 = 1176, which is row 24, column
        // 24.
        EXPECT_EQ(255, alpha[alpha.size() / 2 + want.size / 2]);

        // The system's own loader is the final judge of the image bytes. The icon is not shared,
        // so it has to be destroyed here.
        HICON h = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, 0x00030000,
                                           want.size, want.size, LR_DEFAULTCOLOR);
        EXPECT_NE(nullptr, h) << "Windows does not accept the image";
        if (h != nullptr) DestroyIcon(h);
    }
}

TEST(ResourceTable, IconGroupLoadsAtTheWindowIconSizes) {
    // The group has no 16 or 32 pixel image, so for these sizes the system must scale another one;
    // 48 is present as it is.
    for (int size : {16, 32, 48}) {
        HICON h = static_cast<HICON>(
            LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0));
        EXPECT_NE(nullptr, h) << size;
        if (h != nullptr) DestroyIcon(h);
    }
}

// Loads this program's version block through the system's version functions before each test.
// Pointers that VerQueryValueW returns lead into m_block, so they are valid only while it is
// unchanged.
class VersionBlock : public ::testing::Test {
protected:
    void SetUp() override {
        std::wstring path = OwnPath();
        DWORD handle = 0;
        DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
        // A fatal failure in SetUp keeps the test body from running, so the tests need not check
        // for an empty block.
        ASSERT_GT(size, 0u);
        m_block.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, m_block.data()));
    }
    // Looks a key up in the string table for language 0804 and code page 04b0. A missing key gives
    // a marker text instead of an empty one, which lets a test tell it from a present but empty
    // value.
    std::wstring String(const wchar_t* key) {
        std::wstring sub = std::wstring(L"\\StringFileInfo\\080404b0\\") + key;
        wchar_t* value = nullptr;
        UINT len = 0;
        if (!VerQueryValueW(m_block.data(), sub.c_str(), reinterpret_cast<void**>(&value), &len) ||
            value == nullptr)
            return L"<missing>";
        // Stops at the terminator or at the reported length, whichever comes first, so a
        // terminator counted in len does not become part of the result.
        return std::wstring(value, wcsnlen(value, len));
    }
    std::vector<unsigned char> m_block;
};

TEST_F(VersionBlock, FixedPart) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    ASSERT_EQ(sizeof(VS_FIXEDFILEINFO), len);
    EXPECT_EQ(0xFEEF04BDu, fixed->dwSignature);
    // MAKELONG takes the low word first, so this is 0x00010000: major 1, minor 0.
    EXPECT_EQ(MAKELONG(0, 1), fixed->dwFileVersionMS);  // 1.0
    EXPECT_EQ(MAKELONG(0, 1), fixed->dwFileVersionLS);  // .1.0
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    EXPECT_EQ(0x17u, fixed->dwFileFlagsMask);
    EXPECT_EQ(0u, fixed->dwFileFlags);
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), fixed->dwFileOS);
    EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
}

TEST_F(VersionBlock, OneChineseStringTableAndItsTranslation) {
    WORD* translation = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &len));
    // The length is in bytes. One language and code page pair takes 4, so a second translation
    // would fail here.
    ASSERT_EQ(4u, len);
    EXPECT_EQ(0x0804, translation[0]);
    // 1200 is 0x04b0, the code page half of the table name that String() looks under.
    EXPECT_EQ(1200, translation[1]);

    EXPECT_EQ(L"1, 0, 1, 0", String(L"FileVersion"));
    EXPECT_EQ(L"1, 0, 1, 0", String(L"ProductVersion"));
    // Chinese texts survive the resource compiler as UTF-16.
    EXPECT_EQ(EXPECTED_PRODUCT_NAME, String(L"ProductName"));
    EXPECT_EQ(EXPECTED_COMPANY_NAME, String(L"CompanyName"));
    EXPECT_EQ(EXPECTED_FILE_DESCRIPTION, String(L"FileDescription"));
    for (const wchar_t* key : {L"Comments", L"InternalName", L"LegalCopyright", L"OriginalFilename"}) {
        std::wstring value = String(key);
        // Only presence is required of these keys, so both the empty text and the marker of
        // String() count as failures.
        EXPECT_FALSE(value.empty() || value == L"<missing>") << Narrow(key);
    }
}

// The installer reads its own block without the system's version library; it must see what
// the system sees, and nothing at all in a damaged block.
TEST_F(VersionBlock, InstallersOwnReaderAgreesWithTheSystem) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueW(m_block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    const std::wstring expectedVersion = std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"." +
                                         std::to_wstring(LOWORD(fixed->dwProductVersionMS)) + L"." +
                                         std::to_wstring(HIWORD(fixed->dwProductVersionLS)) + L"." +
                                         std::to_wstring(LOWORD(fixed->dwProductVersionLS));

    ProductVersionInfo info;
    ASSERT_TRUE(ReadVersionBlock(GetModuleHandleW(nullptr), info));
    EXPECT_EQ(expectedVersion, info.productVersion);
    EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), info.versionMajor);
    EXPECT_EQ(LOWORD(fixed->dwProductVersionMS), info.versionMinor);
    EXPECT_EQ(String(L"CompanyName"), info.companyName);
    EXPECT_EQ(EXPECTED_COMPANY_NAME, info.companyName);

    // The same block again as raw bytes, so that the parser can be given altered copies. It must
    // first give the same result for the intact bytes as the reader that starts from the module.
    std::vector<unsigned char> bytes = ResourceBytes(RT_VERSION, MAKEINTRESOURCEW(1), kLangChinesePrc);
    ASSERT_FALSE(bytes.empty());
    ProductVersionInfo parsed;
    ASSERT_TRUE(ParseVersionBlock(bytes.data(), bytes.size(), parsed));
    EXPECT_EQ(info.productVersion, parsed.productVersion);
    EXPECT_EQ(info.versionMajor, parsed.versionMajor);
    EXPECT_EQ(info.versionMinor, parsed.versionMinor);
    EXPECT_EQ(info.companyName, parsed.companyName);

    // Every cut-off copy is refused, each in a buffer of its own size so that a read past the
    // end would land outside it.
    for (size_t size = 0; size < bytes.size(); ++size) {
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + size);
        ProductVersionInfo none;
        EXPECT_FALSE(ParseVersionBlock(cut.data(), cut.size(), none)) << size;
    }
    std::vector<unsigned char> wrongSignature = bytes;
    // The block starts with three WORDs and the 32 bytes of its key, 38 in all, padded to 40,
    // where the fixed part begins. Flipping one byte there is enough to spoil the signature.
    wrongSignature[40] ^= 0xFF;  // inside the fixed part's signature
    EXPECT_FALSE(ParseVersionBlock(wrongSignature.data(), wrongSignature.size(), parsed));
}

TEST(Manifest, AsksForAdministratorAndCommonControlsOfThisArchitecture) {
    std::vector<unsigned char> bytes = ResourceBytes(RT_MANIFEST, MAKEINTRESOURCEW(1), kLangEnglishUs);
    ASSERT_FALSE(bytes.empty());
    // Built from the byte range, because resource data need not end with a zero.
    std::string text(bytes.begin(), bytes.end());
    const std::string arch = sizeof(void*) == 8 ? "amd64" : "x86";
    // Carries its own quotes, so that it matches a whole attribute value and not a part of some
    // longer text.
    const std::string other = sizeof(void*) == 8 ? "\"x86\"" : "\"amd64\"";
    const char* const required[] = {
        "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>",
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
        "publicKeyToken=\"6595b64144ccf1df\" language=\"*\"",
    };
    for (const char* needle : required) EXPECT_NE(std::string::npos, text.find(needle)) << needle;
    // Each search resumes one character after the last hit. A single hit would mean that one of
    // the two identities names no architecture or a different one.
    size_t count = 0;
    for (size_t at = text.find("processorArchitecture=\"" + arch + "\""); at != std::string::npos;
         at = text.find("processorArchitecture=\"" + arch + "\"", at + 1))
        ++count;
    EXPECT_EQ(2u, count) << "the program's and the dependency's identity";
    EXPECT_EQ(std::string::npos, text.find(other));
    // The macro must be a string literal, as it is joined with its neighbours at compile time.
    EXPECT_NE(std::string::npos, text.find("version=\"" EXPECTED_VERSION_DOTS "\""));
}

TEST(Manifest, TheLoaderActivatedCommonControlsSix) {
    // With the dependency in the manifest, the side-by-side comctl32 6 is the one this process
    // gets. Windows reports it by its version; Wine's copy reports 5.81, so its folder counts too.
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(nullptr, comctl);
    typedef HRESULT(CALLBACK * DllGetVersionFn)(DLLVERSIONINFO*);
    DllGetVersionFn getVersion =
        reinterpret_cast<DllGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
    ASSERT_NE(nullptr, getVersion);
    DLLVERSIONINFO info = {};
    // The caller has to state the structure's size before the call; DllGetVersion uses it to tell
    // which form of the structure it was given.
    info.cbSize = sizeof(info);
    ASSERT_EQ(S_OK, getVersion(&info));
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(comctl, path, MAX_PATH);
    std::wstring lower = path;
    // Paths may come in any mix of cases, while the fragments searched for below are in lower
    // case.
    for (wchar_t& c : lower) c = towlower(c);
    // Both parts are needed: the side-by-side folder alone could also hold a version 5 copy of the
    // library.
    const bool sideBySide6 = lower.find(L"\\winsxs\\") != std::wstring::npos &&
                             lower.find(L"common-controls_6595b64144ccf1df_6.0.") != std::wstring::npos;
    EXPECT_TRUE(info.dwMajorVersion == 6 || sideBySide6)
        << info.dwMajorVersion << "." << info.dwMinorVersion << " from " << Narrow(path);
}

}  // namespace
