// The extraction in an install folder that a standard user prepared beforehand: links planted
// where the administrator's installer will write. Nothing may be written through them.
#include <gtest/gtest.h>

#include <set>

#include "TestLinks.h"
#include "ZipTestSupport.h"
#include "install/UnzipPackage.h"

namespace {

// What a standard user leaves in the folder tree before the install. The install folder is
// tmp\kavro; tmp\elsewhere, with elsewhere\keep.txt, is where the links lead.
enum class Plant {
    InstallFolderLink,    // tmp\kavro itself leads to elsewhere
    FolderLinkInside,     // tmp\kavro\drivers leads to elsewhere
    FileLinkInside,       // tmp\kavro\drivers\x.sys leads to elsewhere\keep.txt
    DanglingLinkInside,   // tmp\kavro\drivers\x.sys leads to elsewhere\made.sys, missing
    SecondNameInside,     // tmp\kavro\drivers\x.sys is another name of elsewhere\keep.txt
};

struct Case {
    const char* what;
    Plant plant;
    ZipBaseFolder folderKind;
    bool ok;               // the extraction succeeds
    const wchar_t* refused;  // the path it names, below tmp (null: none)
};

const Case kCases[] = {
    {"proposed install folder is a link", Plant::InstallFolderLink, ZipBaseFolder::MustBePlain, false, L"kavro"},
    {"chosen install folder is a link", Plant::InstallFolderLink, ZipBaseFolder::MayBeLink, true, nullptr},
    {"folder inside is a link", Plant::FolderLinkInside, ZipBaseFolder::MayBeLink, false, L"kavro\\drivers"},
    {"folder inside a proposed folder is a link", Plant::FolderLinkInside, ZipBaseFolder::MustBePlain, false,
     L"kavro\\drivers"},
    {"file inside is a link", Plant::FileLinkInside, ZipBaseFolder::MayBeLink, false, L"kavro\\drivers\\x.sys"},
    {"file inside is a link to nothing", Plant::DanglingLinkInside, ZipBaseFolder::MayBeLink, false,
     L"kavro\\drivers\\x.sys"},
    {"file inside has a second name", Plant::SecondNameInside, ZipBaseFolder::MayBeLink, false,
     L"kavro\\drivers\\x.sys"},
};

bool WriteFileBytesForTest(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    const bool ok = WriteFile(file, text.data(), DWORD(text.size()), &done, nullptr) && done == text.size();
    CloseHandle(file);
    return ok;
}

bool PlantCase(const CTempFolder& tmp, Plant plant) {
    const std::wstring folder = tmp / L"kavro";
    const std::wstring elsewhere = UnixPathUnderWine(tmp / L"elsewhere");
    switch (plant) {
    case Plant::InstallFolderLink:
        return PlantSymbolicLink(folder, elsewhere);
    case Plant::FolderLinkInside:
        return CreateDirectoryW(folder.c_str(), nullptr) && PlantSymbolicLink(folder + L"\\drivers", elsewhere);
    case Plant::FileLinkInside:
    case Plant::DanglingLinkInside:
        return CreateDirectoryW(folder.c_str(), nullptr) &&
               CreateDirectoryW((folder + L"\\drivers").c_str(), nullptr) &&
               PlantSymbolicLink(folder + L"\\drivers\\x.sys",
                                 elsewhere + (plant == Plant::FileLinkInside ? L"/keep.txt" : L"/made.sys"));
    case Plant::SecondNameInside:
        return CreateDirectoryW(folder.c_str(), nullptr) &&
               CreateDirectoryW((folder + L"\\drivers").c_str(), nullptr) &&
               CreateHardLinkW((folder + L"\\drivers\\x.sys").c_str(), (tmp / L"elsewhere\\keep.txt").c_str(),
                               nullptr);
    }
    return false;
}

// The links go by the Unix side: Wine's own removal of a link acts on what it leads to.
void RemovePlanted(const CTempFolder& tmp) {
    for (const wchar_t* link : {L"kavro", L"kavro\\drivers", L"kavro\\drivers\\x.sys"})
        if (IsLinkedElsewhere(tmp / link)) RemoveSymbolicLink(tmp / link);
}

}  // namespace

TEST(PlantedLinks, NothingIsWrittenThroughALinkOrASecondName) {
    // The product's order: a file at the root first, then the folder that a link may replace.
    const std::vector<uint8_t> archive =
        Pack({FileItem("kavro.exe", ProgramLikeData(3000, 1)), DirItem("drivers/"),
              FileItem("drivers/x.sys", ProgramLikeData(20000, 2)), FileItem("unins000.exe", "u")});
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        CTempFolder tmp(L"planted");
        ASSERT_TRUE(CreateDirectoryW((tmp / L"elsewhere").c_str(), nullptr));
        ASSERT_TRUE(WriteFileBytesForTest(tmp / L"elsewhere\\keep.txt", "the user's own file"));
        ASSERT_TRUE(PlantCase(tmp, c.plant));
        ASSERT_TRUE(c.plant == Plant::SecondNameInside || IsLinkedElsewhere(tmp / (c.refused ? c.refused : L"kavro")))
            << "the link was not planted";
        const std::set<std::wstring> before = ListTree(tmp / L"elsewhere");

        CUnzipPackage unzip;
        long error = -1;
        const bool ok = unzip.UnzipFromMemory(archive.data(), DWORD(archive.size()), tmp / L"kavro", error, nullptr,
                                              c.folderKind);
        const std::set<std::wstring> after = ListTree(tmp / L"elsewhere");
        std::vector<uint8_t> kept;
        ReadFileBytes(tmp / L"elsewhere\\keep.txt", kept);
        RemovePlanted(tmp);

        EXPECT_EQ(c.ok, ok);
        if (c.ok) {
            // The user named a link: the files are where it leads.
            EXPECT_EQ(ProgramLikeData(20000, 2), FileBytes(tmp / L"elsewhere\\drivers\\x.sys"));
            continue;
        }
        EXPECT_EQ(UNZIP_ERR_CREATE_FILE, error);
        EXPECT_EQ(tmp / c.refused, unzip.RefusedPath());
        EXPECT_EQ(before, after) << "something was written where the link leads";
        EXPECT_EQ(Bytes("the user's own file"), kept);
        // The items before the refused one stay, as after any item that cannot be created.
        if (c.plant != Plant::InstallFolderLink) EXPECT_EQ(ProgramLikeData(3000, 1), FileBytes(tmp / L"kavro\\kavro.exe"));
        EXPECT_FALSE(FileExists(tmp / L"kavro\\unins000.exe"));
    }
}

TEST(PlantedLinks, FoldersAndFilesTheExtractionMadeItselfAreUsedAgain) {
    // A second run over a proposed folder that the first run made: all plain, all replaced.
    const std::vector<uint8_t> archive =
        Pack({DirItem("drivers/"), FileItem("drivers/x.sys", "one"), FileItem("kavro.exe", "two")});
    CTempFolder tmp(L"again");
    for (int run = 0; run < 2; ++run) {
        CUnzipPackage unzip;
        long error = -1;
        EXPECT_TRUE(unzip.UnzipFromMemory(archive.data(), DWORD(archive.size()), tmp / L"kavro", error, nullptr,
                                          ZipBaseFolder::MustBePlain))
            << "run " << run << ", error " << error;
        EXPECT_TRUE(unzip.RefusedPath().empty());
    }
    EXPECT_EQ(Bytes("one"), FileBytes(tmp / L"kavro\\drivers\\x.sys"));
}
