// A loaded module, reached only through its five exports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/KroExports.h"
#include "host/KroRecords.h"
#include "hostkit/ClassObject.h"
#include "hostkit/DynamicLibrary.h"

namespace hostkit {

class Memory;

class Module {
public:
    // Loads the module file; null with the reason in error when it cannot be
    // opened or lacks one of the five exports.
    static std::shared_ptr<Module> Load(const std::string& path, std::string& error);

    DllGetClassObjectFn GetClassObject() const { return getClassObject_; }
    DllCanUnloadNowFn CanUnloadNow() const { return canUnloadNow_; }
    DllGetClassFormFn GetClassForm() const { return getClassForm_; }
    DllGetInterfaceFn GetInterface() const { return getInterface_; }
    DllGetClassInfoFn GetClassInfo() const { return getClassInfo_; }
    const std::string& Path() const { return path_; }

    // The class-info records up to the terminator (not included), copied; the
    // module's block is freed with memory. Stops at the end of the block when
    // memory knows its size.
    KroResult ClassInfo(Memory& memory, std::vector<KroClassInfo>& records) const;
    // DllGetClassForm for a class (null: the module's own class).
    ClassFormRecord ClassForm(const KroGuid* classId = nullptr) const;
    // DllGetInterface(classObject, classId, &iid, out); a null classId names the module's own class.
    KroResult CreateInterface(IKroClassObject* classObject, const KroGuid& iid, void** out,
                              const KroGuid* classId = nullptr) const;

    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module() = default;

private:
    Module() = default;

    DynamicLibrary library_;
    std::string path_;
    DllGetClassObjectFn getClassObject_ = nullptr;
    DllCanUnloadNowFn canUnloadNow_ = nullptr;
    DllGetClassFormFn getClassForm_ = nullptr;
    DllGetInterfaceFn getInterface_ = nullptr;
    DllGetClassInfoFn getClassInfo_ = nullptr;
};

}  // namespace hostkit
