/*
 * Drives CAccessibleWindow through IAccessible on real test windows and checks result codes, out
 * values, child numbering and reader events. The AccessibleWindow fixture adds to box.xml a
 * control that throws on demand, steered by the globals g_roleFault and g_valueFault, which
 * TearDown resets. The AccessiblePages fixture loads sample.xml, whose tab pages answer as objects
 * of their own. WindowChildren collects those objects into `pages`, so a test has to call it
 * before it indexes that vector. Default actions and events arrive through the message queue, so
 * the tests pump messages between an action and its check.
 */
#include "toolkit/accessibility/AccessibleWindow.h"
#include "GuiTestEnvironment.h"
#include "MessagePump.h"
#include "TestWindow.h"
#include "toolkit/controls/LabelUI.h"
#include "toolkit/controls/TabLayoutUI.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>

namespace {

// What a control of the test throws while it is asked for its role or its value.
enum class Fault { None, Memory, Other };

// Globals, because the control reads them inside its const overrides and has no link to the
// running test. A fault left set would make later calls fail, so it goes back to None after use.
Fault g_roleFault = Fault::None;
Fault g_valueFault = Fault::None;

// Fault::None falls through and returns. The 7 is a plain int that does not derive from
// std::exception, so a handler for std::exception alone would let it pass; only a catch-all (or a
// handler for int) stops it.
void Raise(Fault fault) {
    if (fault == Fault::Memory) throw std::bad_alloc();
    if (fault == Fault::Other) throw 7;
}

// A button whose answers to the reader can be made to throw: the role is asked whenever the
// readers' numbering is counted, so a failing role reaches nearly every method.
class CFaultyControl : public CControlUI {
public:
    bool IsFocusable() const override { return true; }
    // The fault is raised before anything is returned, so this fails on its own while the role
    // still answers.
    std::wstring GetAccessibleValue() const override {
        Raise(g_valueFault);
        return L"value";
    }

protected:
    DWORD GetDefaultAccessibleRole() const override {
        Raise(g_roleFault);
        return ROLE_SYSTEM_PUSHBUTTON;
    }
};

// Wraps a child number the way IAccessible expects it: CHILDID_SELF (0) means the object itself, a
// positive number one of its children. A VT_I4 variant owns no memory, so callers need no
// VariantClear.
VARIANT Child(LONG id) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Pre-filled into every answer, so that one left untouched by a failing method shows.
BSTR const kStaleText = reinterpret_cast<BSTR>(static_cast<uintptr_t>(0x5A5A5A5A));
// Not a real object: it may be compared with null, but never called or released.
IDispatch* const kStaleObject = reinterpret_cast<IDispatch*>(static_cast<uintptr_t>(0x5A5A5A5A));
const long kStaleNumber = 0x5A5A;

// Its type is VT_I4, so a method that clears its answer is recognised by VT_EMPTY. It owns
// nothing, so it can be overwritten without a leak.
VARIANT StaleVariant() { return Child(kStaleNumber); }

class AccessibleWindow : public GuiTest {
protected:
    // The order matters: the control joins the tree before the layout runs, and its number is
    // asked for only once it is in place. The ASSERTs leave SetUp early on failure, so the later
    // members may still be null when TearDown runs.
    void SetUp() override {
        GuiTest::SetUp();
        wnd = std::make_unique<CTestWindow>(L"box.xml");
        ASSERT_TRUE(wnd->CreateAndWait());
        faulty = new CFaultyControl();
        faulty->SetName(L"faulty");
        faulty->SetAccessibleName(L"faulty");
        // Gives the control an area of its own, which the hit test at its centre relies on.
        faulty->SetFixedHeight(30);
        auto* root = ControlCast<CContainerUI>(wnd->m_pm.GetRoot());
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(root->Add(faulty));
        wnd->m_pm.UpdateLayout();
        PumpFor(50);
        id = wnd->m_pm.GetAccessibleChildId(faulty);
        // Numbers of children start at 1, since 0 is CHILDID_SELF; an id of 0 would make the tests
        // ask the window instead of the control.
        ASSERT_GT(id, 0);
        acc = new CAccessibleWindow(&wnd->m_pm);
    }
    // Runs even when SetUp stopped at an ASSERT, hence the null checks. The faults are cleared
    // first so that nothing below can throw. The HWND is destroyed and its messages are pumped
    // while the CTestWindow still exists; only then is the object itself deleted.
    void TearDown() override {
        g_roleFault = g_valueFault = Fault::None;
        if (acc) acc->Release();
        if (wnd && ::IsWindow(wnd->GetHWND())) ::DestroyWindow(wnd->GetHWND());
        PumpFor(50);
        wnd.reset();
        GuiTest::TearDown();
    }

