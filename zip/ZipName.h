// Turns a stored item name into a relative path that stays inside the target folder.
#pragma once

#include <string>

#include "zip/ZipTypes.h"

typedef std::basic_string<ZipChar> ZipString;

// Decodes UTF-8 the same way in every build: each byte of a malformed, overlong or surrogate
// sequence, or of one beyond U+10FFFF, gives U+FFFD.
ZipString ZipUtf8ToUtf16(const char* bytes, size_t length);

// Drops drive designators, leading separators and every parent step that would climb above
// the folder; "dir/../file.txt" gives "file.txt", "/abs/x.txt" gives "abs/x.txt", "C:x.txt"
// gives "x.txt", "../x" gives "x".
ZipString SanitiseZipName(ZipString name);
