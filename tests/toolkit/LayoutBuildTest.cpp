/*
 * Checks the toolkit's layout builder from XML text to placed, hit-testable and painted controls,
 * without opening a window. A layout, given as text or read from the test skin's archive, goes
 * through a CDialogBuilder together with a CPaintManagerUI: the builder returns the control tree,
 * while window-wide settings such as size, caption, corners and fonts end up in the manager.
 * Positions are computed only when a test calls SetPos on the root, so checks of geometry, hits
 * and painting come after that call. A tree either is held by the test in a unique_ptr or is
 * handed to the manager with AttachDialog.
 */
#include "toolkit/base/GdiObject.h"
#include "TestSkin.h"
#include "toolkit/Toolkit.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// Builds a layout from text for a manager that has no window (no native fields are made).
CControlUI* Build(const std::string& xml, CPaintManagerUI& pm, std::wstring* error = nullptr) {
    // The builder is local, so the returned tree has to stand on its own once the builder is gone.
    // Tests that ask where a control came from in the XML keep their own builder instead of
    // calling this helper.
    CDialogBuilder builder;
    CControlUI* root = builder.CreateFromMemory(xml.data(), xml.size(), nullptr, &pm);
    // The message is copied out here because the builder holding it ends with this function.
    if (error) *error = builder.GetLastError();
    return root;
}

// The body becomes the direct content of a VerticalLayout named "root", which is why a test can
// expect the parent of its control to be the tree's root. Two fonts are declared so that font="1"
// refers to a real entry other than the first. The literals must be compiled as UTF-8, since the
// declaration promises that encoding to the parser.
std::string InWindow(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"300,200\">"
           "<Font id=\"0\" name=\"微软雅黑\" size=\"12\"/><Font id=\"1\" name=\"微软雅黑\" size=\"18\" "
           "bold=\"true\"/>"
           "<VerticalLayout name=\"root\">" +
           body + "</VerticalLayout></Window>";
}

// One element and what must come of it. The element has to carry name="a", because the loop finds
// the control by that name before it calls check. The check returns void, as the ASSERT macros
// require; a failed ASSERT inside it leaves only that check, and the loop goes on to the next
// case.
struct AttributeCase {
    const char* element;
    const wchar_t* className;
    std::function<void(CControlUI*)> check;
};

