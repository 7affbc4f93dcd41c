#include "XmlLayoutReader.h"
#include "support/Handles.h"
#include "toolkit/base/SystemLibrary.h"
#include <objbase.h>
#include <xmllite.h>

#include <cstring>

namespace {

// Taken here rather than from an import library, which MinGW does not ship for XmlLite.
const IID kIidXmlReader = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};
const size_t kMaxDepth = 64;

typedef HRESULT(WINAPI* CreateXmlReaderFn)(REFIID, void**, IMalloc*);

bool MakeStream(const void* data, size_t size, CComPtr<IStream>& stream) {
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!mem) return false;
    if (void* p = ::GlobalLock(mem)) {
        if (size) std::memcpy(p, data, size);
        ::GlobalUnlock(mem);
    }
    if (FAILED(::CreateStreamOnHGlobal(mem, TRUE, stream.Put()))) {
        ::GlobalFree(mem);
        return false;
    }
    ULARGE_INTEGER len;
    len.QuadPart = size;
    stream->SetSize(len);
    return true;
}

// Whether every element the text opens is closed again: a coarse look at the tags only, with
// comments, processing instructions, declarations and quoted values stepped over. Wine's reader
// never returns from a document that ends while an element is still open, so such a layout
// must not reach it. False with the reason and its line otherwise.
bool ElementsAreClosed(const char* text, size_t size, TLayoutError& error) {
    auto startsWith = [&](size_t at, const char* what) {
        const size_t n = std::strlen(what);
        return at + n <= size && std::memcmp(text + at, what, n) == 0;
    };
    auto find = [&](size_t from, const char* what) {
        const size_t n = std::strlen(what);
        for (size_t at = from; at + n <= size; ++at)
            if (std::memcmp(text + at, what, n) == 0) return at + n;
        return size_t(0);
    };
    // Lines are counted as the scan goes, so that the whole text is read once.
    unsigned line = 1;
    size_t counted = 0;
    auto lineAt = [&](size_t at) {
        for (; counted < at && counted < size; ++counted)
            if (text[counted] == '\n') ++line;
        return line;
    };
    auto fail = [&](unsigned where, std::wstring what) {
        error.what = std::move(what);
        error.line = where;
        return false;
    };
    // A tag's name: what follows "<" or "</" up to a space, "/" or ">".
    auto nameAt = [&](size_t from, size_t end) {
        size_t to = from;
        while (to < end && !std::strchr(" \t\r\n/>", text[to])) ++to;
        return std::string(text + from, to - from);
    };
    auto wide = [](const std::string& utf8) {
        std::wstring out(utf8.size(), L'\0');
        const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &out[0], int(out.size()));
        out.resize(size_t(n > 0 ? n : 0));
        return out;
    };
    // The start tags still open, innermost last: the line each began on, and its name.
    std::vector<std::pair<unsigned, std::string>> open;
    size_t at = 0;
    while (at < size) {
        if (text[at] != '<') {
            ++at;
            continue;
        }
        const unsigned startLine = lineAt(at);
        const char* skipTo = startsWith(at, "<!--")        ? "-->"
                             : startsWith(at, "<![CDATA[") ? "]]>"
                             : startsWith(at, "<?")        ? "?>"
                             : startsWith(at, "<!")        ? ">"
                                                           : nullptr;
        if (skipTo) {
            at = find(at, skipTo);
            if (at == 0) return fail(startLine, L"the layout ends inside a comment or declaration begun here");
            continue;
        }
        const bool closing = startsWith(at, "</");
        char quote = 0;
        size_t end = at + 1;
        for (; end < size; ++end) {
            if (quote) {
                if (text[end] == quote) quote = 0;
            } else if (text[end] == '"' || text[end] == '\'') {
                quote = text[end];
            } else if (text[end] == '>') {
                break;
            }
        }
        if (end >= size) return fail(startLine, L"the layout ends inside a tag begun here");
        if (closing) {
            const std::string name = nameAt(at + 2, end);
            if (open.empty()) return fail(startLine, L"</" + wide(name) + L"> closes no open element");
            if (open.back().second != name)
                return fail(startLine, L"</" + wide(name) + L"> closes <" + wide(open.back().second) +
                                           L"> of line " + std::to_wstring(open.back().first));
            open.pop_back();
        } else if (text[end - 1] != '/') {
            open.emplace_back(startLine, nameAt(at + 1, end));
        }
        at = end + 1;
    }
    if (!open.empty()) return fail(open.back().first, L"<" + wide(open.back().second) + L"> is never closed");
    return true;
}

unsigned LineOf(IXmlReader* reader) {
    UINT line = 0;
    return SUCCEEDED(reader->GetLineNumber(&line)) ? line : 0;
}

}  // namespace

std::unique_ptr<TXmlElement> ReadXmlLayout(const void* data, size_t size, TLayoutError& error) {
    error = TLayoutError();
    if (!ElementsAreClosed(static_cast<const char*>(data), size, error)) {
        error.what = L"the layout is not well-formed XML: " + error.what;
        return nullptr;
    }
    auto create = GetSystemProc<CreateXmlReaderFn>(L"xmllite.dll", "CreateXmlReader");
    if (!create) {
        error.what = L"the XML reader is not available";
        return nullptr;
    }
    CComPtr<IXmlReader> reader;
    if (FAILED(create(kIidXmlReader, reader.PutVoid(), nullptr)) || !reader) {
        error.what = L"the XML reader cannot be created";
        return nullptr;
    }
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    CComPtr<IStream> stream;
    if (!MakeStream(data, size, stream) || FAILED(reader->SetInput(stream.Get()))) {
        error.what = L"the layout cannot be read";
        return nullptr;
    }

    std::unique_ptr<TXmlElement> root;
    std::vector<TXmlElement*> open;
    XmlNodeType type;
    HRESULT hr;
    while ((hr = reader->Read(&type)) == S_OK) {
        if (type == XmlNodeType_Element) {
            const bool empty = reader->IsEmptyElement() != FALSE;
            auto element = std::make_unique<TXmlElement>();
            const WCHAR* text = nullptr;
            if (FAILED(reader->GetLocalName(&text, nullptr))) break;
            element->name = text;
            element->line = LineOf(reader.Get());
            for (HRESULT a = reader->MoveToFirstAttribute(); a == S_OK; a = reader->MoveToNextAttribute()) {
                const WCHAR* name = nullptr;
                const WCHAR* value = nullptr;
                if (FAILED(reader->GetLocalName(&name, nullptr)) || FAILED(reader->GetValue(&value, nullptr)))
                    continue;
                element->attributes.push_back({name, value, LineOf(reader.Get())});
            }
            reader->MoveToElement();
            TXmlElement* raw = element.get();
            if (open.empty()) {
                if (root) {
                    error = {L"more than one root element", raw->line};
                    return nullptr;
                }
                root = std::move(element);
            } else {
                open.back()->children.push_back(std::move(element));
            }
            if (!empty) {
                if (open.size() >= kMaxDepth) {
                    error = {L"elements nest too deep", raw->line};
                    return nullptr;
                }
                open.push_back(raw);
            }
        } else if (type == XmlNodeType_EndElement) {
            if (!open.empty()) open.pop_back();
        }
    }
    if (FAILED(hr) || !open.empty()) {
        error = {L"the layout is not well-formed XML", LineOf(reader.Get())};
        return nullptr;
    }
    if (!root) error.what = L"the layout has no element";
    return root;
}