    struct Answer {
        HRESULT hr;
        bool cleared;  // every answer the method gives was emptied, nothing stale is left
    };
    // A call can be repeated: each run fills fresh stale answers, so one list serves the run
    // without a fault and the runs with one. The name goes into the trace of a failed check.
    struct Call {
        const char* method;
        std::function<Answer()> call;
    };

    // Every method that reaches the controls, with the faulty control or the window itself.
    std::vector<Call> CallsReachingTheControls() {
        IAccessible* a = acc;
        const LONG c = id;
        // Worked out while the list is built, with no fault set, so that a throwing role can
        // affect only the accHitTest call itself.
        const POINT at = wnd->CenterOf(L"faulty");
        // Builds the call for any method that shares get_accName's signature; the member pointer
        // picks the method. The inner lambda copies the pointer, the object and the id, so it
        // stays valid after this function has returned.
        auto text = [a, c](decltype(&IAccessible::get_accName) m) {
            return [a, c, m]() {
                BSTR out = kStaleText;
                const HRESULT hr = (a->*m)(Child(c), &out);
                return Answer{hr, out == nullptr};
            };
        };
        // The same for methods that answer with a VARIANT, where cleared means VT_EMPTY instead of
        // a null pointer.
        auto variant = [a, c](decltype(&IAccessible::get_accRole) m) {
            return [a, c, m]() {
                VARIANT out = StaleVariant();
                const HRESULT hr = (a->*m)(Child(c), &out);
                return Answer{hr, out.vt == VT_EMPTY};
            };
        };
        return {
            {"get_accChildCount",
             [a] {
                 long n = kStaleNumber;
                 const HRESULT hr = a->get_accChildCount(&n);
                 return Answer{hr, n == 0};
             }},
            {"get_accChild",
             [a, c] {
                 IDispatch* out = kStaleObject;
                 const HRESULT hr = a->get_accChild(Child(c), &out);
                 return Answer{hr, out == nullptr};
             }},
            {"get_accName", text(&IAccessible::get_accName)},
            {"get_accValue", text(&IAccessible::get_accValue)},
            {"get_accDescription", text(&IAccessible::get_accDescription)},
            {"get_accDefaultAction", text(&IAccessible::get_accDefaultAction)},
            {"get_accRole", variant(&IAccessible::get_accRole)},
            {"get_accState", variant(&IAccessible::get_accState)},
            {"accLocation",
             [a, c] {
                 long x = kStaleNumber, y = kStaleNumber, w = kStaleNumber, h = kStaleNumber;
                 const HRESULT hr = a->accLocation(&x, &y, &w, &h, Child(c));
                 // All four numbers have to be reset; one left at 0x5A5A counts as stale.
                 return Answer{hr, x == 0 && y == 0 && w == 0 && h == 0};
             }},
            {"accNavigate from the window",
             [a] {
                 VARIANT out = StaleVariant();
                 const HRESULT hr = a->accNavigate(NAVDIR_FIRSTCHILD, Child(CHILDID_SELF), &out);
                 return Answer{hr, out.vt == VT_EMPTY};
             }},
            {"accHitTest",
             [a, at] {
                 VARIANT out = StaleVariant();
                 const HRESULT hr = a->accHitTest(at.x, at.y, &out);
                 return Answer{hr, out.vt == VT_EMPTY};
             }},
            {"accSelect",
             [a, c] {
                 // accSelect has no out parameter, so there is nothing that could be stale and
                 // cleared is true from the start.
                 return Answer{a->accSelect(SELFLAG_TAKEFOCUS, Child(c)), true};
             }},
            {"accDoDefaultAction",
             [a, c] {
                 return Answer{a->accDoDefaultAction(Child(c)), true};
             }},
        };
    }

