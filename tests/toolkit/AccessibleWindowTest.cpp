#include "toolkit/accessibility/AccessibleWindow.h"
#include "GuiTestEnvironment.h"
#include "MessagePump.h"
#include "TestWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>

namespace {

// What a control of the test throws while it is asked for its role or its value.
enum class Fault { None, Memory, Other };

Fault g_roleFault = Fault::None;
Fault g_valueFault = Fault::None;

void Raise(Fault fault) {
    if (fault == Fault::Memory) throw std::bad_alloc();
    if (fault == Fault::Other) throw 7;
}

// A button whose answers to the reader can be made to throw: the role is asked whenever the
// readers' numbering is counted, so a failing role reaches nearly every method.
class CFaultyControl : public CControlUI {
public:
    bool IsFocusable() const override { return true; }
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

VARIANT Child(LONG id) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Pre-filled into every answer, so that one left untouched by a failing method shows.
BSTR const kStaleText = reinterpret_cast<BSTR>(static_cast<uintptr_t>(0x5A5A5A5A));
IDispatch* const kStaleObject = reinterpret_cast<IDispatch*>(static_cast<uintptr_t>(0x5A5A5A5A));
const long kStaleNumber = 0x5A5A;

VARIANT StaleVariant() { return Child(kStaleNumber); }

class AccessibleWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        wnd = std::make_unique<CTestWindow>(L"box.xml");
        ASSERT_TRUE(wnd->CreateAndWait());
        faulty = new CFaultyControl();
        faulty->SetName(L"faulty");
        faulty->SetAccessibleName(L"faulty");
        faulty->SetFixedHeight(30);
        auto* root = ControlCast<CContainerUI>(wnd->m_pm.GetRoot());
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(root->Add(faulty));
        wnd->m_pm.UpdateLayout();
        PumpFor(50);
        id = wnd->m_pm.GetAccessibleChildId(faulty);
        ASSERT_GT(id, 0);
        acc = new CAccessibleWindow(&wnd->m_pm);
    }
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
    struct Call {
        const char* method;
        std::function<Answer()> call;
    };

    // Every method that reaches the controls, with the faulty control or the window itself.
    std::vector<Call> CallsReachingTheControls() {
        IAccessible* a = acc;
        const LONG c = id;
        const POINT at = wnd->CenterOf(L"faulty");
        auto text = [a, c](decltype(&IAccessible::get_accName) m) {
            return [a, c, m]() {
                BSTR out = kStaleText;
                const HRESULT hr = (a->*m)(Child(c), &out);
                return Answer{hr, out == nullptr};
            };
        };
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
            {"accSelect", [a, c] { return Answer{a->accSelect(SELFLAG_TAKEFOCUS, Child(c)), true}; }},
            {"accDoDefaultAction", [a, c] { return Answer{a->accDoDefaultAction(Child(c)), true}; }},
        };
    }

    std::unique_ptr<CTestWindow> wnd;
    CFaultyControl* faulty = nullptr;  // owned by the window's tree
    LONG id = 0;
    CAccessibleWindow* acc = nullptr;
};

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
            Answer answer = {S_OK, false};
            EXPECT_NO_THROW(answer = c.call());
            g_roleFault = Fault::None;
            EXPECT_EQ(answer.hr, f.expected);
            EXPECT_TRUE(answer.cleared);
        }
    }
}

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
    ASSERT_EQ(acc->get_accValue(Child(id), &value), S_OK);
    EXPECT_EQ(std::wstring(value), L"value");
    ::SysFreeString(value);
}

TEST_F(AccessibleWindow, BadArgumentsAreRefused) {
    const VARIANT self = Child(CHILDID_SELF);
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = nullptr;
    long n = 0;
    BSTR s = nullptr;
    VARIANT v = StaleVariant();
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
    EXPECT_EQ(v.vt, VT_EMPTY);
}

}  // namespace
