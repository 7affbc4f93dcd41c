// What tests put in place of the toolkit's system answers, in one struct. The program leaves
// them as they are; a test changes them through CScopedHooks (support/ScopedHooks.h).
#pragma once

struct ToolkitTestHooks {
    // The high-contrast answer to give instead of the system's: 1 on, 0 off, -1 the system's.
    // Like the system's own setting, it takes effect at the next refresh (RefreshHighContrast).
    int highContrast = -1;
};

extern ToolkitTestHooks g_toolkitTestHooks;
