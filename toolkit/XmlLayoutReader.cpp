/*
 * Parses a layout held in memory into a tree of TXmlElement with the system's XmlLite reader,
 * loaded at run time. ReadXmlLayout copies the bytes into a stream, then pulls nodes one by one
 * and keeps a stack of the elements still open, attaching each new element to the one on top. Text
 * and other node types are ignored. A null result comes with a message in `error`.
 */
#include "XmlLayoutReader.h"
#include "support/Handles.h"
#include "SystemLibrary.h"
#include <objbase.h>
#include <xmllite.h>
#include <cstring>

namespace {

// Taken here rather than from an import library, which MinGW does not ship for XmlLite.
const IID kIidXmlReader = {0x7279fc81, 0x709d, 0x4095, {0xb6, 0x3d, 0x69, 0xfe, 0x4b, 0x0d, 0x90, 0x30}};
const size_t kMaxDepth = 64;

typedef HRESULT(WINAPI* CreateXmlReaderFn)(REFIID, void**, IMalloc*);

bool MakeStream(const void* data, size_t size, CComPtr<IStream>& stream) {
    // A movable block of zero size has no memory to lock, so an empty layout still asks for one
    // byte.
    HGLOBAL mem = ::GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (!mem) return false;
    if (void* p = ::GlobalLock(mem)) {
        if (size) std::memcpy(p, data, size);
        ::GlobalUnlock(mem);
    }
    // TRUE hands the block to the stream, which frees it on its last release; it is freed here
    // only when no stream was made.
    if (FAILED(::CreateStreamOnHGlobal(mem, TRUE, stream.Put()))) {
        ::GlobalFree(mem);
        return false;
    }
    ULARGE_INTEGER len;
    len.QuadPart = size;
    // The block may be larger than asked for and the stream takes its length from it; this keeps
    // stray bytes out of the parse.
    stream->SetSize(len);
    return true;
}

}  // namespace

std::unique_ptr<TXmlElement> ReadXmlLayout(const void* data, size_t size, std::wstring& error) {
    error.clear();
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
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    CComPtr<IStream> stream;
    if (!MakeStream(data, size, stream) || FAILED(reader->SetInput(stream.Get()))) {
        error = L"the layout cannot be read";
        return nullptr;
    }

    std::unique_ptr<TXmlElement> root;
    std::vector<TXmlElement*> open;
    XmlNodeType type;
    HRESULT hr;
    while ((hr = reader->Read(&type)) == S_OK) {
        if (type == XmlNodeType_Element) {
            // Asked before the walk over the attributes moves the reader off the element.
            const bool empty = reader->IsEmptyElement() != FALSE;
            auto element = std::make_unique<TXmlElement>();
            const WCHAR* text = nullptr;
            if (FAILED(reader->GetLocalName(&text, nullptr))) break;
            element->name = text;
            for (HRESULT a = reader->MoveToFirstAttribute(); a == S_OK; a = reader->MoveToNextAttribute()) {
                const WCHAR* name = nullptr;
                const WCHAR* value = nullptr;
                if (FAILED(reader->GetLocalName(&name, nullptr)) || FAILED(reader->GetValue(&value, nullptr)))
                    continue;
                element->attributes.emplace_back(name, value);
            }
            reader->MoveToElement();
            // The stack holds plain pointers. Ownership lies with the root and the child lists,
            // and an element does not move when its owner does.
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
            // A self-closing element gets no end node; once pushed, it would never be popped and
            // would swallow its later siblings.
            if (!empty) {
                // The limit counts open elements: with 64 open, another that opens is refused,
                // while a self-closing one is still accepted.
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
    if (FAILED(hr)) {
        error = L"the layout is not well-formed XML";
        return nullptr;
    }
    if (!root) error = L"the layout has no element";
    return root;
}
