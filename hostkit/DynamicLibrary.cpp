// POSIX twin of the platform file; the Windows one is windows/DynamicLibraryWindows.cpp.
#include "hostkit/DynamicLibrary.h"

#include <dlfcn.h>

namespace hostkit {

bool DynamicLibrary::Open(const std::string& path, std::string& error) {
    Close();
    // The module's own symbols stay its own: nothing of it may bind to ours, or ours to it.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        error = reason ? reason : "cannot load " + path;
        return false;
    }
    return true;
}

void DynamicLibrary::Close() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (!handle_) return nullptr;
    return dlsym(handle_, name);
}

}  // namespace hostkit