    std::unique_ptr<CTestWindow> wnd;
    CFaultyControl* faulty = nullptr;  // owned by the window's tree
    LONG id = 0;
    // Reference counted: the fixture holds the reference it got from `new` and gives it back with
    // Release, never with delete.
    CAccessibleWindow* acc = nullptr;
};

// Runs the same 13 calls three times: once without a fault, then once for each kind of exception.
// std::bad_alloc has to come back as E_OUTOFMEMORY and the thrown int as E_FAIL.
TEST_F(AccessibleWindow, WhatAMethodThrowsBecomesItsResultAndNoAnswerIsLeftStale) {
    const std::vector<Call> calls = CallsReachingTheControls();
    // Without a fault every call succeeds: the failures below come from the fault alone.
    for (const Call& c : calls) {
        SCOPED_TRACE(c.method);
        EXPECT_TRUE(SUCCEEDED(c.call().hr));
    }
    PumpFor(50);  // the posted default action
    const struct {
        Fault fault;
        HRESULT expected;
    } faults[] = {{Fault::Memory, E_OUTOFMEMORY}, {Fault::Other, E_FAIL}};
    for (const auto& f : faults) {
        for (const Call& c : calls) {
            SCOPED_TRACE(c.method);
            g_roleFault = f.fault;
            // Starts as a wrong answer. If the call lets the exception out, the assignment never
            // happens, and the two checks below fail along with EXPECT_NO_THROW.
            Answer answer = {S_OK, false};
            EXPECT_NO_THROW(answer = c.call());
            // Reset before the checks, so the fault covers exactly one call.
            g_roleFault = Fault::None;
            EXPECT_EQ(answer.hr, f.expected);
            EXPECT_TRUE(answer.cleared);
        }
    }
}

// Only the value throws here while the role keeps answering, so get_accName must still work
// between a failed and a successful get_accValue on the same object.
TEST_F(AccessibleWindow, AFailedAnswerLeavesTheOthersAsTheyWere) {
    g_valueFault = Fault::Other;
    BSTR value = kStaleText;
    EXPECT_EQ(acc->get_accValue(Child(id), &value), E_FAIL);
    EXPECT_EQ(value, nullptr);
    BSTR name = nullptr;
    ASSERT_EQ(acc->get_accName(Child(id), &name), S_OK);
    EXPECT_EQ(std::wstring(name), L"faulty");
    ::SysFreeString(name);
    g_valueFault = Fault::None;
    // With the fault gone the same object answers again: the failure has left no lasting state
    // behind.
    ASSERT_EQ(acc->get_accValue(Child(id), &value), S_OK);
    EXPECT_EQ(std::wstring(value), L"value");
    ::SysFreeString(value);
}

TEST_F(AccessibleWindow, BadArgumentsAreRefused) {
    const VARIANT self = Child(CHILDID_SELF);
    VARIANT text;
    // A child must be given as VT_I4; this VT_BSTR variant serves as a child of the wrong type.
    text.vt = VT_BSTR;
    text.bstrVal = nullptr;
    long n = 0;
    BSTR s = nullptr;
    VARIANT v = StaleVariant();
    // The calls run while the table is initialised, in the order written, and the loop below only
    // compares the stored results. The refused child numbers lie on both sides of the valid range:
    // -1 below it and id + 100 above it.
    const struct {
        const char* what;
        HRESULT hr;
        HRESULT expected;
    } cases[] = {
        {"QueryInterface, no out", acc->QueryInterface(__uuidof(IAccessible), nullptr), E_POINTER},
        {"GetTypeInfoCount, no out", acc->GetTypeInfoCount(nullptr), E_INVALIDARG},
        {"GetTypeInfo, no out", acc->GetTypeInfo(0, 0, nullptr), E_INVALIDARG},
        {"get_accParent, no out", acc->get_accParent(nullptr), E_INVALIDARG},
        {"get_accChildCount, no out", acc->get_accChildCount(nullptr), E_INVALIDARG},
        {"get_accChild, no out", acc->get_accChild(self, nullptr), E_INVALIDARG},
        {"get_accName, no out", acc->get_accName(self, nullptr), E_INVALIDARG},
        {"get_accValue, no out", acc->get_accValue(self, nullptr), E_INVALIDARG},
        {"get_accDescription, no out", acc->get_accDescription(self, nullptr), E_INVALIDARG},
        {"get_accRole, no out", acc->get_accRole(self, nullptr), E_INVALIDARG},
        {"get_accState, no out", acc->get_accState(self, nullptr), E_INVALIDARG},
        {"get_accHelp, no out", acc->get_accHelp(self, nullptr), E_INVALIDARG},
        {"get_accHelpTopic, no file", acc->get_accHelpTopic(nullptr, self, &n), E_INVALIDARG},
        {"get_accHelpTopic, no topic", acc->get_accHelpTopic(&s, self, nullptr), E_INVALIDARG},
        {"get_accKeyboardShortcut, no out", acc->get_accKeyboardShortcut(self, nullptr), E_INVALIDARG},
        {"get_accFocus, no out", acc->get_accFocus(nullptr), E_INVALIDARG},
        {"get_accSelection, no out", acc->get_accSelection(nullptr), E_INVALIDARG},
        {"get_accDefaultAction, no out", acc->get_accDefaultAction(self, nullptr), E_INVALIDARG},
        {"accLocation, no width", acc->accLocation(&n, &n, nullptr, &n, self), E_INVALIDARG},
        {"accNavigate, no out", acc->accNavigate(NAVDIR_FIRSTCHILD, self, nullptr), E_INVALIDARG},
        {"accHitTest, no out", acc->accHitTest(0, 0, nullptr), E_INVALIDARG},
        {"get_accName, child of another type", acc->get_accName(text, &s), E_INVALIDARG},
        {"get_accRole, unknown child", acc->get_accRole(Child(id + 100), &v), E_INVALIDARG},
        {"get_accRole, negative child", acc->get_accRole(Child(-1), &v), E_INVALIDARG},
        {"accSelect, other than focus", acc->accSelect(SELFLAG_TAKESELECTION, Child(id)), E_INVALIDARG},
    };
    for (const auto& c : cases) EXPECT_EQ(c.hr, c.expected) << c.what;
    EXPECT_EQ(s, nullptr);
    // v went in as a stale VT_I4, so VT_EMPTY shows that a refused get_accRole empties its answer
    // too.
    EXPECT_EQ(v.vt, VT_EMPTY);
}

// ------------------------------------------------------------------------- pages
// The sample window: a caption bar, a tab layout of three pages, a panel floating after it.

std::wstring NameOf(IAccessible* a, LONG id) {
    BSTR text = nullptr;
    if (FAILED(a->get_accName(Child(id), &text))) return L"(failed)";
    if (!text) return std::wstring();  // S_FALSE: no name
    // Takes the length stored with the BSTR instead of searching for a terminator.
    std::wstring name(text, ::SysStringLen(text));
    ::SysFreeString(text);
    return name;
}

// Serves get_accRole and get_accState, which share one signature. -1 stands for an error code or
// for an answer that is not VT_I4.
LONG NumberOf(decltype(&IAccessible::get_accRole) m, IAccessible* a, LONG id) {
    VARIANT v;
    ::VariantInit(&v);
    if (FAILED((a->*m)(Child(id), &v)) || v.vt != VT_I4) return -1;
    return v.lVal;
}

// The child `id` of `a` when it is an object of its own; null for a simple element.
IAccessible* ObjectOf(IAccessible* a, LONG id) {
    // The caller owns the returned reference and has to release it. A simple element gives no
    // object, and the function then returns null.
    IDispatch* d = nullptr;
    if (a->get_accChild(Child(id), &d) != S_OK || !d) return nullptr;
    IAccessible* object = nullptr;
    d->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&object));
    // QueryInterface has added a reference of its own for `object`, so the one that came with the
    // IDispatch is dropped here.
    d->Release();
    return object;
}