TEST(LayoutBuild, ElementsAndAttributesBecomeControlsAndState) {
    const AttributeCase cases[] = {
        {"<Label name=\"a\" text=\"你好\" tooltip=\"提示\" tag=\"4097\"/>", L"Label",
         [](CControlUI* c) {
             EXPECT_EQ(c->GetText(), L"你好");
             EXPECT_EQ(c->GetToolTip(), L"提示");
             // The tag is read as a decimal number, and text and tooltip arrive as wide strings
             // with their Chinese characters intact.
             EXPECT_EQ(c->GetTag(), 4097u);
             EXPECT_TRUE(c->IsVisible());
             EXPECT_TRUE(c->IsEnabled());
         }},
        {"<Button name=\"a\" enabled=\"false\" visible=\"false\"/>", L"Button",
         [](CControlUI* c) {
             EXPECT_FALSE(c->IsEnabled());
             EXPECT_FALSE(c->IsVisible());
         }},
        {"<Option name=\"a\" selected=\"true\" group=\"g\"/>", L"Option",
         [](CControlUI* c) {
             auto* o = ControlCast<COptionUI>(c);
             // ControlCast gives null for a control of another kind, so this stops the check
             // before the pointer is used.
             ASSERT_NE(o, nullptr);
             EXPECT_TRUE(o->IsSelected());
             EXPECT_EQ(o->GetGroup(), L"g");
         }},
        {"<Option name=\"a\"/>", L"Option",
         [](CControlUI* c) { EXPECT_FALSE(ControlCast<COptionUI>(c)->IsSelected()); }},
        {"<Edit name=\"a\" text=\"C:\\kavro\"/>", L"Edit",
         [](CControlUI* c) {
             ASSERT_NE(ControlCast<CEditUI>(c), nullptr);
             EXPECT_EQ(c->GetText(), L"C:\\kavro");
         }},
        {"<Control name=\"a\" width=\"50\" height=\"20\" padding=\"1,2,3,4\"/>", L"Control",
         [](CControlUI* c) {
             // A width and a height alone fix the size but leave the control in its parent's flow,
             // hence not floating. The padding is written left, top, right, bottom, so 1 is the
             // left side and 4 the bottom.
             EXPECT_EQ(c->GetFixedWidth(), 50);
             EXPECT_EQ(c->GetFixedHeight(), 20);
             EXPECT_EQ(c->GetPadding().left, 1);
             EXPECT_EQ(c->GetPadding().bottom, 4);
             EXPECT_FALSE(c->IsFloat());
         }},
        {"<Control name=\"a\" pos=\"10,20,110,50\"/>", L"Control",
         [](CControlUI* c) {
             // A pos takes the control out of the flow. Its four numbers are edges, not an origin
             // and a size: "10,20,110,50" has its right edge at 110, not at 10 + 110 = 120.
             EXPECT_TRUE(c->IsFloat());
             EXPECT_EQ(c->GetFloatPos().right, 110);
             EXPECT_EQ(c->GetFloatPos().bottom, 50);
         }},
        {"<Control name=\"a\" relativepos=\"0,0,0.5,1\"/>", L"Control",
         [](CControlUI* c) {
             // The numbers are fractions of the parent's rectangle: 0.5 ends the control at half
             // the parent's width and 1 at its full height. They too make the control float.
             EXPECT_TRUE(c->IsFloat());
             EXPECT_TRUE(c->GetRelativePos().bRelative);
             EXPECT_FLOAT_EQ(c->GetRelativePos().fRight, 0.5f);
             EXPECT_FLOAT_EQ(c->GetRelativePos().fBottom, 1.f);
         }},
        {"<Label name=\"a\" bkcolor=\"#80112233\" font=\"1\" textcolor=\"#00FF00\" align=\"right\" "
         "valign=\"bottom\"/>",
         L"Label",
         [](CControlUI* c) {
             // Eight digits are alpha, red, green and blue. With six digits the alpha is filled in
             // as FF, so "#00FF00" becomes 0xFF00FF00, opaque green. The horizontal and vertical
             // alignment are joined as flags in one value.
             EXPECT_EQ(c->GetBkColor(), 0x80112233u);
             EXPECT_EQ(c->GetFont(), 1);
             EXPECT_EQ(c->GetTextColor(), 0xFF00FF00u);
             EXPECT_EQ(c->GetTextAlign(), static_cast<UINT>(UI_ALIGN_RIGHT | UI_VALIGN_BOTTOM));
         }},
        {"<Label name=\"a\" bkcolor=\"red\" tag=\"abc\" width=\"wide\"/>", L"Label",
         [](CControlUI* c) {
             // Values that cannot be read leave zero behind instead of failing the build: a colour
             // name is not a colour here, "abc" is not a number and "wide" is not a width.
             EXPECT_EQ(c->GetBkColor(), 0u);
             EXPECT_EQ(c->GetTag(), 0u);
             EXPECT_EQ(c->GetFixedWidth(), 0);
         }},
        {"<Text name=\"a\" text=\"x\"/>", L"Text",
         [](CControlUI* c) { EXPECT_EQ(c->GetTextAlign() & 0xF0, static_cast<UINT>(UI_VALIGN_TOP)); }},
        {"<Combo name=\"a\" items=\"x|y|z\" selectedid=\"2\"/>", L"Combo",
         [](CControlUI* c) {
             auto* combo = ControlCast<CComboUI>(c);
             ASSERT_NE(combo, nullptr);
             // The items are split at the bars and the index counts from zero, so selectedid 2
             // picks the third item, "z", which also becomes the combo's text.
             EXPECT_EQ(combo->GetCount(), 3);
             EXPECT_EQ(combo->GetCurSel(), 2);
             EXPECT_EQ(combo->GetText(), L"z");
         }},
        {"<Control name=\"a\" mouse=\"false\"/>", L"Control",
         [](CControlUI* c) { EXPECT_FALSE(c->IsMouseEnabled()); }},
        {"<TabLayout name=\"a\" selectedid=\"1\"><Control/><Control/><Control/></TabLayout>", L"TabLayout",
         [](CControlUI* c) {
             auto* tab = ControlCast<CTabLayoutUI>(c);
             ASSERT_NE(tab, nullptr);
             // The selected page is named in the start tag, ahead of the pages themselves, and the
             // choice must still hold once all three children are in.
             EXPECT_EQ(tab->GetCount(), 3);
             EXPECT_EQ(tab->GetCurSel(), 1);
         }},
        {"<TabLayout name=\"a\"><Control/><Control/></TabLayout>", L"TabLayout",
         [](CControlUI* c) { EXPECT_EQ(ControlCast<CTabLayoutUI>(c)->GetCurSel(), 0); }},
        {"<HorizontalLayout name=\"a\" inset=\"1,2,3,4\" childpadding=\"5\"><Label/></HorizontalLayout>",
         L"HorizontalLayout",
         [](CControlUI* c) {
             auto* h = ControlCast<CContainerUI>(c);
             ASSERT_NE(h, nullptr);
             // The inset is written left, top, right, bottom, so the top is the second number, 2.
             // Child padding is a separate value for the gap between neighbours.
             EXPECT_EQ(h->GetInset().top, 2);
             EXPECT_EQ(h->GetChildPadding(), 5);
             EXPECT_EQ(h->GetCount(), 1);
         }},
        {"<Container name=\"a\"><VerticalLayout/></Container>", L"Container",
         [](CControlUI* c) { EXPECT_EQ(ControlCast<CContainerUI>(c)->GetCount(), 1); }},
    };
    for (const AttributeCase& c : cases) {
        // Adds the element's markup to every failure reported in this pass, including those raised
        // inside check, which would otherwise not tell which case they belong to.
        SCOPED_TRACE(c.element);
        // A fresh manager for each case keeps fonts and settings from carrying over. It is
        // declared before the root, so the tree is destroyed first, while its manager still
        // exists.
        CPaintManagerUI pm;
        std::unique_ptr<CControlUI> root(Build(InWindow(c.element), pm));
        ASSERT_NE(root, nullptr);
        CControlUI* control = root->FindControlByName(L"a");
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->GetClass(), c.className);
        EXPECT_EQ(control->GetParent(), root.get());
        c.check(control);
    }
}

