// The loaded module and the host environment one run of the tool works in.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/FileHeader.h"
#include "hostkit/Environment.h"
#include "hostkit/Module.h"

namespace psd30 {

// The modules the tool knows, by file name, and the documents whose rules each
// applies; the first is the default. The one place that names them.
struct KnownModule {
    const char* fileName;
    const char* rules;         // "Photoshop 3.0"
    bool readsLaterDocuments;  // PSB, ZIP, 32-bit, Lab, multichannel, Lr16/Lr32 layers
};
std::span<const KnownModule> KnownModules();
// The known module of that file name, or null.
const KnownModule* FindKnownModule(const std::filesystem::path& modulePath);

// "the Photoshop 3.0 rules of libps30agent.so" for a module file (known or not).
std::string RulesApplied(const std::filesystem::path& modulePath);

// What a document of that header is to the module: "Photoshop 3.0" under the
// 3.0 rules, "Photoshop document (PSD)" or "large document (PSB)" otherwise.
std::string DocumentKind(const std::filesystem::path& modulePath, const std::optional<FileHeader>& header);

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
    // Whether the loaded module is known to refuse ZIP-compressed channels.
    bool RefusesZip() const {
        const KnownModule* known = FindKnownModule(path());
        return known && !known->readsLaterDocuments;
    }
    // The later rules for a module known to read later documents; the 3.0 ones otherwise.
    HeaderRules HeaderRulesApplied() const {
        const KnownModule* known = FindKnownModule(path());
        return known && known->readsLaterDocuments ? HeaderRules::Later : HeaderRules::Photoshop30;
    }
    std::string DocumentKind(const std::optional<FileHeader>& header) const { return psd30::DocumentKind(path(), header); }

private:
    ModuleSession() = default;

    std::shared_ptr<hostkit::Module> module_;
    std::unique_ptr<hostkit::Environment> environment_;
};

}  // namespace psd30
