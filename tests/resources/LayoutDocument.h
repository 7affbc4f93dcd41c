// A layout file parsed with the system's XML reader (XmlLite) into a flat element tree.
#pragma once

#include <map>
#include <string>
#include <vector>

struct LayoutNode {
    std::wstring element;
    std::map<std::wstring, std::wstring> attributes;
    int parent = -1;
    std::vector<int> children;

    std::wstring Attr(const std::wstring& name) const {
        auto it = attributes.find(name);
        return it == attributes.end() ? std::wstring() : it->second;
    }
};

class CLayoutDocument {
public:
    // Parses UTF-8 XML; false with a description when it is not well-formed.
    bool Parse(const std::vector<unsigned char>& bytes, std::wstring& error);

    const std::vector<LayoutNode>& Nodes() const { return m_nodes; }
    const LayoutNode& Node(int index) const { return m_nodes[static_cast<size_t>(index)]; }

    // Index of the element whose "name" attribute is name; -1 when none, -2 when several.
    int FindByName(const std::wstring& name) const;

    // True when ancestor is a proper ancestor of index.
    bool IsInside(int index, int ancestor) const;

    // The image member paths named by the image attributes of all elements.
    std::vector<std::wstring> ImagePaths() const;

private:
    std::vector<LayoutNode> m_nodes;
};
