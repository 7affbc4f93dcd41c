#include "ControlLocator.h"

UINT GetControlLocatorMessage() {
    // Windows gives every process that registers this string the same number, so both sides agree
    // on it.
    static const UINT message = ::RegisterWindowMessageW(kControlLocatorMessageName);
    return message;
}