TEST(LayoutBuild, WindowElementSetsSizeCaptionCornersAndFonts) {
    CPaintManagerUI pm;
    const std::string xml =
        "<Window size=\"600,400\" caption=\"2,0,90,40\" roundcorner=\"6,5\">"
        "<Font id=\"3\" name=\"微软雅黑\" size=\"14\"/><Font id=\"7\" name=\"Tahoma\" size=\"20\" "
        "bold=\"true\" default=\"true\"/>"
        "<Control name=\"only\"/></Window>";
    std::unique_ptr<CControlUI> root(Build(xml, pm));
    ASSERT_NE(root, nullptr);
    // The Font elements come first but are settings, not controls, so the tree's root is the first
    // real control.
    EXPECT_EQ(root->GetName(), L"only");
    EXPECT_EQ(pm.GetInitSize().cx, 600);
    EXPECT_EQ(pm.GetInitSize().cy, 400);
    EXPECT_EQ(pm.GetCaptionRect().left, 2);
    EXPECT_EQ(pm.GetCaptionRect().right, 90);
    EXPECT_EQ(pm.GetCaptionRect().bottom, 40);
    EXPECT_EQ(pm.GetRoundCorner().cx, 6);
    EXPECT_EQ(pm.GetRoundCorner().cy, 5);
    // The marked default serves unknown ids; each font is what its element says.
    EXPECT_EQ(pm.GetFont(99), pm.GetFont(7));
    // Without this, the comparison before it would also pass if every id gave the same font.
    EXPECT_NE(pm.GetFont(3), pm.GetFont(7));
    LOGFONTW lf = {};
    ASSERT_TRUE(GetObjectW(pm.GetFont(7), sizeof lf, &lf));
    // A size in the layout becomes a negative lfHeight, which GDI takes as the height of the
    // characters rather than of the whole cell: 20 gives -20.
    EXPECT_EQ(lf.lfHeight, -20);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    ASSERT_TRUE(GetObjectW(pm.GetFont(3), sizeof lf, &lf));
    EXPECT_EQ(lf.lfHeight, -14);
    EXPECT_STREQ(lf.lfFaceName, L"微软雅黑");
}

