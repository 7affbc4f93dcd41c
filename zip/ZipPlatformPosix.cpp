/*
 * Widens name bytes directly to UTF-16 units and turns DOS date fields into FILETIME counts
 * through mktime, so the times follow the process's time zone.
 */
#include <ctime>

#include "zip/ZipPlatform.h"

ZipString ZipNameToUtf16(const char* bytes, size_t length) {
    ZipString out;
    out.reserve(length);
    // Without the unsigned cast, a signed char holding 0xE9 would widen to 0xFFE9 instead of
    // U+00E9.
    for (size_t i = 0; i < length; ++i) out.push_back(ZipChar(static_cast<unsigned char>(bytes[i])));
    return out;
}

uint64_t ZipDosTimeToFileTime(uint16_t dosDate, uint16_t dosTime) {
    static const int daysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = 1980 + (dosDate >> 9), month = (dosDate >> 5) & 0x0f, day = dosDate & 0x1f;
    int hour = dosTime >> 11, minute = (dosTime >> 5) & 0x3f, second = 2 * (dosTime & 0x1f);
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // mktime would roll 31 April over to 1 May, so impossible dates stop here; month is tested
    // first because it indexes daysIn.
    if (month < 1 || month > 12 || day < 1 || day > daysIn[month - 1] || (month == 2 && day == 29 && !leap) ||
        hour > 23 || minute > 59 || second > 59)
        return 0;
    std::tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1)) return 0;
    return uint64_t(int64_t(t) * 10000000LL + 116444736000000000LL);
}
