#include "install/DistributionTag.h"

#include <windows.h>

#include <cwchar>

// The numbers are 32-bit; on Windows long is exactly that, so wcstol clamps at the right
// limits for both the 32-bit and the 64-bit build.
static_assert(sizeof(long) == 4, "long must be 32 bits wide");

namespace {
long ReadNumber(const std::wstring& text) { return std::wcstol(text.c_str(), nullptr, 10); }
}  // namespace

DistributionNumbers ParseDistributionTag(const std::wstring& path) {
    DistributionNumbers numbers = {1, 1};
    const std::wstring::size_type open = path.find(L'[');
    if (open == std::wstring::npos) return numbers;
    const std::wstring::size_type close = path.find(L']', open + 1);
    if (close == std::wstring::npos) return numbers;
    const std::wstring tag = path.substr(open + 1, close - open - 1);
    if (tag.empty()) return numbers;
    const std::wstring::size_type dash = tag.find(L'-');
    if (dash == std::wstring::npos) return numbers;
    numbers.channel = ReadNumber(tag.substr(0, dash));
    numbers.agent = ReadNumber(tag.substr(dash + 1));
    return numbers;
}

std::wstring GetInstallerFilePath() {
    // At most 510 characters: a longer path is cut there, like any fixed buffer would.
    wchar_t path[511] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, path, 511);
    return std::wstring(path, length < 510 ? length : 510);
}