TEST(LayoutBuild, WindowWithoutSettingsHasNoCaptionAndSquareCorners) {
    CPaintManagerUI pm;
    std::unique_ptr<CControlUI> root(Build("<Window><Label name=\"l\"/></Window>", pm));
    ASSERT_NE(root, nullptr);
    // An empty caption rectangle, with its bottom at 0, means there is no caption.
    EXPECT_EQ(pm.GetCaptionRect().bottom, 0);
    EXPECT_EQ(pm.GetRoundCorner().cx, 0);
    EXPECT_NE(pm.GetFont(0), nullptr);  // the built-in default font
}

TEST(LayoutBuild, BrokenLayoutsGiveNoTree) {
    // Each with the line the builder names (0: none), which the build's skin check reports.
    const struct {
        const char* xml;
        unsigned line;
    } cases[] = {
        {"<Window size=\"1,1\">\n<Label name=\"x\">\n</Window>", 3},  // not well-formed
        {"<Window size=\"1,1\">\n  <Label name=\"x\"/>\n", 1},        // ends inside its root
        {"<Window size=\"1,1\">\n<Container>\n<Label/>", 2},            // ends two levels down
        {"<Window size=\"1,1\"><Label/></Window>\n</Window>", 2},        // closes what is not open
        {"<Window size=\"1,1\">\n<Label text=abc/></Window>", 2},      // found by the system's reader
        {"<Window size=\"1,1\">\n<Label text=\"a&b\"/></Window>", 2},
        {"<Window size=\"1,1\">\n<Label/>\n<!-- never ends\n</Window>", 3},
        {"<?xml version=\"1.0\"?>\n\n<Window size=\"1,1\"><Font id=\"0\"/></Window>", 3},  // no control
        {"<Window>\n\n<Gizmo/></Window>", 3},                         // unknown root class
        {"", 0},
        {"<!DOCTYPE Window [<!ENTITY e \"x\">]><Window><Label text=\"&e;\"/></Window>", 1},  // no DTDs
    };
    for (const auto& c : cases) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.CreateFromMemory(c.xml, std::strlen(c.xml), nullptr, &pm);
        EXPECT_EQ(root, nullptr) << c.xml;
        // Even the empty document, which has no line to name, must give a message.
        EXPECT_FALSE(builder.GetLastError().empty()) << c.xml;
        EXPECT_EQ(builder.GetLastErrorLine(), c.line) << c.xml;
        // Normally null, where delete does nothing. The checks above do not stop the test, so a
        // tree built against expectation is still freed here.
        delete root;
    }
}

