#include "install/InstallTestHooks.h"

InstallTestHooks g_installTestHooks = {};
