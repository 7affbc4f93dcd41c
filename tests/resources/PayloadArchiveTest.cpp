// The payload archive as the install worker reads it: no password, the product's programs at
// its root, built for this build's processor, and the uninstaller's list matching the archive.
#include "ResourceAccess.h"
#include "zip/ZipReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

#ifdef CUSTOM_PAYLOAD
// When set, the tests that describe the demo's contents are skipped.
// EveryMemberReadsWithoutPassword still runs and still requires both programs.
const bool kCustomPayload = true;
#else
const bool kCustomPayload = false;
#endif

std::string Narrow(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

// Opens the embedded archive anew for each test and collects its member names in one spelling:
// forward slashes, and a closing slash on folders. The tests depend on that form, both to tell
// files from folders and to compare with the uninstaller's list.
class PayloadArchive : public ::testing::Test {
protected:
    void SetUp() override {
        m_bytes = ResourceBytesAnyLanguage(L"ZIPINSTALL", MAKEINTRESOURCEW(109));
        ASSERT_FALSE(m_bytes.empty());
        m_zip.Reset(OpenZipFromMemory(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()), nullptr));
        ASSERT_TRUE(m_zip);
        ZIPENTRY all;
        ASSERT_EQ(ZR_OK, GetZipItem(m_zip.Get(), -1, &all));
        for (int i = 0; i < all.index; ++i) {
            ZIPENTRY ze;
            ASSERT_EQ(ZR_OK, GetZipItem(m_zip.Get(), i, &ze));
            std::wstring name = ze.name;
            for (wchar_t& c : name) {
                if (c == L'\\') c = L'/';
            }
            // A folder stored as drivers\32bit ends up as drivers/32bit/.
            if ((ze.attr & ZIP_ATTR_DIRECTORY) && name.back() != L'/') name += L'/';
            m_names.insert(name);
        }
    }
    // A missing member and an empty one both give an empty result, so callers check the size
    // before they use the data.
    std::vector<unsigned char> Member(const wchar_t* name) {
        int index = -1;
        ZIPENTRY ze;
        std::vector<unsigned char> data;
        if (FindZipItem(m_zip.Get(), name, false, &index, &ze) == ZR_OK)
            ReadZipItem(m_zip.Get(), index, data);
        return data;
    }
    // Declared before m_zip and so destroyed after it, because the archive is opened on this
    // memory.
    std::vector<unsigned char> m_bytes;
    CZipHandle m_zip;
    std::set<std::wstring> m_names;
};

// Names are full paths within the archive, so a count of 1 for a bare file name means that it lies
// at the root.
TEST_F(PayloadArchive, EveryMemberReadsWithoutPassword) {
    EXPECT_EQ(1u, m_names.count(L"kavro.exe"));
    EXPECT_EQ(1u, m_names.count(L"unins000.exe"));
    ZIPENTRY all;
    ASSERT_EQ(ZR_OK, GetZipItem(m_zip.Get(), -1, &all));
    for (int i = 0; i < all.index; ++i) {
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, GetZipItem(m_zip.Get(), i, &ze));
        std::vector<unsigned char> data;
        EXPECT_EQ(ZR_OK, ReadZipItem(m_zip.Get(), i, data)) << Narrow(ze.name);
        EXPECT_EQ(static_cast<size_t>(ze.unc_size), data.size()) << Narrow(ze.name);
    }
}

TEST_F(PayloadArchive, ProgramsAtTheRootAreBuiltForThisProcessor) {
    if (kCustomPayload) GTEST_SKIP() << "a product team's own payload";
    // The test's own pointer size tells which processor this build is for.
    const WORD machine = sizeof(void*) == 8 ? IMAGE_FILE_MACHINE_AMD64 : IMAGE_FILE_MACHINE_I386;
    for (const wchar_t* program : {L"kavro.exe", L"unins000.exe"}) {
        SCOPED_TRACE(Narrow(program));
        std::vector<unsigned char> exe = Member(program);
        ASSERT_GT(exe.size(), 0x200u);
        IMAGE_DOS_HEADER dos;
        std::memcpy(&dos, exe.data(), sizeof(dos));
        ASSERT_EQ(IMAGE_DOS_SIGNATURE, dos.e_magic);
        // 24 bytes are the 4 of the PE signature and the 20 of the file header, whose first field
        // is the machine type read below.
        ASSERT_LT(static_cast<size_t>(dos.e_lfanew) + 24, exe.size());
        EXPECT_EQ(0, std::memcmp(&exe[dos.e_lfanew], "PE\0\0", 4));
        WORD fileMachine = 0;
        std::memcpy(&fileMachine, &exe[dos.e_lfanew + 4], 2);
        EXPECT_EQ(machine, fileMachine);
        WORD subsystem = 0;  // the optional header's subsystem field sits at the same offset in both kinds
        // 24 skips the signature and file header, 68 leads to the field. The 64-bit header has an
        // image base 4 bytes longer but lacks the 4-byte BaseOfData before it, so the offsets
        // agree.
        std::memcpy(&subsystem, &exe[dos.e_lfanew + 24 + 68], 2);
        EXPECT_EQ(IMAGE_SUBSYSTEM_WINDOWS_GUI, subsystem);
    }
}

TEST_F(PayloadArchive, DriverPackagesInThreeVariants) {
    if (kCustomPayload) GTEST_SKIP() << "a product team's own payload";
    for (const wchar_t* variant : {L"drivers/32bit/", L"drivers/64bit/", L"drivers/x86/"}) {
        EXPECT_EQ(1u, m_names.count(variant)) << Narrow(variant);
        int files = 0;
        bool inf = false, cat = false;
        for (const std::wstring& name : m_names) {
            // Skips other variants and folder entries, including the variant's own, so that only
            // files are counted.
            if (name.compare(0, wcslen(variant), variant) != 0 || name.back() == L'/') continue;
            ++files;
            inf |= name.size() > 4 && name.compare(name.size() - 4, 4, L".inf") == 0;
            cat |= name.size() > 4 && name.compare(name.size() - 4, 4, L".cat") == 0;
        }
        EXPECT_GE(files, 4) << Narrow(variant);
        EXPECT_TRUE(inf && cat) << Narrow(variant);
    }
}

TEST_F(PayloadArchive, UninstallListNamesExactlyTheArchivesMembers) {
    if (kCustomPayload) GTEST_SKIP() << "a product team's own payload";
    std::vector<unsigned char> list = Member(L"unins000.dat");
    ASSERT_FALSE(list.empty());
    std::string text(list.begin(), list.end());
    std::set<std::wstring> listed;
    size_t pos = 0;
    // Takes CRLF and LF endings, and a last line without one: "a\r\nb" gives "a" from 0 to 2, then
    // "b" from 3 to the end. Empty lines and those starting with a semicolon are not names.
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        listed.insert(std::wstring(line.begin(), line.end()));  // the demo's names are ASCII
    }
    // Equality works both ways: a member missing from the list fails, and so does a listed name
    // that the archive lacks. Folders must be listed with their closing slash, and the list must
    // name itself. A name listed twice goes unnoticed, since both sides are sets.
    EXPECT_EQ(m_names, listed);
}

}  // namespace
