/*
 * Turns the text of layout attributes into integers, rectangles, sizes, fractions, colours and
 * image descriptions. The list parsers cut the text at commas, trim the parts and demand the exact
 * count before converting any of them. Apart from ParseBoolValue, which returns the value itself,
 * each public parser returns false for text it can't read. The caller's output is then unchanged,
 * except in ParseImageAttribute, which resets its result first and fills it as it goes.
 */
#include "AttributeParse.h"
#include <cerrno>
#include <cwctype>
#include <cwchar>
#include <cstdlib>
#include <vector>

namespace {

std::wstring Trim(const std::wstring& s) {
    size_t b = s.find_first_not_of(L" \t\r\n");
    if (b == std::wstring::npos) return std::wstring();
    size_t e = s.find_last_not_of(L" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Empty parts are kept, so the result has one part more than the text has commas: "1,,2" gives
// three parts and an empty text gives one. The callers' count checks rely on this, and the number
// parsers then reject the empty part.
std::vector<std::wstring> SplitCommas(const std::wstring& text) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(L',', start);
        parts.push_back(
            Trim(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start)));
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    return parts;
}

// A decimal number in the C locale's notation: [sign] digits [. digits] [e [sign] digits], with
// digits on at least one side of the point; no hexadecimal, infinity or NaN. Up to 19
// significant digits are read, rounded once to double and once to float: the C library's
// float for every value a layout writes, without its arbitrary-precision reader in the program.
bool ParseDecimal(const wchar_t* s, float& out) {
    bool negative = false;
    if (*s == L'+' || *s == L'-') negative = *s++ == L'-';
    unsigned long long mantissa = 0;
    int digits = 0, scale = 0;
    bool any = false;
    for (; *s >= L'0' && *s <= L'9'; ++s, any = true) {
        if (digits < 19) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*s - L'0');
            // Leading zeros don't use up the 19 digits, which always fit in 64 unsigned bits.
            // "0.05" ends with mantissa 5, one counted digit and scale -2.
            if (mantissa) ++digits;
        } else {
            // An integer digit past the 19th is dropped but still multiplies the value by ten; a
            // dropped digit after the point changes nothing.
            ++scale;
        }
    }
    if (*s == L'.') {
        for (++s; *s >= L'0' && *s <= L'9'; ++s, any = true) {
            if (digits < 19) {
                mantissa = mantissa * 10 + static_cast<unsigned>(*s - L'0');
                if (mantissa) ++digits;
                --scale;
            }
        }
    }
    // Rejects an empty part, a lone sign and a lone point.
    if (!any) return false;
    if (*s == L'e' || *s == L'E') {
        ++s;
        bool negativeExponent = false;
        if (*s == L'+' || *s == L'-') negativeExponent = *s++ == L'-';
        if (*s < L'0' || *s > L'9') return false;
        int exponent = 0;
        for (; *s >= L'0' && *s <= L'9'; ++s) {
            // Stops growing once it reaches 10000, so a long exponent can't overflow the int.
            if (exponent < 10000) exponent = exponent * 10 + (*s - L'0');
        }
        // For "12.5e1" the point gave -1 and the exponent adds 1, so mantissa 125 is used with
        // scale 0.
        scale += negativeExponent ? -exponent : exponent;
    }
    if (*s != L'\0') return false;
    // Powers of ten up to 1e22 are exact in double, so one multiplication or division rounds
    // once; beyond them the value is far outside what a float holds anyway.
    double value = static_cast<double>(mantissa);
    double power = 1.0;
    // The bound keeps the power finite, so a zero mantissa with a huge exponent stays zero instead
    // of becoming NaN.
    for (int i = scale < 0 ? -scale : scale; i > 0 && power < 1e300; --i) power *= 10.0;
    value = scale < 0 ? value / power : value * power;
    out = static_cast<float>(negative ? -value : value);
    return true;
}

// May have written some of `out` when it fails, so callers pass a local array and copy it only on
// success.
bool ParseLongs(const std::wstring& text, long* out, size_t count) {
    std::vector<std::wstring> parts = SplitCommas(text);
    if (parts.size() != count) return false;
    for (size_t i = 0; i < count; ++i) {
        long long v = 0;
        if (!ParseIntValue(parts[i], v) || v < -1000000 || v > 1000000) return false;
        out[i] = static_cast<long>(v);
    }
    return true;
}

}  // namespace

