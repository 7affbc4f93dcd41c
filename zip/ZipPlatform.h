// The few services the format core needs from the system: the code page of stored names and
// local time. Windows uses the ANSI code page and the system's time-zone rules; the native
// build maps bytes 1:1 (ISO 8859-1) and uses the C library's local time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zip/ZipName.h"

// Converts a stored name (8-bit, the ANSI code page) to UTF-16.
ZipString ZipNameToUtf16(const char* bytes, size_t length);

// MS-DOS date and time, taken as local time, as a FILETIME count in UTC; 0 when the fields
// are not a valid date.
uint64_t ZipDosTimeToFileTime(uint16_t dosDate, uint16_t dosTime);
