// The host's object for one module class (IKroClassObject). Its instance data
// has the size the module's DllGetClassForm gave; the module's constructor runs
// when it is made and its destructor when it is destroyed. References are
// counted: each interface object of the module holds two while it lives.
//
// QueryInterface answers IID_IKroUnknown and IID_IKroClassObject with itself,
// and the module's own interfaces (when a module is given) with a new interface
// object made through the module's DllGetInterface.
#pragma once

#include <cstdint>
#include <vector>

#include "host/KroExports.h"
#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"

namespace hostkit {

class Host;
class Memory;
class Module;

// What DllGetClassForm reports for a class.
struct ClassFormRecord {
    KroResult result = kKroErr_NoClass;
    std::uint32_t instanceSize = 0;
    KroClassConstructor constructor = nullptr;
    KroClassDestructor destructor = nullptr;
};

class ClassObject final : public Owned<IKroClassObject> {
public:
    ClassObject(Host& host, Memory& memory, const ClassFormRecord& form, const Module* module = nullptr,
                KroGuid classId = kKroNullGuid);
    ~ClassObject();

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    IKroHost* KRO_CALL GetHost() override;
    IKroMemory* KRO_CALL GetMemory() override;

    KroResult ConstructorResult() const { return constructorResult_; }
    std::uint32_t InstanceSize() const { return static_cast<std::uint32_t>(instance_.size()); }
    std::int64_t QueryInterfaceCalls() const { return queryCalls_; }
    std::int64_t GetHostCalls() const { return getHostCalls_; }
    std::int64_t GetMemoryCalls() const { return getMemoryCalls_; }

private:
    Host& host_;
    Memory& memory_;
    const Module* module_;
    KroGuid classId_;
    KroClassDestructor destructor_;
    std::vector<std::byte> instance_;
    KroResult constructorResult_ = kKroOk;
    std::int64_t queryCalls_ = 0;
    std::int64_t getHostCalls_ = 0;
    std::int64_t getMemoryCalls_ = 0;
};

}  // namespace hostkit
