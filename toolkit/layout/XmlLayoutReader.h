#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One element of a layout file: its name, attributes in document order and child elements.
struct TXmlElement {
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    std::vector<std::unique_ptr<TXmlElement>> children;
};

// Parses UTF-8 layout text with the system's XML reader into an element tree. Text nodes,
// comments and processing instructions are dropped; document type definitions are refused.
// Null (with a reason in `error`) when the text is not well-formed or nests too deep.
std::unique_ptr<TXmlElement> ReadXmlLayout(const void* data, size_t size, std::wstring& error);
