// The skin archive as the installer hands it to the toolkit: opened from the embedded bytes
// with the build's password, its members read one by one, its layouts parsed.
#include "LayoutDocument.h"
#include "PngCheck.h"
#include "ResourceAccess.h"
#include "SkinConfig.h"
#include "toolkit/images/ImageLoader.h"
#include "toolkit/images/PngDecoder.h"
#include "zip/ZipReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

// The first call counts the terminator too, so the string is made one shorter; an empty text skips
// the second call.
std::string Narrow(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    return s;
}

// Opens the embedded archive anew for each test. Member() and Images() return unpacked bytes, and
// Layout() builds on Member() to give a parsed document.
class SkinArchive : public ::testing::Test {
protected:
    void SetUp() override {
        m_bytes = ResourceBytesAnyLanguage(L"ZIPRES", MAKEINTRESOURCEW(102));
        ASSERT_FALSE(m_bytes.empty());
        m_zip.Reset(
            OpenZipFromMemory(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()), SKIN_PASSWORD_TEXT));
        // Fatal, so a test body does not run with a handle that failed to open.
        ASSERT_TRUE(m_zip);
    }

    // Reads a member by its path; fails the test when it is missing or unreadable.
    std::vector<unsigned char> Member(const std::wstring& path) {
        // Stays negative when nothing is found, which is what the test after the lookup relies on.
        int index = -1;
        ZIPENTRY ze;
        std::vector<unsigned char> data;
        // The fatal ASSERT macros cannot be used in a function that returns a value, so the
        // failure is recorded and empty data is returned.
        EXPECT_EQ(ZR_OK, FindZipItem(m_zip.Get(), path.c_str(), false, &index, &ze)) << Narrow(path);
        if (index < 0) return data;
        EXPECT_EQ(ZR_OK, ReadZipItem(m_zip.Get(), index, data)) << Narrow(path);
        return data;
    }

    // Every PNG member of the archive, by name.
    std::vector<std::pair<std::wstring, std::vector<unsigned char>>> Images() {
        std::vector<std::pair<std::wstring, std::vector<unsigned char>>> images;
        ZIPENTRY all;
        // Index -1 asks about the archive as a whole, and the index field then holds the number of
        // its members, which bounds the loop.
        EXPECT_EQ(ZR_OK, GetZipItem(m_zip.Get(), -1, &all));
        for (int i = 0; i < all.index; ++i) {
            ZIPENTRY ze;
            EXPECT_EQ(ZR_OK, GetZipItem(m_zip.Get(), i, &ze));
            std::wstring name = ze.name;
            // The length is tested first, because size() - 4 would wrap round for a shorter name.
            // The comparison is case-sensitive, so a name ending in ".PNG" is passed over.
            if (name.size() < 4 || name.compare(name.size() - 4, 4, L".png") != 0) continue;
            std::vector<unsigned char> data;
            EXPECT_EQ(ZR_OK, ReadZipItem(m_zip.Get(), i, data)) << Narrow(name);
            images.emplace_back(name, std::move(data));
        }
        return images;
    }

    CLayoutDocument Layout(const std::wstring& name) {
        CLayoutDocument doc;
        std::wstring error;
        // A missing member reaches the parser as empty data, after Member() has already recorded
        // its own failure.
        EXPECT_TRUE(doc.Parse(Member(name), error)) << Narrow(name) << ": " << Narrow(error);
        return doc;
    }

    std::vector<unsigned char> m_bytes;
    // Declared after m_bytes and so destroyed before it: the bytes exist for as long as the handle
    // that was opened on them.
    CZipHandle m_zip;
};

