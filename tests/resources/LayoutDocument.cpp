/*
 * Turns an XML layout into a vector of elements in document order and answers questions about
 * names, nesting and images from it. Parse must succeed first; the other methods only read the
 * vector. Elements refer to each other by index, and a parent's index is always lower than its
 * children's.
 */
#include "LayoutDocument.h"

#include <windows.h>
#include <objbase.h>
#include <shlwapi.h>
#include <xmllite.h>

namespace {

typedef HRESULT(WINAPI* CreateXmlReaderFn)(REFIID, void**, IMalloc*);

template <typename T>
struct ComRef {
    T* p = nullptr;
    ~ComRef() {
        if (p != nullptr) p->Release();
    }
};

bool EndsWith(const std::wstring& text, const std::wstring& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "file='x.png' dest='..'" or a plain member path.
std::wstring ImageFile(const std::wstring& value) {
    size_t at = value.find(L"file='");
    if (at == std::wstring::npos) return value;
    // For file='x.png' dest='..' the name starts at 6 and the closing quote is at 11, which gives
    // x.png. Without a closing quote the result is empty.
    size_t start = at + 6, end = value.find(L'\'', start);
    return end == std::wstring::npos ? std::wstring() : value.substr(start, end - start);
}

}  // namespace

bool CLayoutDocument::Parse(const std::vector<unsigned char>& bytes, std::wstring& error) {
    m_nodes.clear();
    HMODULE lib = LoadLibraryW(L"xmllite.dll");
    CreateXmlReaderFn create = lib != nullptr ? reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(
                                                    GetProcAddress(lib, "CreateXmlReader")))
                                              : nullptr;
    if (create == nullptr) {
        error = L"xmllite.dll not available";
        return false;
    }
    ComRef<IStream> stream;
    stream.p = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    ComRef<IXmlReader> reader;
    if (stream.p == nullptr ||
        FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void**>(&reader.p), nullptr)) ||
        FAILED(reader.p->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit)) ||
        FAILED(reader.p->SetInput(stream.p))) {
        error = L"cannot set up the XML reader";
        return false;
    }
    // Indices of the elements not yet closed, innermost last. For <a><b/><c/></a> the nodes are a
    // = 0, b = 1 and c = 2; b and c get parent 0, and a gets the children 1 and 2.
    std::vector<int> open;
    XmlNodeType type;
    HRESULT hr;
    // The end of the input gives S_FALSE, which ends the loop without counting as a failure below.
    while ((hr = reader.p->Read(&type)) == S_OK) {
        if (type == XmlNodeType_Element) {
            LayoutNode node;
            const wchar_t* name = nullptr;
            reader.p->GetLocalName(&name, nullptr);
            node.element = name;
            node.parent = open.empty() ? -1 : open.back();
            // Asked before moving to the attributes, while the reader still stands on the element.
            // A self-closed element brings no end event, so pushing it on the stack would make its
            // later siblings its children.
            bool empty = reader.p->IsEmptyElement() != FALSE;
            for (HRESULT a = reader.p->MoveToFirstAttribute(); a == S_OK;
                 a = reader.p->MoveToNextAttribute()) {
                const wchar_t* attrName = nullptr;
                const wchar_t* value = nullptr;
                reader.p->GetLocalName(&attrName, nullptr);
                reader.p->GetValue(&value, nullptr);
                node.attributes[attrName] = value;
            }
            int index = static_cast<int>(m_nodes.size());
            // The parent is reached by index because push_back may move the nodes in memory.
            if (node.parent >= 0) m_nodes[static_cast<size_t>(node.parent)].children.push_back(index);
            m_nodes.push_back(node);
            if (!empty) open.push_back(index);
        } else if (type == XmlNodeType_EndElement) {
            if (!open.empty()) open.pop_back();
        }
    }
    if (FAILED(hr)) {
        UINT line = 0;
        reader.p->GetLineNumber(&line);
        error = L"XML error " + std::to_wstring(static_cast<unsigned long>(hr)) + L" at line " +
                std::to_wstring(line);
        return false;
    }
    if (m_nodes.empty()) {
        error = L"no element";
        return false;
    }
    return true;
}

// An element without a "name" attribute reads as an empty name, so searching for an empty name
// matches those too.
int CLayoutDocument::FindByName(const std::wstring& name) const {
    int found = -1;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        if (m_nodes[i].Attr(L"name") != name) continue;
        if (found != -1) return -2;
        found = static_cast<int>(i);
    }
    return found;
}

// The climb starts at the parent, so an element is not inside itself. Node does not check its
// index: rule out FindByName's -1 and -2 before passing a result as index.
bool CLayoutDocument::IsInside(int index, int ancestor) const {
    for (int p = Node(index).parent; p >= 0; p = Node(p).parent) {
        if (p == ancestor) return true;
    }
    return false;
}

// Matches attribute names that end in "image", in exact case; "imagewidth" does not count. Paths
// come in document order, and repeated ones are kept.
std::vector<std::wstring> CLayoutDocument::ImagePaths() const {
    std::vector<std::wstring> paths;
    for (const LayoutNode& node : m_nodes) {
        for (const auto& attr : node.attributes) {
            if (!EndsWith(attr.first, L"image") || attr.second.empty()) continue;
            paths.push_back(ImageFile(attr.second));
        }
    }
    return paths;
}