// -1 on failure makes a loop from 1 to CountOf run zero times instead of asking for children that
// cannot be had.
long CountOf(IAccessible* a) {
    long n = -1;
    return SUCCEEDED(a->get_accChildCount(&n)) ? n : -1;
}

class AccessiblePages : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        wnd = std::make_unique<CTestWindow>(L"sample.xml");
        ASSERT_TRUE(wnd->CreateAndWait());
        tab = wnd->m_pm.FindControlAs<CTabLayoutUI>(L"childpage_tab");
        ASSERT_NE(tab, nullptr);
        acc = new CAccessibleWindow(&wnd->m_pm);
    }
    // The page objects and the window's object are released before the window is destroyed. Tests
    // that need a page to outlive its window destroy the HWND themselves, and the IsWindow check
    // then skips it here.
    void TearDown() override {
        for (IAccessible* p : pages)
            if (p) p->Release();
        if (acc) acc->Release();
        if (wnd && ::IsWindow(wnd->GetHWND())) ::DestroyWindow(wnd->GetHWND());
        PumpFor(50);
        wnd.reset();
        GuiTest::TearDown();
    }
    // The window's children in order, and each page's object among them.
    std::vector<std::wstring> WindowChildren() {
        // Walks the children from 1 to CountOf. A child with an object of its own is listed by
        // that object's name in brackets, the others by plain name. The object's reference moves
        // into `pages`, and references from an earlier call are released first. The index in
        // `pages` is not a child number: pages[0] is the first page, though it is the window's
        // fourth child.
        std::vector<std::wstring> names;
        for (IAccessible* p : pages)
            if (p) p->Release();
        pages.clear();
        for (LONG id = 1; id <= CountOf(acc); ++id) {
            IAccessible* page = ObjectOf(acc, id);
            names.push_back(page ? L"[" + NameOf(page, CHILDID_SELF) + L"]" : NameOf(acc, id));
            if (page) pages.push_back(page);
        }
        return names;
    }
    // The number in the window's own numbering, which also covers controls on pages. A page counts
    // its children from 1 on its own, so the two numbers for one control must not be mixed.
    LONG Id(const wchar_t* name) { return wnd->m_pm.GetAccessibleChildId(wnd->m_pm.FindControl(name)); }

    std::unique_ptr<CTestWindow> wnd;
    CTabLayoutUI* tab = nullptr;
    CAccessibleWindow* acc = nullptr;
    // Each entry holds a reference; WindowChildren fills the vector and TearDown releases what is
    // left.
    std::vector<IAccessible*> pages;
};