TEST_F(SkinArchive, HoldsTheNamedMembersAndFolders) {
    const wchar_t* const files[] = {L"main.xml",          L"msgbox_err.xml",   L"msgbox_success.xml",
                                    L"opt/opt1_nor.png",  L"opt/opt1_sel.png", L"bk/bg.png",
                                    L"bk/cry.png",        L"bk/smile.png",     L"btn/close.png",
                                    L"btn/close_hot.png", L"btn/min.png",      L"btn/min_hot.png"};
    for (const wchar_t* name : files) {
        int index = -1;
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, FindZipItem(m_zip.Get(), name, false, &index, &ze)) << Narrow(name);
        // A plain file must lack the directory attribute and have content; the folders below must
        // carry the attribute.
        EXPECT_EQ(0u, ze.attr & ZIP_ATTR_DIRECTORY) << Narrow(name);
        EXPECT_GT(ze.unc_size, 0) << Narrow(name);
    }
    for (const wchar_t* folder : {L"opt/", L"bk/", L"btn/"}) {
        int index = -1;
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, FindZipItem(m_zip.Get(), folder, false, &index, &ze)) << Narrow(folder);
        EXPECT_NE(0u, ze.attr & ZIP_ATTR_DIRECTORY) << Narrow(folder);
    }
}

TEST_F(SkinArchive, MembersCannotBeReadWithoutThePassword) {
    // The cast gives both list elements the same type, without which the loop could not deduce
    // one.
    for (const char* password : {static_cast<const char*>(nullptr), "wrong123"}) {
        CZipHandle other(OpenZipFromMemory(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()), password));
        // Opening and finding must succeed even with no password or a wrong one, since the
        // password matters only when a member's data is read. That is why the failure is expected
        // at the last step.
        ASSERT_TRUE(other);
        int index = -1;
        ZIPENTRY ze;
        ASSERT_EQ(ZR_OK, FindZipItem(other.Get(), L"main.xml", false, &index, &ze));
        std::vector<unsigned char> data;
        EXPECT_NE(ZR_OK, ReadZipItem(other.Get(), index, data)) << (password ? password : "no password");
    }
}

TEST_F(SkinArchive, EveryImageIsAValidRgbaPng) {
    const auto images = Images();
    for (const auto& image : images) {
        PngInfo info;
        EXPECT_EQ("", CheckPng(image.second, info)) << Narrow(image.first);
        EXPECT_EQ(6, info.colourType) << Narrow(image.first);
        EXPECT_EQ(8, info.bitDepth) << Narrow(image.first);
    }
    // Guards against an empty loop, which would pass without checking anything. Nine is the number
    // of PNG files that HoldsTheNamedMembersAndFolders lists by name.
    EXPECT_GE(images.size(), 9u);
}

// The toolkit decodes the skin's images itself, without loading the imaging component, and
// must draw exactly what the component's decoding gave.
TEST_F(SkinArchive, EveryImageDecodesWithoutTheImagingComponentToTheSamePixels) {
    const auto images = Images();
    for (const auto& image : images) {
        const std::string name = Narrow(image.first);
        std::vector<uint8_t> own;
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(DecodePlainPng(image.second.data(), image.second.size(), own, width, height)) << name;
        const auto codec = DecodeImageWithCodec(image.second);
        ASSERT_TRUE(codec) << name;
        // The sizes are compared before the pixels, so that the comparison below covers two images
        // of the same dimensions.
        ASSERT_EQ(uint32_t(codec->width), width) << name;
        ASSERT_EQ(uint32_t(codec->height), height) << name;
        DIBSECTION ds = {};
        // GetObjectW fills a whole DIBSECTION only for a bitmap that is a DIB section, and only
        // then can its pixels be read directly through bmBits.
        ASSERT_EQ(int(sizeof ds), ::GetObjectW(codec->bitmap.Get(), sizeof ds, &ds)) << name;
        // A plain byte comparison, so both decoders must also agree on the order of rows and
        // channels and on how alpha is applied to the colours.
        EXPECT_EQ(0, std::memcmp(ds.dsBm.bmBits, own.data(), own.size())) << name;
    }
    EXPECT_GE(images.size(), 9u);
}

TEST_F(SkinArchive, EveryImageALayoutNamesIsInTheArchive) {
    for (const wchar_t* layout : {L"main.xml", L"msgbox_err.xml", L"msgbox_success.xml"}) {
        CLayoutDocument doc = Layout(layout);
        for (const std::wstring& path : doc.ImagePaths()) {
            SCOPED_TRACE(Narrow(std::wstring(layout) + L": " + path));
            PngInfo info;
            // A missing file gives empty bytes, for which CheckPng reports "no PNG signature", so
            // this covers both presence and validity.
            EXPECT_EQ("", CheckPng(Member(path), info));
        }
    }
}

