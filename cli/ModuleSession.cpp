/*
 * Finds, loads and opens the module that a run works with. Open settles on a path, loads the
 * module, builds an Environment on it and stops with a reason at the first step that fails;
 * DefaultModuleCandidates supplies the paths when none is named. The traits are asked last, since
 * they need the environment's class object, and a module that gives none still opens. OpenOrReport
 * wraps Open and reports its reason.
 */
#include "cli/ModuleSession.h"

#include <system_error>

#include "cli/Messages.h"
#include "cli/platform/ExecutablePath.h"
#include "cli/report/ResultText.h"
#include "host/KroIdentifiers.h"
#include "hostkit/ClassObject.h"
#include "hostkit/KroPtr.h"
#include "hostkit/Module.h"
#include "hostkit/ReaderDiagnostics.h"

namespace psd30 {

namespace {

// The module the tool loads when --plugin is not given.
constexpr const char* kDefaultModule = PS30_DEFAULT_MODULE_FILE_NAME;

// The rules a reader of the module says it reads by, asked of a reader with no document.
std::optional<KroDocumentTraits> ModuleTraits(hostkit::Environment& environment) {
    hostkit::Module* module = environment.module();
    hostkit::ClassObject* classObject = environment.classObject();
    if (!module || !classObject) return std::nullopt;
    hostkit::KroPtr<IKroReader> reader;
    if (module->CreateInterface(classObject, IID_IKroReader, reader.OutVoid()) != kKroOk || !reader) {
        reader.Detach();  // never release what a failed call left
        return std::nullopt;
    }
    const std::optional<hostkit::ReaderDiagnostics> diagnostics = hostkit::ReaderDiagnostics::Of(reader.Get());
    if (!diagnostics) return std::nullopt;
    return diagnostics->Traits(false);
}

}  // namespace

std::vector<std::filesystem::path> DefaultModuleCandidates() {
    std::vector<std::filesystem::path> candidates;
    const std::optional<std::filesystem::path> executable = ExecutablePath();
    // Without the executable's own path there is nothing to search from; Open sees the empty list
    // and leaves the folder out of its message.
    if (!executable) return candidates;
    const std::filesystem::path folder = executable->parent_path();
    const char* name = kDefaultModule;
    candidates.push_back(folder / name);
    candidates.push_back(folder / PS30_INSTALL_LIBDIR_FROM_BINDIR / name);
    candidates.push_back(folder.parent_path() / name);
    return candidates;
}

std::unique_ptr<ModuleSession> ModuleSession::Open(const std::optional<std::string>& pluginPath, std::string& error) {
    std::string path;
    if (pluginPath) {
        // A named path skips the search and is not checked here; Load decides whether it can be
        // used.
        path = *pluginPath;
    } else {
        const std::vector<std::filesystem::path> candidates = DefaultModuleCandidates();
        // The first regular file wins, so the order of the candidates is an order of preference.
        // The error_code overload makes a path that cannot be examined count as no match, where
        // the other overload would throw.
        for (const std::filesystem::path& candidate : candidates) {
            std::error_code ignored;
            if (std::filesystem::is_regular_file(candidate, ignored)) {
                path = candidate.string();
                break;
            }
        }
        if (path.empty()) {
            error = std::string("cannot find the module ") + kDefaultModule +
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
    // The constructor is private, so make_unique cannot reach it. From here on an early return
    // destroys the members in reverse order of declaration: the environment goes before the
    // session's hold on the module.
    std::unique_ptr<ModuleSession> session(new ModuleSession);
    session->module_ = module;
    session->environment_ = std::make_unique<hostkit::Environment>(module);
    if (!session->environment_->classObject()) {
        error = "the module " + path + " refused its class form: " + ResultWords(session->environment_->ClassFormResult());
        return nullptr;
    }
    session->moduleTraits_ = ModuleTraits(*session->environment_);
    return session;
}

std::unique_ptr<ModuleSession> ModuleSession::OpenOrReport(const std::optional<std::string>& pluginPath) {
    std::string error;
    std::unique_ptr<ModuleSession> session = Open(pluginPath, error);
    if (!session) ReportError(error);
    return session;
}

}  // namespace psd30