const wchar_t* const kIntro =
    L"欢迎使用安装向导。这段文字会自动换行，用来检查中文字体的显示效果。第二行文字说明窗口能够正确地把较长的"
    L"段落分成多行。";

// Seven children are expected: three named controls, the three pages and the nameless panel at the
// end.
TEST_F(AccessiblePages, TheWindowHoldsTheControlsOutsideThePagesAndEachPageAsAGroupNamedByItsHeading) {
    // A second text on the progress page: the heading is the first.
    auto* note = new CLabelUI();
    note->SetText(L"请稍候");
    ASSERT_TRUE(ControlCast<CContainerUI>(wnd->m_pm.FindControl(L"page1"))->Add(note));
    // Tree order among the window's own: the panel after the tab layout comes after the pages.
    EXPECT_EQ(WindowChildren(),
              (std::vector<std::wstring>{L"安装向导-示例窗口", L"_", L"X", L"[" + std::wstring(kIntro) + L"]",
                                         L"[正在安装…]", L"[安装完成]", L""}));
    ASSERT_EQ(pages.size(), 3u);
    // Indexed like `pages`. The first page starts with a nameless child and is still named by
    // kIntro, its second one, so a control without a name is passed over as the heading.
    const struct {
        std::vector<std::wstring> children;
    } expected[] = {
        {{L"", kIntro, L"C:\\kavro", L"浏览", L"创建桌面快捷方式", L"添加到开始菜单", L"简体中文",
          L"立即安装"}},
        {{L"正在安装…", L"请稍候"}},
        {{L"安装完成", L"立即体验"}},
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(i);
        IAccessible* page = pages[i];
        EXPECT_EQ(NumberOf(&IAccessible::get_accRole, page, CHILDID_SELF), ROLE_SYSTEM_GROUPING);
        // Only the shown page is visible; a group is no read-only text.
        EXPECT_EQ(NumberOf(&IAccessible::get_accState, page, CHILDID_SELF),
                  i == 0 ? 0 : STATE_SYSTEM_INVISIBLE);
        std::vector<std::wstring> names;
        for (LONG id = 1; id <= CountOf(page); ++id) names.push_back(NameOf(page, id));
        EXPECT_EQ(names, expected[i].children);
        IDispatch* parent = nullptr;
        ASSERT_EQ(page->get_accParent(&parent), S_OK);
        EXPECT_EQ(parent, static_cast<IDispatch*>(acc));
        // get_accParent hands out a reference, which has to be given back even though it is the
        // object the fixture already holds.
        if (parent) parent->Release();
        VARIANT first = StaleVariant(), last = StaleVariant();
        EXPECT_EQ(page->accNavigate(NAVDIR_FIRSTCHILD, Child(CHILDID_SELF), &first), S_OK);
        EXPECT_EQ(first.lVal, 1);
        EXPECT_EQ(page->accNavigate(NAVDIR_LASTCHILD, Child(CHILDID_SELF), &last), S_OK);
        // A page's last child number equals its number of children. For the first page that is 8:
        // moving on from 8 gives S_FALSE, and asking for the name of child 9 gives E_INVALIDARG.
        EXPECT_EQ(last.lVal, static_cast<LONG>(expected[i].children.size()));
        VARIANT beyond = StaleVariant();
        EXPECT_EQ(page->accNavigate(NAVDIR_NEXT, last, &beyond), S_FALSE);
        BSTR text = kStaleText;
        EXPECT_EQ(page->get_accName(Child(last.lVal + 1), &text), E_INVALIDARG);
    }
    // The shown page lies where its layout put it.
    long x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(pages[0]->accLocation(&x, &y, &w, &h, Child(CHILDID_SELF)), S_OK);
    // GetPos is relative to the client area while accLocation answers in screen coordinates, so
    // the corner is converted. Width and height are differences and need no conversion.
    RECT rc = wnd->m_pm.FindControl(L"page0")->GetPos();
    POINT tl = {rc.left, rc.top};
    ::ClientToScreen(wnd->GetHWND(), &tl);
    EXPECT_EQ((std::vector<long>{x, y, w, h}),
              (std::vector<long>{tl.x, tl.y, rc.right - rc.left, rc.bottom - rc.top}));
}

