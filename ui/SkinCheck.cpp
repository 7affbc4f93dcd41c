#include "ui/SkinCheck.h"

#include "ui/WindowLayouts.h"

#include <vector>

namespace {

const wchar_t* WindowOf(const wchar_t* layout) {
    return layout == std::wstring(kMainLayout) ? L"the main window" : L"a message box";
}

unsigned LineOf(const TXmlElement* element, const wchar_t* attribute) {
    if (!element) return 0;
    for (const TXmlAttribute& a : element->attributes)
        if (a.name == attribute && a.line) return a.line;
    return element->line;
}

}  // namespace

std::vector<TLayoutProblem> CheckSkinLayout(const wchar_t* layout) {
    std::vector<TLayoutProblem> problems;
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(layout, nullptr, &pm);
    if (!pm.AttachDialog(root)) {
        problems.push_back({builder.GetLastErrorLine(), builder.GetLastError()});
        return problems;
    }
    const TXmlElement* window = builder.GetWindowElement();
    const unsigned windowLine = window ? window->line : 0;
    const std::wstring needs = std::wstring(WindowOf(layout)) + L" needs ";

    if (!HasWindowSize(pm))
        problems.push_back({LineOf(window, L"size"),
                            L"the window has no size: " + needs + L"size=\"cx,cy\" on the Window element, both above 0"});

    auto lack = [&](const TRequiredControl& need, const CControlUI* found) {
        const std::wstring name = std::wstring(L"\"") + need.name + L"\"";
        if (found)
            problems.push_back({LineOf(builder.SourceOf(found), L"name"),
                                L"the control " + name + L" is a " + found->GetClass() + L": " + needs + need.kindName +
                                    L" of that name"});
        else
            problems.push_back({windowLine, L"no control named " + name + L": " + needs + L"it"});
    };
    if (layout == std::wstring(kMainLayout))
        CheckMainWindowControls(pm, lack);
    else
        CheckMessageBoxControls(pm, lack);

    // Every image is loaded as a window loads it to draw it.
    root->ForEach([&](CControlUI* control) {
        control->ForEachImage([&](const wchar_t* attribute, const std::wstring& value) {
            const unsigned line = LineOf(builder.SourceOf(control), attribute);
            TImageAttribute image;
            if (!ParseImageAttribute(value, image)) {
                problems.push_back({line, std::wstring(attribute) + L"=\"" + value + L"\" names no image file"});
                return;
            }
            if (pm.GetImage(image.file)) return;
            std::vector<unsigned char> bytes;
            problems.push_back({line, CResourceArchive::ReadFile(image.file, bytes)
                                          ? std::wstring(attribute) + L": the image " + image.file +
                                                L" of the skin cannot be decoded"
                                          : std::wstring(attribute) + L": the skin holds no image " + image.file});
        });
    });
    return problems;
}
