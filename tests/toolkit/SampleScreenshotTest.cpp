#include "GuiTestEnvironment.h"
#include "MessagePump.h"
#include "ScreenCapture.h"
#include "TestWindow.h"

#include <vector>

#define TK_WIDEN2(x) L##x
#define TK_WIDEN(x) TK_WIDEN2(x)

namespace {

const wchar_t* const kScreenshotDir = TK_WIDEN(TK_SCREENSHOT_DIR);
const DWORD kButtonNormal = 0x2E6BE6;
const DWORD kButtonHot = 0xE6452E;
const DWORD kDisc = 0xFF8C00;
const DWORD kCaptionBar = 0x2B3A55;

class SampleScreenshot : public GuiTest {};

// The sample window as a user sees it (what the X server shows): background and images with alpha, Chinese text in
// the layout's fonts, a hovered button. The picture is kept in the build tree.
TEST_F(SampleScreenshot, ShowsImagesWithAlphaChineseTextAndAHoveredButton) {
    CTestWindow wnd(L"sample.xml", L"ToolkitSampleWindow");
    ASSERT_TRUE(wnd.CreateAndWait());
    const int left = 40, top = 40;
    ::SetWindowPos(wnd.GetHWND(), HWND_TOP, left, top, 0, 0, SWP_NOSIZE);
    MoveMouseTo(wnd.CenterOf(L"start_install_btn"));
    auto* hot = wnd.m_pm.FindControlAs<CButtonUI>(L"start_install_btn");
    ASSERT_TRUE(PumpUntil([&] { return hot->IsHot(); }, 2000));
    ::RedrawWindow(wnd.GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    // The picture the X server shows, not Wine's own window images; taken again until the
    // hovered button has reached it.
    RECT rc;
    ::GetWindowRect(wnd.GetHWND(), &rc);
    const RECT& hotPos = hot->GetPos();
    CScreenImage shot;
    EXPECT_TRUE(CaptureXServerUntil(
        rc, shot, TK_XSERVER_SHOT_DIR, "toolkit-sample",
        [&](const CScreenImage& image) {
            return ColorDistance(image.At(hotPos.left + 4, hotPos.top + 4), kButtonHot) <= 8;
        },
        10000));
    ASSERT_EQ(rc.right - rc.left, shot.width) << "no picture from the X server";
    ::CreateDirectoryW(kScreenshotDir, nullptr);
    EXPECT_TRUE(SavePng(shot, std::wstring(kScreenshotDir) + L"/toolkit-sample.png"));

    auto at = [&](const wchar_t* name, int dx, int dy) {
        const RECT& p = wnd.m_pm.FindControl(name)->GetPos();
        return shot.At(p.left + dx, p.top + dy);
    };
    // Hovered and normal button images, away from their text.
    EXPECT_LE(ColorDistance(at(L"start_install_btn", 4, 4), kButtonHot), 8);
    EXPECT_LE(ColorDistance(at(L"selected_path_btn", 4, 4), kButtonNormal), 8);
    EXPECT_LE(ColorDistance(at(L"caption_bar", 590, 2), kCaptionBar), 8);

    // The disc: opaque in the middle, transparent in the corner (the background shows),
    // half-transparent on its rim (a mix of both).
    const RECT& disc = wnd.m_pm.FindControl(L"disc")->GetPos();
    const DWORD background = shot.At(disc.left - 4, disc.top + 1);
    EXPECT_LE(ColorDistance(shot.At(disc.left + 32, disc.top + 32), kDisc), 8);
    EXPECT_LE(ColorDistance(shot.At(disc.left + 1, disc.top + 1), background), 12);
    const DWORD rim = shot.At(disc.left + 32, disc.top + 2);
    EXPECT_GT(ColorDistance(rim, kDisc), 24);
    EXPECT_GT(ColorDistance(rim, background), 24);

    // Chinese text was drawn: light strokes in the title on the dark bar, dark strokes in
    // the wrapped introduction on the light background. The empty boxes a font draws for
    // characters it lacks are light strokes too: the title's font must have every glyph.
    auto* titleLabel = wnd.m_pm.FindControlAs<CLabelUI>(L"title");
    ASSERT_NE(titleLabel, nullptr);
    const std::wstring titleText = titleLabel->GetText();
    ASSERT_EQ(std::wstring(L"\u5b89\u88c5\u5411\u5bfc-\u793a\u4f8b\u7a97\u53e3"), titleText);
    {
        HDC dc = ::GetDC(wnd.GetHWND());
        HGDIOBJ old = ::SelectObject(dc, wnd.m_pm.GetFont(titleLabel->GetFont()));
        wchar_t face[LF_FACESIZE] = {};
        ::GetTextFaceW(dc, LF_FACESIZE, face);
        std::vector<WORD> glyphs(titleText.size());
        const DWORD mapped = ::GetGlyphIndicesW(dc, titleText.c_str(), int(titleText.size()), glyphs.data(),
                                                GGI_MARK_NONEXISTING_GLYPHS);
        ::SelectObject(dc, old);
        ::ReleaseDC(wnd.GetHWND(), dc);
        ASSERT_EQ(titleText.size(), size_t(mapped));
        for (size_t i = 0; i < glyphs.size(); ++i)
            EXPECT_NE(0xFFFF, glyphs[i]) << "no glyph for U+" << std::hex << int(titleText[i]) << " in "
                                         << testing::PrintToString(std::wstring(face));
    }
    const RECT& title = wnd.m_pm.FindControl(L"title")->GetPos();
    int light = 0;
    for (int y = title.top; y < title.bottom; ++y)
        for (int x = title.left; x < title.left + 200; ++x)
            if (ColorDistance(shot.At(x, y), 0xFFFFFF) < 80) ++light;
    EXPECT_GT(light, 150);
    const RECT& intro = wnd.m_pm.FindControl(L"intro")->GetPos();
    int darkRows = 0;
    for (int y = intro.top; y < intro.bottom; ++y) {
        int dark = 0;
        for (int x = intro.left; x < intro.right; ++x)
            if (ColorDistance(shot.At(x, y), 0x203040) < 90) ++dark;
        darkRows += dark > 0;
    }
    EXPECT_GT(darkRows, 20) << "two wrapped lines of text";
    ::DestroyWindow(wnd.GetHWND());
    PumpFor(20);
}

// A window's first picture is painted before its edits have their native fields, which come
// right after it: what the toolkit draws in their place must be what the fields then show, or
// the picture would change under the user's eyes.
TEST_F(SampleScreenshot, AnEditLooksTheSameBeforeAndAfterItsNativeFieldExists) {
    const std::wstring text = L"D:\\Program Files (x86)\\Kavro 加速器";
    // Not yet painted, so the edit has no native field.
    CTestWindow fresh(L"sample.xml", L"ToolkitSampleWindow");
    ASSERT_TRUE(fresh.Create(nullptr, L"toolkit test", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0));
    auto* standIn = fresh.m_pm.FindControlAs<CEditUI>(L"path_edit");
    ASSERT_NE(standIn, nullptr);
    EXPECT_EQ(standIn->GetNativeWindow(), nullptr);
    standIn->SetText(text);
    CScreenImage drawn;
    ASSERT_TRUE(CaptureClientPrint(fresh.GetHWND(), drawn));

    CTestWindow wnd(L"sample.xml", L"ToolkitSampleWindow");
    ASSERT_TRUE(wnd.CreateAndWait());
    ::SetWindowPos(wnd.GetHWND(), HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE);
    MoveMouseTo({1200, 1000});
    auto* edit = wnd.m_pm.FindControlAs<CEditUI>(L"path_edit");
    ASSERT_NE(edit, nullptr);
    edit->SetText(text);
    ASSERT_TRUE(PumpUntil([&] { return edit->GetNativeWindow() && ::IsWindowVisible(edit->GetNativeWindow()); },
                          2000));
    ASSERT_EQ(drawn.width, wnd.m_pm.GetRoot()->GetPos().right);

    const RECT field = edit->GetPos();
    auto differing = [&](const CScreenImage& shot) {
        int count = 0;
        for (int y = field.top; y < field.bottom; ++y)
            for (int x = field.left; x < field.right; ++x) count += shot.At(x, y) != drawn.At(x, y);
        return count;
    };
    RECT rc;
    ::GetWindowRect(wnd.GetHWND(), &rc);
    CScreenImage shot;
    CaptureXServerUntil(rc, shot, TK_XSERVER_SHOT_DIR, "toolkit-edit-field",
                        [&](const CScreenImage& image) {
                            return image.width == drawn.width && differing(image) == 0;
                        },
                        5000);
    ASSERT_EQ(shot.width, drawn.width) << "no picture from the X server";
    EXPECT_EQ(differing(shot), 0) << "pixels of the field differ between the stand-in and the native field";
    // The text is there (dark strokes on the light field), so the two agree on something.
    int dark = 0;
    for (int y = field.top; y < field.bottom; ++y)
        for (int x = field.left; x < field.right; ++x) dark += ColorDistance(drawn.At(x, y), 0x000000) < 100;
    EXPECT_GT(dark, 40);
    ::DestroyWindow(wnd.GetHWND());
    ::DestroyWindow(fresh.GetHWND());
    PumpFor(20);
}

}  // namespace

// An image drawn into less room than it has is averaged down: one-pixel columns of black and
// white at half size are grey, not every other column.
TEST_F(SampleScreenshot, AnImageDrawnSmallerThanItIsIsAveragedDown) {
    CTestWindow wnd(L"shrink.xml", L"ToolkitShrinkWindow");
    ASSERT_TRUE(wnd.CreateAndWait());
    CScreenImage drawn;
    ASSERT_TRUE(CaptureClientPrint(wnd.GetHWND(), drawn));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(drawn.At(x, 3), x % 2 ? 0x000000u : 0xFFFFFFu) << "at its own size, column " << x;
    for (int y = 0; y < 4; ++y) {
        for (int x = 20; x < 24; ++x) {
            const DWORD p = drawn.At(x, y);
            EXPECT_LE(ColorDistance(p, 0x808080), 1) << "half size, pixel " << x << "," << y << " is " << std::hex << p;
        }
    }
}