TEST_F(AccessiblePages, EveryControlKeepsAnIdOfItsOwnThatTheWindowResolves) {
    // The events name controls through the window, wherever they are.
    std::vector<LONG> seen;
    // A mix of controls outside the pages, pages themselves and controls on shown and hidden
    // pages, so the window has to resolve a number wherever its control lies.
    for (const wchar_t* name : {L"title", L"close_btn", L"page0", L"page2", L"panel", L"path_edit",
                                L"desktop_opt", L"progress_text", L"start_exe_btn"}) {
        SCOPED_TRACE(name);
        CControlUI* control = wnd->m_pm.FindControl(name);
        const LONG id = Id(name);
        ASSERT_GT(id, 0);
        for (LONG other : seen) EXPECT_NE(id, other);
        seen.push_back(id);
        // A page answers as a group whatever role its control has, and only a page has an object
        // of its own.
        const bool page = IsAccessiblePage(control);
        EXPECT_EQ(NumberOf(&IAccessible::get_accRole, acc, id),
                  static_cast<LONG>(page ? ROLE_SYSTEM_GROUPING : control->GetAccessibleRole()));
        IAccessible* object = ObjectOf(acc, id);
        EXPECT_EQ(object != nullptr, page);
        if (object) object->Release();
        if (!page) {
            EXPECT_EQ(NameOf(acc, id), control->GetAccessibleName());
        }
    }
    EXPECT_EQ(NameOf(acc, Id(L"page2")), L"安装完成");
    // The focus is told by the window's id, and by a page's own when it is on that page.
    wnd->m_pm.SetFocus(wnd->m_pm.FindControl(L"desktop_opt"));
    // Called for its side effect: it fills `pages`, which the checks below index.
    WindowChildren();
    ::SetForegroundWindow(wnd->GetHWND());
    ::SetFocus(wnd->GetHWND());
    VARIANT focus = StaleVariant();
    ASSERT_EQ(acc->get_accFocus(&focus), S_OK);
    EXPECT_EQ(focus.lVal, Id(L"desktop_opt"));
    ASSERT_EQ(pages[0]->get_accFocus(&focus), S_OK);
    // Compared by name, not with Id, because this number counts within the page and the window's
    // number for the same option may differ.
    EXPECT_EQ(NameOf(pages[0], focus.lVal), L"创建桌面快捷方式");
    EXPECT_EQ(pages[2]->get_accFocus(&focus), S_FALSE);
    // A page's own id for a control presses that control.
    ASSERT_EQ(pages[0]->accDoDefaultAction(Child(focus.lVal)), S_OK);
    auto* option = wnd->m_pm.FindControlAs<COptionUI>(L"desktop_opt");
    ASSERT_NE(option, nullptr);
    // The action is carried out later, from the message queue, so the test pumps for up to 2000
    // ms. The option starts out selected, and pressing it deselects it.
    EXPECT_TRUE(PumpUntil([option] { return !option->IsSelected(); }, 2000));
    EXPECT_EQ(wnd->m_pm.FindControlAs<COptionUI>(L"start_menu_opt")->IsSelected(), false);
}

