/*
 * Parses layout text into a tree of TXmlElement with the XmlLite reader. The text first passes a
 * rough count of its tags, then goes into a memory stream that the reader pulls from.
 * ReadXmlLayout follows the reader's nodes with a stack of open elements: a start tag hangs a new
 * element under the top of the stack, an end tag takes the top off. On failure the partly built
 * tree is freed and the caller gets null with a reason.
 */
#include "XmlLayoutReader.h"
#include "support/Handles.h"
#include "toolkit/base/SystemLibrary.h"
#include <objbase.h>
#include <xmllite.h>

#include <cstring>

namespace {

// Taken here rather than from an import library, which MinGW does not ship for XmlLite.
const IID kIidXmlReader = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};
// Bounds the stack of open elements, and with it the depth of any recursion over the finished
// tree, such as building the controls or destroying the elements.
const size_t kMaxDepth = 64;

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

// Whether every element the text opens is closed again: a coarse look at the tags only, with
// comments, processing instructions, declarations and quoted values stepped over. Wine's reader
// never returns from a document that ends while an element is still open, so such a layout
// must not reach it.
bool ElementsAreClosed(const char* text, size_t size) {
    auto startsWith = [&](size_t at, const char* what) {
        const size_t n = std::strlen(what);
        return at + n <= size && std::memcmp(text + at, what, n) == 0;
    };
    // Gives the position just past the match. A match is at least one character long, so 0 is free
    // to mean that there is none.
    auto find = [&](size_t from, const char* what) {
        const size_t n = std::strlen(what);
        for (size_t at = from; at + n <= size; ++at)
            if (std::memcmp(text + at, what, n) == 0) return at + n;
        return size_t(0);
    };
    long depth = 0;
    size_t at = 0;
    while (at < size) {
        if (text[at] != '<') {
            ++at;
            continue;
        }
        // The comment and CDATA openings must be tested before the plain "<!", which they also
        // begin with; otherwise the first ">" inside them would end the skip.
        const char* skipTo = startsWith(at, "<!--")        ? "-->"
                             : startsWith(at, "<![CDATA[") ? "]]>"
                             : startsWith(at, "<?")        ? "?>"
                             : startsWith(at, "<!")        ? ">"
                                                           : nullptr;
        if (skipTo) {
            at = find(at, skipTo);
            if (at == 0) return false;
            continue;
        }
        const bool closing = startsWith(at, "</");
        // Inside quotes a ">" does not end the tag, as in <a t="x>y"/>, and only the same kind of
        // quote closes the value.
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
        if (end >= size) return false;
        // Only the depth is kept, not the names. <a><b/></a> counts 1, 1, 0 and passes; <a><b></a>
        // counts 1, 2, 1 and fails. <a></b> passes too and is left to the reader to reject. An end
        // tag with nothing open fails at once.
        if (closing) {
            if (--depth < 0) return false;
        } else if (text[end - 1] != '/') {
            ++depth;
        }
        at = end + 1;
    }
    return depth == 0;
}

}  // namespace

std::unique_ptr<TXmlElement> ReadXmlLayout(const void* data, size_t size, std::wstring& error) {
    error.clear();
    if (!ElementsAreClosed(static_cast<const char*>(data), size)) {
        error = L"the layout is not well-formed XML";
        return nullptr;
    }
    auto create = GetSystemProc<CreateXmlReaderFn>(L"xmllite.dll", "CreateXmlReader");
    if (!create) {
        error = L"the XML reader is not available";
        return nullptr;
    }
    CComPtr<IXmlReader> reader;
    if (FAILED(create(kIidXmlReader, reader.PutVoid(), nullptr)) || !reader) {
        error = L"the XML reader cannot be created";
        return nullptr;
    }
    // A document type definition makes Read fail, so the layout is refused as not well-formed.
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    CComPtr<IStream> stream;
    if (!MakeStream(data, size, stream) || FAILED(reader->SetInput(stream.Get()))) {
        error = L"the layout cannot be read";
        return nullptr;
    }

    std::unique_ptr<TXmlElement> root;
    // Borrowed pointers to the elements whose end tag is still to come, innermost last; the tree
    // under `root` owns them.
    std::vector<TXmlElement*> open;
    XmlNodeType type;
    HRESULT hr;
    // Read gives S_OK for each node, S_FALSE at the end of the text and a failure code for bad
    // XML, so the check after the loop can tell a normal end from an error.
    while ((hr = reader->Read(&type)) == S_OK) {
        if (type == XmlNodeType_Element) {
            // Asked while the reader still stands on the element, before it moves to the
            // attributes.
            const bool empty = reader->IsEmptyElement() != FALSE;
            auto element = std::make_unique<TXmlElement>();
            const WCHAR* text = nullptr;
            if (FAILED(reader->GetLocalName(&text, nullptr))) break;
            // The reader's strings are valid only until it moves on, so names and values are
            // copied at once.
            element->name = text;
            for (HRESULT a = reader->MoveToFirstAttribute(); a == S_OK; a = reader->MoveToNextAttribute()) {
                const WCHAR* name = nullptr;
                const WCHAR* value = nullptr;
                if (FAILED(reader->GetLocalName(&name, nullptr)) || FAILED(reader->GetValue(&value, nullptr)))
                    continue;
                element->attributes.emplace_back(name, value);
            }
            reader->MoveToElement();
            // Taken before the move below empties `element`. Each element has its own allocation,
            // so the pointer stays good when a vector of children grows.
            TXmlElement* raw = element.get();
            if (open.empty()) {
                if (root) {
                    error = L"more than one root element";
                    return nullptr;
                }
                root = std::move(element);
            } else {
                open.back()->children.push_back(std::move(element));
            }
            // The reader reports no end node for an empty element, so pushing one would leave it
            // open for good. With 64 elements open, a further one fails unless it is empty.
            if (!empty) {
                if (open.size() >= kMaxDepth) {
                    error = L"elements nest too deep";
                    return nullptr;
                }
                open.push_back(raw);
            }
        } else if (type == XmlNodeType_EndElement) {
            if (!open.empty()) open.pop_back();
        }
    }
    if (FAILED(hr) || !open.empty()) {
        error = L"the layout is not well-formed XML";
        return nullptr;
    }
    if (!root) error = L"the layout has no element";
    return root;
}
