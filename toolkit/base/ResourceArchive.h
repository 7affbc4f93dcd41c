#pragma once
#include <windows.h>
#include <string>
#include <vector>

// Where the skin comes from: the module instance (window classes, icons) and one
// password-protected ZIP archive held in memory, opened once and kept open for the rest
// of the process. Layouts and images are read from it by member path ("bk/bg.png").
class CResourceArchive {
public:
    static void SetInstance(HINSTANCE hInstance);
    static HINSTANCE GetInstance();
    // No separate resource library: the instance is the resource module too.
    static HINSTANCE GetResourceInstance();

    // The buffer must stay valid for the rest of the process; the archive reads from it.
    // A copy of the password (8-bit, at most 64 characters; longer ones are refused) is kept.
    // Returns false when the archive cannot be opened. Only one archive is ever set; a
    // second call replaces the first (and one without data closes it).
    static bool SetResourceZip(const void* data, unsigned int size, const char* password);
    static bool HasResourceZip();

    // Whole data of a member, decrypted and inflated. False when it is missing or unreadable.
    static bool ReadFile(const std::wstring& memberPath, std::vector<unsigned char>& data);
};
