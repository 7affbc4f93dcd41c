#include "toolkit/base/ToolkitTestHooks.h"

ToolkitTestHooks g_toolkitTestHooks;