// What a report points at: the element each control was made from and the line of each
// attribute, also when a start tag runs over several lines.
TEST(LayoutBuild, EachControlKnowsTheLinesOfItsElementAndAttributes) {
    const std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<Window\n size=\"300,200\">\n"
                            "  <Container>\n"
                            "    <Button name=\"b\"\n"
                            "            normalimage=\"btn/a.png\"\n"
                            "            hotimage=\"btn/b.png\"/>\n"
                            "  </Container>\n"
                            "</Window>\n";
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.CreateFromMemory(xml.data(), xml.size(), nullptr, &pm);
    // The manager finds controls by name only in a tree attached to it, so this comes before
    // FindControl. The root is not put in a unique_ptr here, unlike in the tests that never attach
    // it.
    ASSERT_TRUE(pm.AttachDialog(root));
    ASSERT_NE(builder.GetWindowElement(), nullptr);
    EXPECT_EQ(builder.GetWindowElement()->line, 2u);
    // The at() call throws if no attribute was recorded, which the test framework reports as a
    // failure instead of reading past the end.
    EXPECT_EQ(builder.GetWindowElement()->attributes.at(0).line, 3u);
    EXPECT_EQ(builder.SourceOf(root)->line, 4u);
    const TXmlElement* button = builder.SourceOf(pm.FindControl(L"b"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->line, 5u);
    // Guards the indexed reads below. The attributes are kept in the order written, so 0 is the
    // name, 1 the normal image and 2 the hot image.
    ASSERT_EQ(button->attributes.size(), 3u);
    EXPECT_EQ(button->attributes[1].name, L"normalimage");
    EXPECT_EQ(button->attributes[1].line, 6u);
    EXPECT_EQ(button->attributes[2].line, 7u);
    // And the images the button draws, by the attribute that names each.
    std::vector<std::pair<std::wstring, std::wstring>> images;
    // Gathers the pairs in the order they are reported. Comparing whole vectors then also demands
    // that image attributes the button does not set are not reported.
    pm.FindControl(L"b")->ForEachImage([&](const wchar_t* attribute, const std::wstring& value) {
        images.emplace_back(attribute, value);
    });
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {{L"normalimage", L"btn/a.png"},
                                                                         {L"hotimage", L"btn/b.png"}};
    EXPECT_EQ(images, expected);
    // No control has no source element: null in gives null out.
    EXPECT_EQ(builder.SourceOf(nullptr), nullptr);
}

TEST(LayoutBuild, VerticalAndHorizontalLayoutsShareSpaceAndHonourFixedSizes) {
    CPaintManagerUI pm;
    std::unique_ptr<CControlUI> root(
        Build("<Window><VerticalLayout name=\"v\" inset=\"10,10,10,10\" childpadding=\"4\">"
              "<Control name=\"top\" height=\"40\"/>"
              "<Control name=\"flex1\"/>"
              "<Control name=\"flex2\" padding=\"5,0,5,0\"/>"
              "<HorizontalLayout name=\"row\" height=\"30\" childpadding=\"2\">"
              "<Control name=\"w50\" width=\"50\"/><Control name=\"hflex\"/><Control name=\"w20\" "
              "width=\"20\" height=\"10\"/>"
              "</HorizontalLayout></VerticalLayout></Window>",
              pm));
    ASSERT_NE(root, nullptr);
    // Placing the root lays out the whole tree below it. No window does this here, so the test has
    // to.
    root->SetPos({0, 0, 300, 200});
    // Gives a copy of the rectangle. The name must exist in the layout, since the lookup is not
    // checked for null.
    auto pos = [&](const wchar_t* n) { return root->FindControlByName(n)->GetPos(); };
    // inner 280 x 180; fixed 40 + 30 + 3 gaps of 4 = 82; two flexible share 98.
    EXPECT_EQ(pos(L"top").top, 10);
    EXPECT_EQ(pos(L"top").bottom, 50);
    // The flexible 98 pixels are split into 49 each. The first starts one gap below the fixed
    // control, 50 + 4 = 54, and ends at 103; the second runs from 107 to 156; the row then takes
    // 160 to 190, exactly the inner bottom edge of 200 - 10.
    EXPECT_EQ(pos(L"flex1").top, 54);
    EXPECT_EQ(pos(L"flex1").bottom, 103);
    EXPECT_EQ(pos(L"flex2").top, 107);
    EXPECT_EQ(pos(L"flex2").bottom, 156);
    // The control's own padding narrows it inside the layout's inset: 10 + 5 = 15 on the left and
    // 290 - 5 = 285 on the right.
    EXPECT_EQ(pos(L"flex2").left, 15);
    EXPECT_EQ(pos(L"flex2").right, 285);
    EXPECT_EQ(pos(L"row").top, 160);
    EXPECT_EQ(pos(L"row").bottom, 190);
    // Row: 280 wide, 50 + 20 + 2 gaps of 2 = 74 fixed, 206 flexible.
    EXPECT_EQ(pos(L"w50").left, 10);
    EXPECT_EQ(pos(L"w50").right, 60);
    // After the fixed 50 and a gap of 2, the flexible control takes all 206 pixels, 62 to 268.
    // Another gap puts the last one at 270, ending at the inner right edge of 290.
    EXPECT_EQ(pos(L"hflex").left, 62);
    EXPECT_EQ(pos(L"hflex").right, 268);
    EXPECT_EQ(pos(L"w20").left, 270);
    EXPECT_EQ(pos(L"w20").right, 290);
    // A fixed height in a row is kept and not stretched to the row's 30.
    EXPECT_EQ(pos(L"w20").bottom - pos(L"w20").top, 10);
}

TEST(LayoutBuild, FloatingAndRelativePlacementFollowTheParent) {
    CPaintManagerUI pm;
    std::unique_ptr<CControlUI> root(
        Build("<Window><Container name=\"outer\" inset=\"0,0,0,0\">"
              "<Container name=\"track\" float=\"true\" pos=\"40,300,440,310\">"
              "<Control name=\"fill\" relativepos=\"0,0,0.01,1\"/>"
              "</Container>"
              "<Control name=\"badge\" pos=\"5,6,0,0\" width=\"20\" height=\"10\"/>"
              "</Container></Window>",
              pm));
    ASSERT_NE(root, nullptr);
    root->SetPos({0, 0, 600, 400});
    CControlUI* fill = root->FindControlByName(L"fill");
    EXPECT_EQ(fill->GetPos().left, 40);
    // The track runs from 40 to 440, so it is 400 wide and 0.01 of it is 4 pixels: the fill ends
    // at 44. The fractions count from the track's own left edge, not from the window's.
    EXPECT_EQ(fill->GetPos().right, 44);
    EXPECT_EQ(fill->GetPos().top, 300);
    EXPECT_EQ(fill->GetPos().bottom, 310);
    const RECT& badge = root->FindControlByName(L"badge")->GetPos();
    EXPECT_EQ(badge.left, 5);
    EXPECT_EQ(badge.top, 6);
    // With right and bottom given as 0, pos supplies only the corner and the fixed size the rest:
    // 5 + 20 = 25 and 6 + 10 = 16.
    EXPECT_EQ(badge.right, 25);
    EXPECT_EQ(badge.bottom, 16);

    // Moving the fill from code takes effect at the next layout.
    fill->SetRelativePos(0.f, 0.f, 0.96f, 1.f);
    root->SetPos({0, 0, 600, 400});
    // 0.96 of 400 is 384. As a float, 0.96f lies slightly below 0.96, so cutting off the exact
    // product would give 383; the expected value leaves no room for that lost pixel.
    EXPECT_EQ(fill->GetPos().right, 40 + 384);
    fill->SetRelativePos(0.f, 0.f, 1.f, 1.f);
    root->SetPos({0, 0, 600, 400});
    EXPECT_EQ(fill->GetPos().right, 440);
}

TEST(LayoutBuild, FindByPointTakesTheTopmostVisibleControlThatTakesHits) {
    CPaintManagerUI pm;
    std::unique_ptr<CControlUI> root(
        Build("<Window><Container name=\"bg\">"
              "<Button name=\"under\" pos=\"0,0,100,100\"/>"
              "<Label name=\"over\" pos=\"50,50,150,150\"/>"
              "<Control name=\"glass\" pos=\"0,0,40,40\" mouse=\"false\"/>"
              "<Button name=\"hidden\" pos=\"120,0,200,40\" visible=\"false\"/>"
              "<TabLayout name=\"tab\" pos=\"200,200,300,300\">"
              "<Button name=\"page0btn\"/><Button name=\"page1btn\"/></TabLayout>"
              "</Container></Window>",
              pm));
    ASSERT_NE(root, nullptr);
    // Hit testing works on the rectangles set by the layout, so the tree is placed before any
    // point is tried.
    root->SetPos({0, 0, 400, 400});
    struct Case {
        POINT pt;
        const wchar_t* expected;
    } cases[] = {
        {{10, 10}, L"under"},                           // under the mouse-less glass
        {{60, 60}, L"over"},                            // the later sibling lies on top
        {{99, 20}, L"under"},      {{100, 20}, L"bg"},  // right edge is exclusive
        {{130, 20}, L"bg"},                             // the hidden button takes no hits
        {{250, 250}, L"page0btn"}, {{399, 399}, L"bg"},
    };
    for (const Case& c : cases) {
        CControlUI* hit = root->FindControlAt(c.pt);
        ASSERT_NE(hit, nullptr) << c.pt.x << "," << c.pt.y;
        EXPECT_EQ(hit->GetName(), c.expected) << c.pt.x << "," << c.pt.y;
    }
    // The root covers x from 0 to 399, so a point at 400 is outside the tree and gives null rather
    // than the nearest control.
    EXPECT_EQ(root->FindControlAt({400, 10}), nullptr);
    auto* tab = ControlCast<CTabLayoutUI>(root->FindControlByName(L"tab"));
    ASSERT_TRUE(tab->SelectItem(1));
    // The newly chosen page is laid out before its button is looked for at the same point.
    root->SetPos({0, 0, 400, 400});
    EXPECT_EQ(root->FindControlAt({250, 250})->GetName(), L"page1btn");
    EXPECT_FALSE(root->FindControlByName(L"page0btn")->IsVisibleInTree());
    EXPECT_TRUE(root->FindControlByName(L"page1btn")->IsVisibleInTree());
    // With two pages the valid indices are 0 and 1. Both the index just past the end and a
    // negative one are refused, and the selection stays where it was.
    EXPECT_FALSE(tab->SelectItem(2));
    EXPECT_FALSE(tab->SelectItem(-1));
    EXPECT_EQ(tab->GetCurSel(), 1);
}

TEST(LayoutBuild, SkinLayoutsFromTheArchiveBuild) {
    ASSERT_TRUE(UseTestSkin());
    CPaintManagerUI pm;
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(L"sample.xml", nullptr, &pm));
    ASSERT_NE(root, nullptr) << std::string(builder.GetLastError().begin(), builder.GetLastError().end());
    const wchar_t* names[] = {L"childpage_tab", L"path_edit",      L"selected_path_btn", L"start_install_btn",
                              L"desktop_opt",   L"start_menu_opt", L"progress_val",      L"start_exe_btn",
                              L"close_btn",     L"min_btn",        L"lang_combo"};
    // Each name is checked without stopping, so one run lists every control the layout lacks.
    for (const wchar_t* n : names) EXPECT_NE(root->FindControlByName(n), nullptr) << n;
    EXPECT_STREQ(root->FindControlByName(L"start_install_btn")->GetClass(), L"Button");
    EXPECT_STREQ(root->FindControlByName(L"desktop_opt")->GetClass(), L"Option");
    EXPECT_STREQ(root->FindControlByName(L"lang_combo")->GetClass(), L"Combo");
    EXPECT_EQ(pm.GetCaptionRect().bottom, 40);
    EXPECT_EQ(pm.GetRoundCorner().cx, 8);

    // A builder of its own, so that the message checked below can only come from this failed load
    // and not from the successful one above.
    CDialogBuilder missing;
    EXPECT_EQ(missing.Create(L"no_such_layout.xml", nullptr, &pm), nullptr);
    EXPECT_FALSE(missing.GetLastError().empty());
}

