// The bytes of a resource that a module carries.
#pragma once

#include <windows.h>

// How far the look-up came: the first step that failed, or Found.
enum class ResourceLookup { Found, NotFound, NotLoaded, Empty };

struct ModuleResource {
    ResourceLookup result = ResourceLookup::NotFound;
    HGLOBAL loaded = nullptr;  // for FreeResource; null unless the load succeeded
    const void* data = nullptr;
    DWORD size = 0;
};

// Finds, loads, sizes and locks the resource, in this order, and stops at the first step that
// fails: NotFound (FindResourceW), NotLoaded (LoadResource, or LockResource giving no bytes),
// Empty (a size of 0). The bytes stay valid while the module is loaded.
ModuleResource LockModuleResource(HMODULE module, LPCWSTR name, LPCWSTR type);