bool ParseIntValue(const std::wstring& text, long long& value) {
    std::wstring t = Trim(text);
    if (t.empty()) return false;
    wchar_t* end = nullptr;
    // _wcstoi64 reports overflow through errno but doesn't clear it on success, so an older error
    // would otherwise reject a good number.
    errno = 0;
    long long v = _wcstoi64(t.c_str(), &end, 10);
    // Fails on overflow, on text without digits and on anything left after the number, such as
    // "12px".
    if (errno != 0 || end == t.c_str() || *end != L'\0') return false;
    value = v;
    return true;
}

bool ParseRectValue(const std::wstring& text, RECT& rc) {
    long v[4];
    if (!ParseLongs(text, v, 4)) return false;
    rc = {v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseSizeValue(const std::wstring& text, SIZE& sz) {
    long v[2];
    if (!ParseLongs(text, v, 2)) return false;
    sz = {v[0], v[1]};
    return true;
}

bool ParseFractions(const std::wstring& text, float out[4]) {
    std::vector<std::wstring> parts = SplitCommas(text);
    if (parts.size() != 4) return false;
    float v[4];
    for (size_t i = 0; i < 4; ++i) {
        if (!ParseDecimal(parts[i].c_str(), v[i])) return false;
    }
    // Copied only after all four have parsed, so a bad last part leaves the caller's array as it
    // was.
    for (size_t i = 0; i < 4; ++i) out[i] = v[i];
    return true;
}

bool ParseColorValue(const std::wstring& text, DWORD& argb) {
    std::wstring t = Trim(text);
    if (t.size() != 7 && t.size() != 9) return false;
    if (t[0] != L'#') return false;
    DWORD v = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        wchar_t c = t[i];
        DWORD d;
        if (c >= L'0' && c <= L'9')
            d = c - L'0';
        else if (c >= L'a' && c <= L'f')
            d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F')
            d = c - L'A' + 10;
        else
            return false;
        v = (v << 4) | d;
    }
    // Six digits leave the top byte zero, so full alpha is put there: "#FF8000" becomes
    // 0xFFFF8000, while "#80FF8000" is taken as it stands.
    argb = t.size() == 7 ? (0xFF000000u | v) : v;
    return true;
}

bool ParseBoolValue(const std::wstring& text) {
    std::wstring t = Trim(text);
    // The comparison is case-sensitive, and any other text, "True" included, counts as false.
    return t == L"true" || t == L"1";
}

bool ParseImageAttribute(const std::wstring& text, TImageAttribute& attr) {
    attr = TImageAttribute();
    std::wstring t = Trim(text);
    if (t.empty()) return false;
    // Without an equals sign the whole text is the path; a path that contains one must therefore
    // be written in the file='..' form.
    if (t.find(L'=') == std::wstring::npos) {
        attr.file = t;
        return true;
    }
    size_t i = 0;
    while (i < t.size()) {
        while (i < t.size() && iswspace(t[i])) ++i;
        if (i >= t.size()) break;
        size_t eq = t.find(L'=', i);
        if (eq == std::wstring::npos) return false;
        std::wstring key = Trim(t.substr(i, eq - i));
        size_t q1 = t.find(L'\'', eq);
        if (q1 == std::wstring::npos) return false;
        size_t q2 = t.find(L'\'', q1 + 1);
        if (q2 == std::wstring::npos) return false;
        // The value runs to the next quote and isn't trimmed, so it may hold spaces and equals
        // signs but no single quote.
        std::wstring value = t.substr(q1 + 1, q2 - q1 - 1);
        i = q2 + 1;
        // A key not listed here is skipped without an error, and a repeated key overwrites the
        // earlier value.
        if (key == L"file") {
            attr.file = value;
        } else if (key == L"source") {
            if (!ParseRectValue(value, attr.source)) return false;
            attr.hasSource = true;
        } else if (key == L"dest") {
            if (!ParseRectValue(value, attr.dest)) return false;
            attr.hasDest = true;
        } else if (key == L"corner") {
            if (!ParseRectValue(value, attr.corner)) return false;
        } else if (key == L"fade") {
            long long f = 0;
            if (!ParseIntValue(value, f) || f < 0 || f > 255) return false;
            attr.fade = static_cast<BYTE>(f);
        }
    }
    // The file is the one required key.
    return !attr.file.empty();
}