TEST_F(SkinArchive, EveryImageALayoutNamesHasItsVariantsForScaledDisplays) {
    // Drawn at 1.5 and 2 times the image's size: the toolkit takes them at 150 % and 200 %
    // as they are (and shrinks them for the scales between).
    for (const wchar_t* layout : {L"main.xml", L"msgbox_err.xml", L"msgbox_success.xml"}) {
        CLayoutDocument doc = Layout(layout);
        for (const std::wstring& path : doc.ImagePaths()) {
            PngInfo base;
            // Fatal, because the base size is what the variants are measured against.
            ASSERT_EQ("", CheckPng(Member(path), base)) << Narrow(path);
            const size_t dot = path.rfind(L'.');
            // The factors are counted in halves to stay in whole numbers: 3 / 2 is 1.5 and 4 / 2
            // is 2. An odd size is rounded down, so a width of 21 needs a 1.5x variant 31 wide.
            for (const auto& v : {std::make_pair(L"@1.5x", 3), std::make_pair(L"@2x", 4)}) {
                const std::wstring variant = path.substr(0, dot) + v.first + path.substr(dot);
                SCOPED_TRACE(Narrow(std::wstring(layout) + L": " + variant));
                PngInfo info;
                EXPECT_EQ("", CheckPng(Member(variant), info));
                EXPECT_EQ(info.width, base.width * v.second / 2);
                EXPECT_EQ(info.height, base.height * v.second / 2);
            }
        }
    }
}

TEST_F(SkinArchive, WindowSettingsAndFonts) {
    struct Case {
        const wchar_t* layout;
        bool rounded;
    };
    for (const Case& c :
         {Case{L"main.xml", true}, Case{L"msgbox_err.xml", false}, Case{L"msgbox_success.xml", false}}) {
        SCOPED_TRACE(Narrow(c.layout));
        CLayoutDocument doc = Layout(c.layout);
        // Node 0 is read next, so the document must not be empty. The root has to be the Window
        // element.
        ASSERT_FALSE(doc.Nodes().empty());
        const LayoutNode& window = doc.Node(0);
        EXPECT_EQ(L"Window", window.element);
        int cx = 0, cy = 0, l = -1, t = -1, r = -1, b = -1;
        // The return value counts the numbers that were read, so an absent or incomplete attribute
        // fails here instead of leaving the starting values to be judged.
        ASSERT_EQ(2, swscanf(window.Attr(L"size").c_str(), L"%d,%d", &cx, &cy));
        EXPECT_GT(cx, 200);
        EXPECT_GT(cy, 100);
        ASSERT_EQ(4, swscanf(window.Attr(L"caption").c_str(), L"%d,%d,%d,%d", &l, &t, &r, &b));
        EXPECT_GT(b, t) << "a caption band to drag the window by";
        if (c.rounded) {
            int rx = 0, ry = 0;
            ASSERT_EQ(2, swscanf(window.Attr(L"roundcorner").c_str(), L"%d,%d", &rx, &ry));
            EXPECT_GT(rx, 0);
            EXPECT_GT(ry, 0);
        }
        int fonts = 0;
        for (int child : window.children) {
            // Looks at the window's direct children only; a Font element deeper in the tree is not
            // counted.
            if (doc.Node(child).element != L"Font") continue;
            ++fonts;
            EXPECT_EQ(L"微软雅黑", doc.Node(child).Attr(L"name"));
        }
        EXPECT_GT(fonts, 0);
    }
}

