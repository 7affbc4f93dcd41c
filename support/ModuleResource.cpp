/*
 * Each outcome is stored before the step whose failure it names, so every early return already
 * carries the right result.
 */
#include "ModuleResource.h"

ModuleResource LockModuleResource(HMODULE module, LPCWSTR name, LPCWSTR type) {
    ModuleResource r;
    const HRSRC found = ::FindResourceW(module, name, type);
    if (!found) return r;
    r.result = ResourceLookup::NotLoaded;
    r.loaded = ::LoadResource(module, found);
    if (!r.loaded) return r;
    r.result = ResourceLookup::Empty;
    r.size = ::SizeofResource(module, found);
    if (r.size == 0) return r;
    // loaded and size stay set even if locking fails.
    r.result = ResourceLookup::NotLoaded;
    r.data = ::LockResource(r.loaded);
    if (r.data) r.result = ResourceLookup::Found;
    return r;
}
