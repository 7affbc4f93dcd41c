#include "install/VersionBlock.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "support/ModuleResource.h"

namespace {

const uint32_t kFixedInfoSignature = 0xFEEF04BD;

size_t AlignUp4(size_t offset) { return (offset + 3) & ~static_cast<size_t>(3); }

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Read32(const uint8_t* p) { return Read16(p) | (static_cast<uint32_t>(Read16(p + 2)) << 16); }

// One node of the block: length, value length, type, a zero-terminated key, then the value and
// the children, each starting on a 4-byte boundary. Offsets are from the block's start, and
// every node is kept inside its parent so that a damaged block cannot lead the reader astray.
struct Node {
    size_t begin = 0;
    size_t end = 0;
    std::wstring key;
    size_t value = 0;       // where the value starts
    size_t valueBytes = 0;  // as far as it lies inside the node
    bool text = false;
    size_t children = 0;
};

bool ReadNode(const uint8_t* block, size_t begin, size_t limit, Node& node) {
    if (begin + 6 > limit) return false;
    const size_t length = Read16(block + begin);
    if (length < 6 || begin + length > limit) return false;
    node.begin = begin;
    node.end = begin + length;
    const size_t valueLength = Read16(block + begin + 2);
    node.text = Read16(block + begin + 4) == 1;

    node.key.clear();
    size_t at = begin + 6;
    for (;; at += 2) {
        if (at + 2 > node.end) return false;
        const wchar_t c = static_cast<wchar_t>(Read16(block + at));
        if (c == L'\0') break;
        node.key.push_back(c);
    }
    node.value = AlignUp4(at + 2);
    // Text values count characters, binary ones bytes.
    const size_t declared = node.text ? valueLength * 2 : valueLength;
    node.valueBytes = node.value >= node.end ? 0 : std::min(declared, node.end - node.value);
    node.children = AlignUp4(node.value + declared);
    return true;
}

// Calls visit(child) for each child of parent until it returns true; true when one did.
template <typename Visit>
bool ForEachChild(const uint8_t* block, const Node& parent, Visit visit) {
    Node child;
    for (size_t at = parent.children; at < parent.end; at = AlignUp4(child.end)) {
        if (!ReadNode(block, at, parent.end, child)) return false;
        if (visit(child)) return true;
    }
    return false;
}

std::wstring TextValue(const uint8_t* block, const Node& node) {
    std::wstring text;
    for (size_t at = node.value; at + 2 <= node.value + node.valueBytes; at += 2) {
        const wchar_t c = static_cast<wchar_t>(Read16(block + at));
        if (c == L'\0') break;
        text.push_back(c);
    }
    return text;
}

}  // namespace

bool ParseVersionBlock(const void* data, size_t size, ProductVersionInfo& info) {
    if (!data) return false;
    const uint8_t* block = static_cast<const uint8_t*>(data);
    Node root;
    if (!ReadNode(block, 0, size, root) || root.key != L"VS_VERSION_INFO") return false;
    if (root.valueBytes < 52 || Read32(block + root.value) != kFixedInfoSignature) return false;

    const uint32_t versionMS = Read32(block + root.value + 16);
    const uint32_t versionLS = Read32(block + root.value + 20);
    wchar_t version[48] = {};
    _snwprintf(version, 47, L"%u.%u.%u.%u", versionMS >> 16, versionMS & 0xFFFF, versionLS >> 16,
               versionLS & 0xFFFF);
    info.productVersion = version;
    info.versionMajor = versionMS >> 16;
    info.versionMinor = versionMS & 0xFFFF;

    info.companyName.clear();
    ForEachChild(block, root, [&](const Node& fileInfo) {
        if (fileInfo.key != L"StringFileInfo") return false;
        // The first string table is the one the block is written for.
        Node table;
        if (!ReadNode(block, fileInfo.children, fileInfo.end, table)) return true;
        ForEachChild(block, table, [&](const Node& entry) {
            if (entry.key != L"CompanyName") return false;
            info.companyName = TextValue(block, entry);
            return true;
        });
        return true;
    });
    return true;
}

bool ReadVersionBlock(HMODULE module, ProductVersionInfo& info) {
    const ModuleResource block = LockModuleResource(module, MAKEINTRESOURCEW(1), RT_VERSION);
    return block.result == ResourceLookup::Found && ParseVersionBlock(block.data, block.size, info);
}