// The readers' events of one window, as they arrive.
struct TReaderEvent {
    DWORD event;
    LONG object;
    LONG child;
};
// Global because a WinEvent callback gets no pointer of the caller's through which it could reach
// the test.
std::vector<TReaderEvent> g_readerEvents;
// The hook listens to every process, so events of other windows are dropped by comparing with this
// handle.
HWND g_watched = nullptr;

// With WINEVENT_OUTOFCONTEXT the callback runs on the thread that set the hook, while that thread
// pumps messages. The vector therefore needs no lock, and nothing arrives without pumping.
void CALLBACK OnReaderEvent(HWINEVENTHOOK, DWORD event, HWND h, LONG object, LONG child, DWORD, DWORD) {
    if (h == g_watched) g_readerEvents.push_back({event, object, child});
}

TEST_F(AccessiblePages, AShownPageIsAnnouncedByItsNameBeforeTheFocusInIt) {
    std::vector<TReaderEvent>& events = g_readerEvents;
    events.clear();
    g_watched = wnd->GetHWND();
    HWINEVENTHOOK hook =
        ::SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnReaderEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    ASSERT_TRUE(tab->SelectItem(2));
    PumpUntil([&events] { return events.size() >= 2; }, 2000);
    // Collects late events too, so that a reorder event following the first two would still be
    // seen below.
    PumpFor(100);
    ::UnhookWinEvent(hook);
    const LONG page = Id(L"page2");
    // The size of the vector means "not found", since no index reaches it. The loop does not stop
    // at a match, so each variable ends on the last event of its kind.
    size_t shown = events.size(), focused = events.size();
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].event == EVENT_OBJECT_SHOW && events[i].object == OBJID_CLIENT && events[i].child == page)
            shown = i;
        if (events[i].event == EVENT_OBJECT_FOCUS) focused = i;
        EXPECT_NE(events[i].event, static_cast<DWORD>(EVENT_OBJECT_REORDER));
    }
    ASSERT_LT(shown, events.size()) << "no show event for the page";
    ASSERT_LT(focused, events.size()) << "no focus event";
    EXPECT_LT(shown, focused);
    // The focus event, resolved as a reader resolves it, names the button as a child of the
    // page's object, whose parent is the window's: the reader says the page with the button.
    IAccessible* holder = nullptr;
    VARIANT child;
    ::VariantInit(&child);
    // Asks the window for the object behind the event, as a reader does. The result is a pair: the
    // object holding the element and the element's number within it.
    ASSERT_EQ(::AccessibleObjectFromEvent(wnd->GetHWND(), static_cast<DWORD>(events[focused].object),
                                          static_cast<DWORD>(events[focused].child), &holder, &child),
              S_OK);
    ASSERT_NE(holder, nullptr);
    ASSERT_EQ(child.vt, VT_I4);
    EXPECT_EQ(NameOf(holder, child.lVal), L"立即体验");
    EXPECT_EQ(NameOf(holder, CHILDID_SELF), L"安装完成");
    IDispatch* parent = nullptr;
    ASSERT_EQ(holder->get_accParent(&parent), S_OK);
    IAccessible* window = nullptr;
    parent->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&window));
    parent->Release();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(NumberOf(&IAccessible::get_accRole, window, CHILDID_SELF), static_cast<LONG>(ROLE_SYSTEM_CLIENT));
    window->Release();
    holder->Release();
    // What a reader reads for that event: the page's own object, by its heading.
    IAccessible* object = ObjectOf(acc, page);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(NameOf(object, CHILDID_SELF), L"安装完成");
    EXPECT_EQ(NumberOf(&IAccessible::get_accState, object, CHILDID_SELF), 0);
    object->Release();
    // The page that went is hidden with its controls, and keeps its place and ids.
    WindowChildren();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(NumberOf(&IAccessible::get_accState, pages[0], CHILDID_SELF), STATE_SYSTEM_INVISIBLE);
    // Child 8 is the last control of the first page. A control may carry further state bits, so
    // only the invisible bit is tested, while the page's state is compared as a whole.
    EXPECT_TRUE(NumberOf(&IAccessible::get_accState, pages[0], 8) & STATE_SYSTEM_INVISIBLE);
    EXPECT_EQ(NameOf(pages[0], 8), L"立即安装");
}

