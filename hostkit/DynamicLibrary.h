// Opening a shared library and finding its symbols: the one platform-specific
// piece of the module loader.
#pragma once

#include <string>

namespace hostkit {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary() { Close(); }

    // False with the system's error text in error.
    bool Open(const std::string& path, std::string& error);
    void Close();
    // The address of an exported symbol, or null.
    void* Symbol(const char* name) const;
    bool IsOpen() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

}  // namespace hostkit
