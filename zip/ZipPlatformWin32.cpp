/*
 * Leaves both conversions to system calls, whose failure becomes an empty name or a zero time.
 */
#include <windows.h>

#include "zip/ZipPlatform.h"

ZipString ZipNameToUtf16(const char* bytes, size_t length) {
    if (length == 0) return ZipString();
    // This call only measures; the explicit length keeps a terminating NUL out of the count.
    int n = MultiByteToWideChar(CP_ACP, 0, bytes, int(length), nullptr, 0);
    if (n <= 0) return ZipString();
    ZipString out(size_t(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes, int(length), &out[0], n);
    return out;
}

uint64_t ZipDosTimeToFileTime(uint16_t dosDate, uint16_t dosTime) {
    SYSTEMTIME st = {};
    st.wYear = WORD(1980 + (dosDate >> 9));
    st.wMonth = WORD((dosDate >> 5) & 0x0f);
    st.wDay = WORD(dosDate & 0x1f);
    st.wHour = WORD(dosTime >> 11);
    st.wMinute = WORD((dosTime >> 5) & 0x3f);
    st.wSecond = WORD(2 * (dosTime & 0x1f));
    FILETIME local, utc;
    // SystemTimeToFileTime rejects impossible dates such as month 0, which a zero dosDate gives.
    if (!SystemTimeToFileTime(&st, &local) || !LocalFileTimeToFileTime(&local, &utc)) return 0;
    return (uint64_t(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
}