TEST(LayoutBuild, MissingImagesAndUnknownElementsDoNotBreakTheWindow) {
    ASSERT_TRUE(UseTestSkin());
    CPaintManagerUI pm;
    CDialogBuilder builder;
    std::unique_ptr<CControlUI> root(builder.Create(L"missing.xml", nullptr, &pm));
    ASSERT_NE(root, nullptr);
    // An unknown element inside the window is dropped together with everything in it, while the
    // controls that follow it are still built. This differs from an unknown class in the root's
    // place, which fails the whole layout.
    EXPECT_NE(root->FindControlByName(L"after"), nullptr);
    EXPECT_EQ(root->FindControlByName(L"unknown"), nullptr);
    EXPECT_EQ(root->FindControlByName(L"inside_unknown"), nullptr);
    root->SetPos({0, 0, 200, 100});
    // Painting draws what it can: the label's text still lands in the picture.
    HDC screen = GetDC(nullptr);
    CMemoryDcHandle mem(CreateCompatibleDC(screen));
    // Made for the screen's DC and not the memory DC: a new memory DC holds a one-pixel monochrome
    // bitmap, and a bitmap compatible with it would be monochrome too.
    CGdiObject<HBITMAP> bmp(CreateCompatibleBitmap(screen, 200, 100));
    ReleaseDC(nullptr, screen);
    // Declared after the DC and the bitmap, so it is destroyed before either of them.
    CSelectObject sel(mem.Get(), bmp.Get());
    RECT all = {0, 0, 200, 100};
    // A new bitmap's content is not defined, and the count below takes each pixel that is not
    // white as painted.
    FillRect(mem.Get(), &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    root->DoPaint(mem.Get(), all);
    const RECT& label = root->FindControlByName(L"after")->GetPos();
    // Counts pixels that are not white in the label's first 40 columns. GetPixel returns
    // CLR_INVALID for a point outside the bitmap; masked to 24 bits that equals white, so such a
    // point never counts as text.
    int dark = 0;
    for (int y = label.top; y < label.bottom; ++y)
        for (int x = label.left; x < label.left + 40; ++x)
            if ((GetPixel(mem.Get(), x, y) & 0xFFFFFF) != 0xFFFFFF) ++dark;
    EXPECT_GT(dark, 0);
}

}  // namespace

