// Archives made in the test and what the extraction made of them on disk.
#pragma once
#include "TestFiles.h"

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "ZipWriter.h"

// Every file and folder below root, relative, with "\" separators; folders end with "\".
std::set<std::wstring> ListTree(const std::wstring& root);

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

// What the installer's extraction made of an archive: its result and its error number
// (left at -1 on success).
struct Outcome {
    bool ok;
    long error;
};
Outcome Unzip(const std::vector<uint8_t>& archive, const std::wstring& folder,
              const char* password = nullptr);
std::vector<uint8_t> Bytes(const std::string& s);
// A file's bytes; a file that cannot be read fails the test.
std::vector<uint8_t> FileBytes(const std::wstring& path);
