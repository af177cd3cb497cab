// psd30 probe: one line per file, "Photoshop 3.0" or why it is not.
#include <iostream>

#include "cli/FileHeader.h"
#include "cli/ModuleSession.h"
#include "cli/Options.h"
#include "hostkit/Import.h"

namespace psd30 {
namespace {

// ProbeFile alone: no attach, no transfer.
std::string ProbeVerdict(hostkit::Environment& environment, const std::string& path, bool& isPhotoshop) {
    isPhotoshop = false;
    // Asked before the module is involved, so a path that cannot be opened gets its own reason
    // instead of a module error.
    if (const std::optional<std::string> reason = UnopenableReason(path)) return *reason;
    hostkit::ImportOptions options;
    // No composite and no layers are requested, which leaves the probe as the only result of
    // interest.
    options.composite = false;
    options.allLayers = false;
    const hostkit::ImportResult result = hostkit::ImportFile(environment, path, options);
    if (result.createResult != kKroOk) return "the module made no reader";
    // An import that recorded no probe result counts as a read failure, never as a success.
    const KroResult probe = result.probeResult.value_or(kKroErr_ReadFailed);
    if (probe == kKroOk) {
        isPhotoshop = true;
        return "Photoshop 3.0";
    }
    // The header is read again only on this path, to help put the failure into words.
    return DescribeDocumentFailure(kKroOk, probe, ReadFileHeader(path));
}

}  // namespace

// Files share one session and are all tried: a failure sets the exit status, and no later success
// resets it.
int RunProbe(const ProbeOptions& options, const CommonOptions& common) {
    std::unique_ptr<ModuleSession> session = ModuleSession::OpenOrReport(common.plugin);
    if (!session) return kExitSomeFailed;
    int status = kExitSuccess;
    for (const std::string& path : options.files) {
        bool isPhotoshop = false;
        const std::string verdict = ProbeVerdict(session->environment(), path, isPhotoshop);
        std::cout << path << ": " << verdict << "\n";
        if (!isPhotoshop) status = kExitSomeFailed;
    }
    return status;
}

}  // namespace psd30
