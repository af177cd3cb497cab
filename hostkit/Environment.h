// One host as tests and tools use it: memory and handle services, the host's
// services, and (for a loaded module) the class object of the module's class.
// It can tell whether everything obtained was given back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hostkit/Accounting.h"
#include "hostkit/ClassObject.h"
#include "hostkit/DataObject.h"
#include "hostkit/Handles.h"
#include "hostkit/Host.h"
#include "hostkit/KroPtr.h"
#include "hostkit/Memory.h"
#include "hostkit/Module.h"

namespace hostkit {

class Environment {
public:
    // The services alone, with a class object of the usual instance size and no module.
    Environment();
    // The services and the class object of the module's own class. When the
    // module refuses its class form, classObject() is null and
    // ClassFormResult() says why.
    explicit Environment(std::shared_ptr<Module> module);
    ~Environment();

    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    Memory& memory() { return *memory_; }
    Handles& handles() { return *handles_; }
    Host& host() { return *host_; }
    Accounting& accounting() { return *accounting_; }
    const std::shared_ptr<Accounting>& sharedAccounting() const { return accounting_; }
    ClassObject* classObject() { return classObject_.get(); }
    Module* module() { return module_.get(); }
    KroResult ClassFormResult() const { return classFormResult_; }

    // What the module holds through both memory services: restarted, then the
    // most it held since (the memory one transfer took, say).
    void RestartPeakBytes();
    std::uint64_t PeakBytes() const;
    // Frees the large blocks the services keep for reuse.
    void ReleaseSpareMemory();

    // Data objects counted by this host.
    KroPtr<MemoryDataObject> DataFromBytes(std::vector<std::uint8_t> bytes);
    KroPtr<MemoryDataObject> DataReferencing(std::span<const std::uint8_t> bytes);
    KroPtr<FileDataObject> DataFromFile(std::string path);

    // Nothing is live (blocks, handles, streams, lists, factories, services,
    // data objects), every reference came back, nothing was misused, and the
    // module (if any) can be unloaded.
    bool Clean() const { return LeakReport().empty(); }
    // What is not clean, one finding a line; empty when clean.
    std::string LeakReport() const;

private:
    std::shared_ptr<Module> module_;  // declared first: unloaded last
    std::shared_ptr<Accounting> accounting_ = Accounting::Make();
    std::unique_ptr<Memory> memory_;
    std::unique_ptr<Handles> handles_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<ClassObject> classObject_;
    KroResult classFormResult_ = kKroOk;
};

}  // namespace hostkit
