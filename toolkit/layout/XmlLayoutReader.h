#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Lines count from 1; 0 means that the text gave none.
struct TXmlAttribute {
    std::wstring name;
    std::wstring value;
    unsigned line = 0;
};

// One element of a layout file: its name, the line of its start tag, attributes in document
// order and child elements.
struct TXmlElement {
    std::wstring name;
    unsigned line = 0;
    std::vector<TXmlAttribute> attributes;
    std::vector<std::unique_ptr<TXmlElement>> children;
};

// Why a layout was refused, and the line of the text where that shows.
struct TLayoutError {
    std::wstring what;
    unsigned line = 0;
};

// Parses UTF-8 layout text with the system's XML reader into an element tree. Text nodes,
// comments and processing instructions are dropped; document type definitions are refused.
// Null (with the reason in `error`) when the text is not well-formed or nests too deep.
std::unique_ptr<TXmlElement> ReadXmlLayout(const void* data, size_t size, TLayoutError& error);
