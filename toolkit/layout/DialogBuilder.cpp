#include "DialogBuilder.h"
#include "toolkit/base/AttributeParse.h"
#include "toolkit/controls/ButtonUI.h"
#include "toolkit/controls/ComboUI.h"
#include "toolkit/controls/ContainerUI.h"
#include "toolkit/controls/EditUI.h"
#include "toolkit/controls/HorizontalLayoutUI.h"
#include "toolkit/controls/LabelUI.h"
#include "toolkit/controls/OptionUI.h"
#include "toolkit/window/PaintManagerUI.h"
#include "toolkit/base/ResourceArchive.h"
#include "toolkit/controls/TabLayoutUI.h"
#include "toolkit/controls/TextUI.h"
#include "toolkit/controls/VerticalLayoutUI.h"
#include "XmlLayoutReader.h"
#include <vector>

namespace {

const std::wstring* FindAttribute(const TXmlElement& e, const wchar_t* name) {
    for (const auto& a : e.attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

void ApplyWindowSettings(const TXmlElement& window, CPaintManagerUI* pm) {
    if (!pm) return;
    for (const auto& a : window.attributes) {
        RECT rc;
        SIZE sz;
        if (a.name == L"size") {
            if (ParseSizeValue(a.value, sz)) pm->SetInitSize(sz.cx, sz.cy);
        } else if (a.name == L"caption") {
            if (ParseRectValue(a.value, rc)) pm->SetCaptionRect(rc);
        } else if (a.name == L"roundcorner") {
            if (ParseSizeValue(a.value, sz)) pm->SetRoundCorner(sz.cx, sz.cy);
        } else if (a.name == L"focuscolor") {
            DWORD color;
            if (ParseColorValue(a.value, color)) pm->SetFocusMarkColor(color);
        }
    }
}

void AddFont(const TXmlElement& font, CPaintManagerUI* pm) {
    if (!pm) return;
    // These values stand when the attribute is absent.
    long long id = -1, size = 12;
    if (const std::wstring* v = FindAttribute(font, L"id")) ParseIntValue(*v, id);
    if (const std::wstring* v = FindAttribute(font, L"size")) ParseIntValue(*v, size);
    const std::wstring* face = FindAttribute(font, L"name");
    // An absent flag counts as false.
    auto flag = [&font](const wchar_t* name) {
        const std::wstring* v = FindAttribute(font, name);
        return v && ParseBoolValue(*v);
    };
    // A size outside 1 to 400 falls back to the default rather than to the nearest limit: 401
    // gives 12, not 400.
    if (size <= 0 || size > 400) size = 12;
    pm->AddFont(static_cast<int>(id), face ? *face : std::wstring(), static_cast<int>(size), flag(L"bold"),
                flag(L"underline"), flag(L"italic"), flag(L"default"));
}

}  // namespace

CControlUI* CDialogBuilder::Build(const TXmlElement& e, IDialogBuilderCallback* callback, CPaintManagerUI* pm,
                                  CControlUI* parent) {
    CControlUI* control = callback ? callback->CreateControl(e.name) : nullptr;
    if (!control) control = CreateControlOfClass(e.name);
    if (!control) return nullptr;
    m_sources.emplace_back(control, &e);
    auto* parentContainer = ControlCast<CContainerUI>(parent);
    if (parentContainer)
        parentContainer->Add(control);
    else
        control->SetManager(pm, parent);
    for (const auto& a : e.attributes) control->SetAttribute(a.name, a.value);
    if (ControlCast<CContainerUI>(control)) {
        for (const auto& child : e.children) Build(*child, callback, pm, control);
    }
    return control;
}

const TXmlElement* CDialogBuilder::GetWindowElement() const {
    return m_tree && m_tree->name == L"Window" ? m_tree.get() : nullptr;
}

const TXmlElement* CDialogBuilder::SourceOf(const CControlUI* control) const {
    for (const auto& source : m_sources)
        if (source.first == control) return source.second;
    return nullptr;
}

// Names match exactly, including case. The caller owns the new control.
CControlUI* CDialogBuilder::CreateControlOfClass(const std::wstring& className) {
    if (className == L"Control") return new CControlUI;
    if (className == L"Label") return new CLabelUI;
    if (className == L"Text") return new CTextUI;
    if (className == L"Button") return new CButtonUI;
    if (className == L"Option") return new COptionUI;
    if (className == L"Edit") return new CEditUI;
    if (className == L"Combo") return new CComboUI;
    if (className == L"Container") return new CContainerUI;
    if (className == L"VerticalLayout") return new CVerticalLayoutUI;
    if (className == L"HorizontalLayout") return new CHorizontalLayoutUI;
    if (className == L"TabLayout") return new CTabLayoutUI;
    return nullptr;
}

CControlUI* CDialogBuilder::Create(const std::wstring& layoutPath, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* pManager, CControlUI* pParent) {
    std::vector<unsigned char> xml;
    if (!CResourceArchive::ReadFile(layoutPath, xml)) {
        m_tree.reset();
        m_sources.clear();
        m_error = {L"layout not found in the resource archive: " + layoutPath, 0};
        return nullptr;
    }
    return CreateFromMemory(xml.data(), xml.size(), callback, pManager, pParent);
}

CControlUI* CDialogBuilder::CreateFromMemory(const void* xml, size_t size, IDialogBuilderCallback* callback,
                                             CPaintManagerUI* pManager, CControlUI* pParent) {
    m_sources.clear();
    m_tree = ReadXmlLayout(xml, size, m_error);
    if (!m_tree) return nullptr;
    const TXmlElement* controlElement = m_tree.get();
    if (m_tree->name == L"Window") {
        ApplyWindowSettings(*m_tree, pManager);
        controlElement = nullptr;
        for (const auto& child : m_tree->children) {
            if (child->name == L"Font")
                AddFont(*child, pManager);
            else if (!controlElement)
                controlElement = child.get();
        }
        if (!controlElement) {
            m_error = {L"the window element holds no control", m_tree->line};
            return nullptr;
        }
    }
    CControlUI* control = Build(*controlElement, callback, pManager, pParent);
    if (!control) m_error = {L"unknown control class: " + controlElement->name, controlElement->line};
    return control;
}
