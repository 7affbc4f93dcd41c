#pragma once
#include "ControlUI.h"
#include <memory>
#include <vector>

// A control with children. It owns them. Children that are not floating fill the inner
// rectangle (after the inset) one on top of the other; floating ones are placed by "pos"
// or by relative placement. Vertical and horizontal layouts change how the non-floating
// ones are arranged.
class CContainerUI : public CControlUI {
public:
    static constexpr ControlKind kKind = ControlKind::Container;
    LPCWSTR GetClass() const override;
    bool IsKind(ControlKind kind) const override;

    int GetCount() const { return static_cast<int>(m_items.size()); }
    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(const CControlUI* control) const;
    // Takes ownership; null is refused.
    virtual bool Add(CControlUI* control);
    virtual bool Remove(CControlUI* control);

    const RECT& GetInset() const { return m_rcInset; }
    void SetInset(const RECT& rc);
    int GetChildPadding() const { return m_iChildPadding; }
    void SetChildPadding(int padding);

    bool ShowsChild(const CControlUI* child) const override;
    void SetPos(const RECT& rc) override;
    void SetManager(CControlHost* pManager, CControlUI* pParent) override;
    void ForEach(FunctionRef<void(CControlUI*)> fn) override;
    CControlUI* FindControlByName(const std::wstring& name) override;
    CControlUI* FindControlAt(POINT pt) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

protected:
    RECT InnerRect() const;
    // Places the non-floating children inside `inner`.
    virtual void LayoutChildren(const RECT& inner);
    void LayoutFloatingChild(CControlUI* child, const RECT& inner);
    // Lines the non-floating children up along one axis: fixed extents and paddings first,
    // the rest shared evenly among the children without a fixed extent.
    void LayoutInLine(const RECT& inner, bool horizontal);
    // Whether a child takes part in drawing and hit testing at all.
    virtual bool IsChildShown(int index) const;

    std::vector<std::unique_ptr<CControlUI>> m_items;
    RECT m_rcInset = {0, 0, 0, 0};
    int m_iChildPadding = 0;
    DWORD GetDefaultAccessibleRole() const override;
};
