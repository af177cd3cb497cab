// The loaded module and the host environment one run of the tool works in.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/KroReaderDiagnostics.h"
#include "hostkit/Environment.h"
#include "hostkit/Module.h"

namespace psd30 {

// Where the tool looks for its default module, PSDAgent, when --plugin is not
// given: beside the executable, then the install tree's library folder, then
// the build tree's top folder (the tool is built one level below the module).
std::vector<std::filesystem::path> DefaultModuleCandidates();

class ModuleSession {
public:
    // Loads the module (pluginPath, or the first default candidate that exists).
    // Null with the reason in error when none can be loaded.
    static std::unique_ptr<ModuleSession> Open(const std::optional<std::string>& pluginPath, std::string& error);
    // The same, the reason reported on standard error: what every command starts with.
    static std::unique_ptr<ModuleSession> OpenOrReport(const std::optional<std::string>& pluginPath);

    hostkit::Environment& environment() { return *environment_; }
    hostkit::Module& module() { return *module_; }
    const std::shared_ptr<hostkit::Module>& sharedModule() const { return module_; }
    const std::string& path() const { return module_->Path(); }
    // What the module's diagnostics say of a reader with no document: whose
    // rules it reads by. Nothing for a module without them.
    const std::optional<KroDocumentTraits>& moduleTraits() const { return moduleTraits_; }

private:
    ModuleSession() = default;

    std::shared_ptr<hostkit::Module> module_;
    std::unique_ptr<hostkit::Environment> environment_;
    std::optional<KroDocumentTraits> moduleTraits_;
};

}  // namespace psd30