// Each element's control against each kind that FindControlAs can ask for: a control is of its
// own kind and of its bases' kinds, never of a sibling's (an option is a button and a label,
// not a combo; a tab layout is a container).
TEST(LayoutBuild, ControlsAreOfTheirOwnAndTheirBasesKindsOnly) {
    CPaintManagerUI pm;
    CControlUI* root = Build(InWindow("<Control name=\"control\"/><Label name=\"label\"/><Text name=\"text\"/>"
                                      "<Button name=\"button\"/><Option name=\"option\"/><Combo name=\"combo\"/>"
                                      "<Edit name=\"edit\"/><HorizontalLayout name=\"row\"/>"
                                      "<TabLayout name=\"tab\"/>"),
                             pm);
    ASSERT_TRUE(root && pm.AttachDialog(root));
    struct Case {
        const wchar_t* name;
        // The flags stand in the order of the lookups below. A kind's flag brings its bases' flags
        // with it: tab needs container, button and edit need label, and option and combo need both
        // button and label.
        bool container, tab, label, button, edit, option, combo;
    };
    const Case cases[] = {
        {L"control", false, false, false, false, false, false, false},
        {L"label", false, false, true, false, false, false, false},
        {L"text", false, false, true, false, false, false, false},
        {L"button", false, false, true, true, false, false, false},
        {L"option", false, false, true, true, false, true, false},
        {L"combo", false, false, true, true, false, false, true},
        {L"edit", false, false, true, false, true, false, false},
        {L"row", true, false, false, false, false, false, false},
        {L"tab", true, true, false, false, false, false, false},
        {L"root", true, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        CControlUI* control = pm.FindControl(c.name);
        ASSERT_NE(control, nullptr) << c.name;
        // Comparing the result with the flag tests both directions: a kind that should match must
        // be found, and one that should not must give null although the name exists.
        EXPECT_EQ(pm.FindControlAs<CContainerUI>(c.name) != nullptr, c.container) << c.name;
        EXPECT_EQ(pm.FindControlAs<CTabLayoutUI>(c.name) != nullptr, c.tab) << c.name;
        EXPECT_EQ(pm.FindControlAs<CLabelUI>(c.name) != nullptr, c.label) << c.name;
        EXPECT_EQ(pm.FindControlAs<CButtonUI>(c.name) != nullptr, c.button) << c.name;
        EXPECT_EQ(pm.FindControlAs<CEditUI>(c.name) != nullptr, c.edit) << c.name;
        EXPECT_EQ(pm.FindControlAs<COptionUI>(c.name) != nullptr, c.option) << c.name;
        EXPECT_EQ(pm.FindControlAs<CComboUI>(c.name) != nullptr, c.combo) << c.name;
        // The cast keeps the object's address: the kinds lie on one line of single bases.
        if (auto* label = ControlCast<CLabelUI>(control)) {
            EXPECT_EQ(static_cast<CControlUI*>(label), control);
        }
    }
    // A name that is not in the tree gives null as a wrong kind does, and casting a null control
    // is allowed and stays null, so callers need only one check.
    EXPECT_EQ(pm.FindControlAs<CEditUI>(L"missing"), nullptr);
    EXPECT_EQ(ControlCast<CEditUI>(static_cast<CControlUI*>(nullptr)), nullptr);
}
