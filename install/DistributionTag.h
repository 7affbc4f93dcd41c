// The two distribution numbers that an installer carries in its own file name, as a tag
// "[channel-agent]" (for example setup[12-345].exe). Both default to 1.
#pragma once

#include <string>

struct DistributionNumbers {
    long channel;
    long agent;
};

// Reads the numbers from a path: the first "[" anywhere in it, the first "]" after that,
// and the first "-" inside; each side is read as a base-10 number (leading white space,
// optional sign, no digits = 0, clamped to the 32-bit range). Any missing piece keeps 1 and 1.
DistributionNumbers ParseDistributionTag(const std::wstring& path);

// The full path of the process's main module (at most 510 characters), "" on failure.
std::wstring GetInstallerFilePath();
