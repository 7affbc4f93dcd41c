// Files and folders for every layer's tests and for the benchmark programs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A fresh, empty folder under the temporary folder, removed with everything in it at the end
// (read-only files included). The hint goes into its name, to tell the tests' folders apart.
class CTempFolder {
public:
    explicit CTempFolder(const std::wstring& hint = L"test");
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& relative) const { return m_path + L"\\" + relative; }

private:
    std::wstring m_path;
};

// Removes a file or a whole folder tree, read-only, hidden and system entries included, so a
// test leaves nothing behind whatever the code under test made. True when nothing is left.
bool RemoveTree(const std::wstring& path);

// A file or a folder is there.
bool FileExists(const std::wstring& path);

// The whole content of a file; false when it cannot be opened or read.
bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& bytes);
inline bool ReadFileBytes(const std::wstring& path, std::string& bytes) {
    std::vector<uint8_t> raw;
    const bool ok = ReadFileBytes(path, raw);
    bytes.assign(raw.begin(), raw.end());
    return ok;
}

// Reads a UTF-16LE file (byte-order mark dropped) that another process may still be writing;
// empty when missing.
std::wstring ReadUtf16File(const std::wstring& path);
