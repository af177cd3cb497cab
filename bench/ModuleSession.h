// A reader of the loaded module with one document attached, as a host holds it
// while importing: the transfer and parse benchmarks time its operations.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/KroAgentInterfaces.h"
#include "hostkit/Environment.h"
#include "hostkit/KroPtr.h"

namespace bench {

class ModuleSession {
public:
    // The two modules of this build.
    enum class Module : std::uint8_t { PS30, PSD };

    // Loads the module (once per process) and makes a reader; Error() says
    // what failed, if anything.
    explicit ModuleSession(Module which = Module::PS30);
    ~ModuleSession();
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    const std::string& Error() const { return error_; }
    bool Ok() const { return error_.empty(); }

    // SetDataObject over bytes the caller keeps alive (the document is parsed).
    KroResult Attach(std::span<const std::uint8_t> document);
    // Selects a layer by index, or the composite image for kCompositeImage.
    KroResult Select(std::int32_t layer);
    KroResult Transfer(IKroPixelReceptor& receptor);
    // CountLayers and every layer's property list, released again.
    KroResult ListLayers(std::int32_t* count);

    hostkit::Environment& environment() { return *environment_; }

    static constexpr std::int32_t kCompositeImage = -1;

private:
    std::string error_;
    std::unique_ptr<hostkit::Environment> environment_;
    hostkit::KroPtr<IKroReader> reader_;
    KroGuid receptorId_{};
};

}  // namespace bench
