#pragma once
#include "toolkit/controls/ControlUI.h"
#include "toolkit/layout/XmlLayoutReader.h"
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CPaintManagerUI;

// Lets a window make controls of classes the toolkit does not know.
class IDialogBuilderCallback {
public:
    virtual CControlUI* CreateControl(const std::wstring& className) = 0;

protected:
    ~IDialogBuilderCallback() = default;
};

// Builds a control tree from a layout of the resource archive (format: LAYOUT.md). The
// window element's settings (size, caption, roundcorner, fonts) go to the paint manager,
// and its size is applied to the manager's window at once. Returns the root control,
// owned by the caller until it is attached to the manager, or null when the layout cannot
// be read or parsed. Unknown elements are skipped with their subtree; unknown attributes
// are ignored.
class CDialogBuilder {
public:
    CControlUI* Create(const std::wstring& layoutPath, IDialogBuilderCallback* callback,
                       CPaintManagerUI* pManager, CControlUI* pParent = nullptr);
    // The same from layout text already in memory (UTF-8 XML).
    CControlUI* CreateFromMemory(const void* xml, size_t size, IDialogBuilderCallback* callback,
                                 CPaintManagerUI* pManager, CControlUI* pParent = nullptr);
    // Why the last build failed (empty after a success), and the line of the layout where
    // that shows (0 when none does).
    const std::wstring& GetLastError() const { return m_error.what; }
    unsigned GetLastErrorLine() const { return m_error.line; }
    // The elements of the last build, kept while the builder lives: the window element (null
    // when the layout has none), and the element each control was made from (null for a
    // control the builder did not make). For reports that point into the layout.
    const TXmlElement* GetWindowElement() const;
    const TXmlElement* SourceOf(const CControlUI* control) const;

    // Makes a control of a toolkit class name, or null for an unknown one.
    static CControlUI* CreateControlOfClass(const std::wstring& className);

private:
    CControlUI* Build(const TXmlElement& e, IDialogBuilderCallback* callback, CPaintManagerUI* pm,
                      CControlUI* parent);

    TLayoutError m_error;
    std::unique_ptr<TXmlElement> m_tree;
    std::vector<std::pair<const CControlUI*, const TXmlElement*>> m_sources;
};