TEST_F(AccessiblePages, APageOutlivingItsWindowSaysItIsDisconnected) {
    WindowChildren();
    ASSERT_EQ(pages.size(), 3u);
    // `pages` holds a reference, so the object itself stays valid after the window is gone; only
    // what it describes has disappeared.
    IAccessible* page = pages[2];
    ::DestroyWindow(wnd->GetHWND());
    PumpFor(50);
    long n = kStaleNumber;
    BSTR name = kStaleText;
    VARIANT v = StaleVariant();
    IDispatch* parent = kStaleObject;
    EXPECT_EQ(page->get_accChildCount(&n), RPC_E_DISCONNECTED);
    // The failing method still empties its answer, as it does when a control throws.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(page->get_accName(Child(CHILDID_SELF), &name), RPC_E_DISCONNECTED);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(page->get_accFocus(&v), RPC_E_DISCONNECTED);
    EXPECT_EQ(page->get_accParent(&parent), RPC_E_DISCONNECTED);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(page->accHitTest(0, 0, &v), RPC_E_DISCONNECTED);
}

TEST_F(AccessiblePages, APageTakenOutOfTheLayoutSaysItIsDisconnected) {
    WindowChildren();
    ASSERT_EQ(pages.size(), 3u);
    // The page control is deleted while pages[2] still refers to it, so the object must notice
    // that its page is gone without touching it.
    ASSERT_TRUE(tab->Remove(wnd->m_pm.FindControl(L"page2")));  // and deleted
    long n = kStaleNumber;
    BSTR name = kStaleText;
    VARIANT v = StaleVariant();
    EXPECT_EQ(pages[2]->get_accChildCount(&n), RPC_E_DISCONNECTED);
    EXPECT_EQ(pages[2]->get_accName(Child(CHILDID_SELF), &name), RPC_E_DISCONNECTED);
    EXPECT_EQ(pages[2]->get_accFocus(&v), RPC_E_DISCONNECTED);
    EXPECT_EQ(CountOf(pages[0]), 8);  // the others answer as before
    // Seven children with all three pages, one fewer now.
    EXPECT_EQ(CountOf(acc), 6);
}

}  // namespace
