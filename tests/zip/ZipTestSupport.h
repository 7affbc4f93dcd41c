// Real folders and files for the extraction tests: a fresh folder per test under the temp
// folder, removed afterwards (read-only files included).
#pragma once
#include "TestFiles.h"

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ZipWriter.h"

class CTempFolder {
public:
    CTempFolder();
    ~CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    const std::wstring& Path() const { return m_strPath; }
    std::wstring operator/(const std::wstring& rel) const { return m_strPath + L"\\" + rel; }

private:
    std::wstring m_strPath;
};


// Every file and folder below root, relative, with "\" separators; folders end with "\".
std::set<std::wstring> ListTree(const std::wstring& root);

bool ReadFileBytes(const std::wstring& path, std::vector<uint8_t>& out);
bool FileExists(const std::wstring& path);
uint64_t FileTimeValue(const FILETIME& ft);
// Creation, access and modification time of a file.
bool GetTimes(const std::wstring& path, uint64_t& create, uint64_t& access, uint64_t& modify);
uint64_t UnixToFileTimeValue(int64_t seconds);

std::vector<uint8_t> ProgramLikeData(size_t size, uint32_t seed);
std::vector<uint8_t> RandomData(size_t size, uint32_t seed);

ZipWriterItem FileItem(const std::string& name, const std::vector<uint8_t>& data);
ZipWriterItem FileItem(const std::string& name, const std::string& text);
ZipWriterItem DirItem(const std::string& name);
std::vector<uint8_t> Pack(const std::vector<ZipWriterItem>& items);
