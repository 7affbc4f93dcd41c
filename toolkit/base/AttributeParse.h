#pragma once
#include <windows.h>
#include <string>

// Values of layout attributes (units and syntax: LAYOUT.md).
bool ParseRectValue(const std::wstring& text, RECT& rc);
bool ParseSizeValue(const std::wstring& text, SIZE& sz);
bool ParseFractions(const std::wstring& text, float out[4]);
// "#AARRGGBB" or "#RRGGBB" (opaque). False for anything else.
bool ParseColorValue(const std::wstring& text, DWORD& argb);
bool ParseBoolValue(const std::wstring& text);
bool ParseIntValue(const std::wstring& text, long long& value);

// One image attribute: a member path, or "file='..' source='..' dest='..' corner='..' fade='..'".
struct TImageAttribute {
    std::wstring file;
    RECT source = {0, 0, 0, 0};
    bool hasSource = false;
    RECT dest = {0, 0, 0, 0};
    bool hasDest = false;
    RECT corner = {0, 0, 0, 0};
    BYTE fade = 255;
};
bool ParseImageAttribute(const std::wstring& text, TImageAttribute& attr);
