#include "cli/ModuleSession.h"

#include <system_error>

#include "cli/Messages.h"
#include "cli/platform/ExecutablePath.h"
#include "cli/report/ResultText.h"

namespace psd30 {

std::span<const KnownModule> KnownModules() {
    // The default first.
    static constexpr KnownModule kModules[] = {{PS30_DEFAULT_MODULE_FILE_NAME, "later Photoshop", true},
                                               {PS30_MODULE_FILE_NAME, "Photoshop 3.0", false}};
    return kModules;
}

const KnownModule* FindKnownModule(const std::filesystem::path& modulePath) {
    const std::string file = modulePath.filename().string();
    for (const KnownModule& module : KnownModules()) {
        if (file == module.fileName) return &module;
    }
    return nullptr;
}

std::string RulesApplied(const std::filesystem::path& modulePath) {
    const std::string file = modulePath.filename().string();
    if (const KnownModule* module = FindKnownModule(modulePath)) {
        return std::string("the ") + module->rules + " rules of " + file;
    }
    return "the rules of " + file;
}

std::string DocumentKind(const std::filesystem::path& modulePath, const std::optional<FileHeader>& header) {
    const KnownModule* module = FindKnownModule(modulePath);
    if (module && !module->readsLaterDocuments) return "Photoshop 3.0";
    if (header && header->version == 2) return "large document (PSB)";
    return "Photoshop document (PSD)";
}

std::vector<std::filesystem::path> DefaultModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    const std::optional<std::filesystem::path> executable = ExecutablePath();
    if (!executable) return candidates;
    const std::filesystem::path folder = executable->parent_path();
    const char* name = KnownModules().front().fileName;
    candidates.push_back(folder / name);
    candidates.push_back(folder / PS30_INSTALL_LIBDIR_FROM_BINDIR / name);
    candidates.push_back(folder.parent_path() / name);
    return candidates;
}

std::unique_ptr<ModuleSession> ModuleSession::Open(const std::optional<std::string>& pluginPath, std::string& error) {
    std::string path;
    if (pluginPath) {
        path = *pluginPath;
    } else {
        const std::vector<std::filesystem::path> candidates = DefaultModuleCandidates();
        for (const std::filesystem::path& candidate : candidates) {
            std::error_code ignored;
            if (std::filesystem::is_regular_file(candidate, ignored)) {
                path = candidate.string();
                break;
            }
        }
        if (path.empty()) {
            error = std::string("cannot find the module ") + KnownModules().front().fileName +
                    (candidates.empty() ? std::string() : " beside the tool (looked in " +
                                                              candidates.front().parent_path().string() + ")") +
                    "; name it with --plugin PATH";
            return nullptr;
        }
    }

    std::string loadError;
    std::shared_ptr<hostkit::Module> module = hostkit::Module::Load(path, loadError);
    if (!module) {
        error = "cannot load the module " + path + ": " + loadError;
        return nullptr;
    }
    std::unique_ptr<ModuleSession> session(new ModuleSession);
    session->module_ = module;
    session->environment_ = std::make_unique<hostkit::Environment>(module);
    if (!session->environment_->classObject()) {
        error = "the module " + path + " refused its class form: " + ResultWords(session->environment_->ClassFormResult());
        return nullptr;
    }
    return session;
}

std::unique_ptr<ModuleSession> ModuleSession::OpenOrReport(const std::optional<std::string>& pluginPath) {
    std::string error;
    std::unique_ptr<ModuleSession> session = Open(pluginPath, error);
    if (!session) ReportError(error);
    return session;
}

}  // namespace psd30
