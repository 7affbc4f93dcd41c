#include "XmlLayoutReader.h"
#include "support/Handles.h"
#include "toolkit/base/SystemLibrary.h"
#include <objbase.h>
#include <xmllite.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <stdio.h>

namespace {

// Taken here rather than from an import library, which MinGW does not ship for XmlLite.
const IID kIidXmlReader = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};
const size_t kMaxDepth = 64;
const wchar_t kNotWellFormedXml[] = L"the layout is not well-formed XML";

// The function is found at run time, so this type must match its real signature and calling
// convention.
typedef HRESULT(WINAPI* CreateXmlReaderFn)(REFIID, void**, IMalloc*);

bool MakeStream(const void* data, size_t size, CComPtr<IStream>& stream) {
    // A stream over global memory needs a movable block. One byte is asked for when there is no
    // data, as a movable block of size 0 has no memory to lock.
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!mem) return false;
    if (void* p = ::GlobalLock(mem)) {
        if (size) std::memcpy(p, data, size);
        ::GlobalUnlock(mem);
    }
    // TRUE hands the block to the stream, which frees it with its last reference; only when no
    // stream was made is it freed by hand.
    if (FAILED(::CreateStreamOnHGlobal(mem, TRUE, stream.Put()))) {
        ::GlobalFree(mem);
        return false;
    }
    ULARGE_INTEGER len;
    // The block may be larger than asked for, and the stream takes its length from the block.
    // Cutting it to `size` keeps the reader from seeing stray bytes after the text.
    len.QuadPart = size;
    stream->SetSize(len);
    return true;
}

// A layout that is not well-formed, with the reason and its line. Formatted by the system
// (names as "%.*hs", ASCII in any layout), which costs the program less than a string's
// concatenations and std::to_wstring's printf family.
bool RefuseLayout(TLayoutError& error, unsigned line, const wchar_t* format, ...) {
    wchar_t text[320] = {};
    const int prefix = _snwprintf(text, 64, L"%ls: ", kNotWellFormedXml);
    va_list args;
    va_start(args, format);
    _vsnwprintf(text + prefix, 319 - prefix, format, args);
    va_end(args);
    error.what = text;
    error.line = line;
    return false;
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
    // Counted only for a report.
    auto lineOf = [&](size_t at) { return unsigned(1 + std::count(text, text + at, '\n')); };
    // The length of the tag name that starts at `at`: up to a space, "/" or ">", at most 64
    // characters as a report shows it.
    auto nameLength = [&](size_t at) {
        size_t to = at;
        while (to < size && !std::strchr(" \t\r\n/>", text[to])) ++to;
        return int(to - at < 64 ? to - at : 64);
    };
    // Where each start tag still open begins ("<"), innermost last.
    std::vector<size_t> open;
    size_t at = 0;
    while (at < size) {
        if (text[at] != '<') {
            ++at;
            continue;
        }
        const char* skipTo = startsWith(at, "<!--")        ? "-->"
                             : startsWith(at, "<![CDATA[") ? "]]>"
                             : startsWith(at, "<?")        ? "?>"
                             : startsWith(at, "<!")        ? ">"
                                                           : nullptr;
        if (skipTo) {
            const size_t begun = at;
            at = find(at, skipTo);
            if (at == 0)
                return RefuseLayout(error, lineOf(begun), L"the layout ends inside a comment or declaration begun here");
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
        if (end >= size) return RefuseLayout(error, lineOf(at), L"the layout ends inside a tag begun here");
        if (closing) {
            const int n = nameLength(at + 2);
            if (open.empty())
                return RefuseLayout(error, lineOf(at), L"</%.*hs> closes no open element", n, text + at + 2);
            const size_t inner = open.back() + 1;
            if (nameLength(inner) != n || std::memcmp(text + inner, text + at + 2, size_t(n)) != 0)
                return RefuseLayout(error, lineOf(at), L"</%.*hs> closes <%.*hs> of line %u", n, text + at + 2,
                                    nameLength(inner), text + inner, lineOf(inner));
            open.pop_back();
        } else if (text[end - 1] != '/') {
            open.push_back(at);
        }
        at = end + 1;
    }
    if (!open.empty())
        return RefuseLayout(error, lineOf(open.back()), L"<%.*hs> is never closed", nameLength(open.back() + 1),
                            text + open.back() + 1);
    return true;
}

unsigned LineOf(IXmlReader* reader) {
    UINT line = 0;
    return SUCCEEDED(reader->GetLineNumber(&line)) ? line : 0;
}

}  // namespace

std::unique_ptr<TXmlElement> ReadXmlLayout(const void* data, size_t size, TLayoutError& error) {
    error.what.clear();
    error.line = 0;
    if (!ElementsAreClosed(static_cast<const char*>(data), size, error)) return nullptr;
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
                    error.what = L"more than one root element";
                    error.line = raw->line;
                    return nullptr;
                }
                root = std::move(element);
            } else {
                open.back()->children.push_back(std::move(element));
            }
            if (!empty) {
                if (open.size() >= kMaxDepth) {
                    error.what = L"elements nest too deep";
                    error.line = raw->line;
                    return nullptr;
                }
                open.push_back(raw);
            }
        } else if (type == XmlNodeType_EndElement) {
            if (!open.empty()) open.pop_back();
        }
    }
    if (FAILED(hr) || !open.empty()) {
        error.what = kNotWellFormedXml;
        error.line = LineOf(reader.Get());
        return nullptr;
    }
    if (!root) error.what = L"the layout has no element";
    return root;
}