TEST_F(SkinArchive, MainLayoutGivesTheNamedControlsOnTheirPages) {
    CLayoutDocument doc = Layout(L"main.xml");
    int tab = doc.FindByName(L"childpage_tab");
    ASSERT_GE(tab, 0);
    EXPECT_EQ(L"TabLayout", doc.Node(tab).element);
    const std::vector<int>& pages = doc.Node(tab).children;
    // The table below refers to pages 0 to 2, so there must be at least three.
    ASSERT_GE(pages.size(), 3u);
    // With the attribute absent or "0", the first page is the one shown at the start.
    EXPECT_TRUE(doc.Node(tab).Attr(L"selectedid").empty() || doc.Node(tab).Attr(L"selectedid") == L"0");

    // One expected control. A null element or text means that this part is not checked, and a page
    // of -1 means that the control must lie outside the tab altogether.
    struct Want {
        const wchar_t* name;
        const wchar_t* element;
        int page;
        const wchar_t* text;
    };
    const Want wants[] = {
        {L"path_edit", L"Edit", 0, nullptr},
        {L"selected_path_btn", L"Button", 0, L"浏览"},
        {L"desktop_opt", L"Option", 0, L"创建桌面快捷方式"},
        {L"start_menu_opt", L"Option", 0, L"添加到开始菜单"},
        {L"start_install_btn", L"Button", 0, L"立即安装"},
        {L"progress_val", nullptr, 1, nullptr},
        {L"start_exe_btn", L"Button", 2, L"立即体验"},
        {L"close_btn", L"Button", -1, nullptr},
        {L"min_btn", L"Button", -1, nullptr},
    };
    for (const Want& want : wants) {
        SCOPED_TRACE(Narrow(want.name));
        int index = doc.FindByName(want.name);
        ASSERT_GE(index, 0) << "missing or named twice";
        const LayoutNode& node = doc.Node(index);
        if (want.element != nullptr) {
            EXPECT_EQ(want.element, node.element);
        }
        if (want.text != nullptr) {
            EXPECT_EQ(want.text, node.Attr(L"text"));
        }
        if (want.page >= 0) {
            EXPECT_TRUE(doc.IsInside(index, pages[static_cast<size_t>(want.page)]));
        } else {
            EXPECT_FALSE(doc.IsInside(index, tab)) << "must be reachable on every page";
        }
    }
    for (const wchar_t* option : {L"desktop_opt", L"start_menu_opt"}) {
        // The index is used unchecked because the loop above has already stopped the test if
        // either option was not found. The same holds for the progress fill below.
        EXPECT_EQ(L"true", doc.Node(doc.FindByName(option)).Attr(L"selected")) << Narrow(option);
    }
    // The progress fill floats by fractions inside a track container of its own.
    const LayoutNode& fill = doc.Node(doc.FindByName(L"progress_val"));
    float fl = -1, ft = -1, fr = -1, fb = -1;
    ASSERT_EQ(4, swscanf(fill.Attr(L"relativepos").c_str(), L"%f,%f,%f,%f", &fl, &ft, &fr, &fb));
    EXPECT_EQ(0.f, fl);
    EXPECT_EQ(0.f, ft);
    // The fill starts at the left edge with less than a twentieth of the track's width, and spans
    // its full height.
    EXPECT_LT(fr, 0.05f);
    EXPECT_EQ(1.f, fb);
    const std::set<std::wstring> containers = {L"Container", L"VerticalLayout", L"HorizontalLayout"};
    EXPECT_EQ(1u, containers.count(doc.Node(fill.parent).element));
    // The parent must not be the progress page itself, because the fractions would then be
    // measured against the whole page.
    EXPECT_NE(pages[1], fill.parent);
}

TEST_F(SkinArchive, MessageBoxLayoutsGiveContentAndTwoButtons) {
    struct Case {
        const wchar_t* layout;
        const wchar_t* face;
    };
    for (const Case& c :
         {Case{L"msgbox_err.xml", L"bk/cry.png"}, Case{L"msgbox_success.xml", L"bk/smile.png"}}) {
        SCOPED_TRACE(Narrow(c.layout));
        CLayoutDocument doc = Layout(c.layout);
        int content = doc.FindByName(L"content");
        ASSERT_GE(content, 0);
        EXPECT_TRUE(doc.Node(content).element == L"Text" || doc.Node(content).element == L"Label");
        for (const wchar_t* button : {L"ok", L"cancel"}) {
            int index = doc.FindByName(button);
            ASSERT_GE(index, 0) << Narrow(button);
            EXPECT_EQ(L"Button", doc.Node(index).element) << Narrow(button);
        }
        std::vector<std::wstring> images = doc.ImagePaths();
        // The path must be spelled exactly as in the layout, since the strings are compared as
        // they are.
        EXPECT_NE(images.end(), std::find(images.begin(), images.end(), c.face));
    }
}

}  // namespace
